"""A plain-Python model of the linear-algebra routines, written straight from
their documented order of operations, to compare the extension with bit for bit.

Python floats are IEEE doubles and Python never fuses a multiply and an add,
so every `a - f * b` below is two rounded operations, as in the library.
Matrices are lists of rows. The model is deliberately naive: it loops exactly
as the algorithms are documented (column by column, one right-hand side at a
time), so any reordering in the library that changes a bit shows up.
"""

import math
import random

from core_model import matmul

PIVOT_THRESHOLD = 1e-15


class Singular(Exception):
    """The model's singular-pivot failure; `column` is where it happened (None
    when lstsq refuses a wide matrix before any arithmetic)."""

    def __init__(self, column):
        super().__init__(column)
        self.column = column


# --- the model ---------------------------------------------------------------


def lu(a):
    n = len(a)
    u = [row[:] for row in a]
    l = [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    perm = list(range(n))
    sign = 1
    for k in range(n):
        p, best = k, abs(u[k][k])
        for i in range(k + 1, n):
            if abs(u[i][k]) > best:
                best, p = abs(u[i][k]), i
        if best < PIVOT_THRESHOLD:
            raise Singular(k)
        if p != k:
            u[k], u[p] = u[p], u[k]
            for j in range(k):
                l[k][j], l[p][j] = l[p][j], l[k][j]
            perm[k], perm[p] = perm[p], perm[k]
            sign = -sign
        for i in range(k + 1, n):
            f = u[i][k] / u[k][k]
            l[i][k] = f
            u[i][k] = 0.0
            for j in range(k + 1, n):
                u[i][j] = u[i][j] - f * u[k][j]
    return l, u, perm, sign


def forward_substitution(l, b):
    y = [0.0] * len(l)
    for i in range(len(l)):
        s = b[i]
        for j in range(i):
            s = s - l[i][j] * y[j]
        y[i] = s / l[i][i]
    return y


def back_substitution(u, y):
    n = len(u)
    x = [0.0] * n
    for i in reversed(range(n)):
        s = y[i]
        for j in range(i + 1, n):
            s = s - u[i][j] * x[j]
        x[i] = s / u[i][i]
    return x


def solve(a, b):
    l, u, perm, _ = lu(a)
    pb = [b[perm[i]] for i in range(len(a))]
    return back_substitution(u, forward_substitution(l, pb))


def det(a):
    try:
        _, u, _, sign = lu(a)
    except Singular:
        return 0.0
    d = float(sign)
    for i in range(len(a)):
        d = d * u[i][i]
    return d


def inv(a):
    n = len(a)
    l, u, perm, _ = lu(a)
    r = [[0.0] * n for _ in range(n)]
    for c in range(n):
        e = [0.0] * n
        e[perm.index(c)] = 1.0
        x = back_substitution(u, forward_substitution(l, e))
        for k in range(n):
            r[k][c] = x[k]
    return r


def gauss_jordan(a, b):
    n = len(a)
    m = [[*a[i][:], b[i]] for i in range(n)]
    for c in range(n):
        p = c
        for i in range(c + 1, n):
            if abs(m[i][c]) > abs(m[p][c]):
                p = i
        if abs(m[p][c]) < PIVOT_THRESHOLD:
            raise Singular(c)
        m[c], m[p] = m[p], m[c]
        d = m[c][c]
        for k in range(c, n + 1):
            m[c][k] = m[c][k] / d
        for r in range(n):
            if r != c:
                f = m[r][c]
                for k in range(c, n + 1):
                    m[r][k] = m[r][k] - f * m[c][k]
    return [m[i][n] for i in range(n)]


def lstsq(a, b, n):
    m = len(a)
    if m < n:
        raise Singular(None)
    at = [[a[i][j] for i in range(m)] for j in range(n)]
    ata = matmul(at, a, n)
    atb = [0.0] * n
    for j in range(n):
        for i in range(m):
            atb[j] = a[i][j] * b[i] + atb[j]
    return solve(ata, atb)


# --- seeded random inputs --------------------------------------------------------

TINY = [
    PIVOT_THRESHOLD,
    -PIVOT_THRESHOLD,
    math.nextafter(PIVOT_THRESHOLD, 0.0),
    math.nextafter(PIVOT_THRESHOLD, 1.0),
    1e-16,
]


def random_square(rng, kind, n):
    """An n x n matrix of one of the KINDS, built from rng only."""
    if kind == "gaussian":
        return [[rng.gauss(0.0, 1.0) for _ in range(n)] for _ in range(n)]
    if kind == "ties":
        # Few distinct small integers: many equal magnitudes (pivot ties, also
        # of opposite sign), exact cancellations and exactly singular columns.
        return [[float(rng.randint(-2, 2)) for _ in range(n)] for _ in range(n)]
    if kind == "near_threshold":
        # Rows of an upper triangle shuffled. Elimination leaves the triangle's
        # entries as they are (the multipliers are 0), so its diagonal values,
        # some drawn at and around 1e-15, become the pivots exactly.
        t = [[0.0] * n for _ in range(n)]
        for i in range(n):
            t[i][i] = rng.choice(TINY) if rng.random() < 0.5 else rng.uniform(0.5, 2.0)
            for j in range(i + 1, n):
                t[i][j] = rng.gauss(0.0, 1.0)
        rng.shuffle(t)
        return t
    if kind == "scaled":
        # Columns spanning many magnitudes, so that cancellation leaves pivots
        # close to the threshold after a few steps.
        scales = [10.0 ** rng.randint(-17, 2) for _ in range(n)]
        return [[rng.gauss(0.0, 1.0) * s for s in scales] for _ in range(n)]
    if kind == "nonfinite":
        a = [[rng.gauss(0.0, 1.0) for _ in range(n)] for _ in range(n)]
        for _ in range(rng.randint(1, 2)):
            a[rng.randrange(n)][rng.randrange(n)] = rng.choice(
                [math.nan, math.inf, -math.inf, -0.0, 0.0]
            )
        return a
    raise ValueError(kind)


KINDS = ["gaussian", "ties", "near_threshold", "scaled", "nonfinite"]


def random_cases(kind, count, seed, max_n=6):
    """(a, b) pairs: a square matrix of `kind` and a right-hand side."""
    rng = random.Random(f"{kind}-{seed}")
    cases = []
    for _ in range(count):
        n = rng.randint(1, max_n)
        a = random_square(rng, kind, n)
        b = [float(rng.randint(-3, 3)) if kind == "ties" else rng.gauss(0.0, 1.0) for _ in range(n)]
        cases.append((a, b))
    return cases
