"""A plain-Python model of the containers' arithmetic, written from the
documented order of operations, to compare Matrix, Vector and matvec with bit
for bit.

Python floats are IEEE doubles and Python never fuses a multiply and an add,
so `a * b + c` below is two rounded operations, as in the library. Matrices
are lists of rows; vectors are lists.
"""

import math
import struct


def matmul(a, b, cols=None):
    """C = A B in the i-j-k order of Matrix.matmul: C(i, k) starts at 0.0 and
    takes A(i, j) * B(j, k) + C(i, k) for j in increasing order. `cols` is
    needed only when B has no rows."""
    if cols is None:
        cols = len(b[0]) if b else 0
    c = [[0.0] * cols for _ in a]
    for i, a_row in enumerate(a):
        for j, b_row in enumerate(b):
            x = a_row[j]
            for k in range(cols):
                c[i][k] = x * b_row[k] + c[i][k]
    return c


def matvec(a, x):
    """y(i) starts at 0.0 and takes A(i, j) * x(j) + y(i) for j in increasing order."""
    y = []
    for row in a:
        s = 0.0
        for aij, xj in zip(row, x, strict=True):
            s = aij * xj + s
        y.append(s)
    return y


def total(values):
    """A running sum from 0.0 in index order."""
    s = 0.0
    for x in values:
        s = s + x
    return s


def dot(u, v):
    s = 0.0
    for a, b in zip(u, v, strict=True):
        s = s + a * b
    return s


SMALLEST_NORMAL = 2.0**-1022


def quotient(values, s):
    """The elements divided by s as Matrix and Vector divide: each multiplied
    by the reciprocal r = 1.0 / s, computed once; but where r is not a normal
    double (infinite or subnormal) while s is finite and non-zero, each
    divided by s. A zero divisor gives r = an infinity of its sign (IEEE,
    where Python would raise); Vector refuses it before this point."""
    r = math.copysign(math.inf, s) if s == 0.0 else 1.0 / s
    r_is_normal = math.isfinite(r) and abs(r) >= SMALLEST_NORMAL
    if math.isfinite(s) and s != 0.0 and not r_is_normal:
        return [x / s for x in values]
    return [r * x for x in values]


def largest(values):
    """std::max_element: a later element replaces the current one only when
    strictly larger, so a leading NaN sticks, later NaNs are skipped and the
    first of 0.0 and -0.0 wins a tie."""
    best = values[0]
    for x in values[1:]:
        if best < x:
            best = x
    return best


def smallest(values):
    """std::min_element, the mirror of `largest`."""
    best = values[0]
    for x in values[1:]:
        if x < best:
            best = x
    return best


def matrix_text(rows, cols):
    """Matrix's text form: fixed notation, 4 decimals, each element right-aligned
    in 9 characters (finite elements only: the text of inf and NaN is the
    platform's)."""
    lines = [f"Matrix({len(rows)}x{cols}):\n"]
    lines += ["  [" + ", ".join(f"{x:9.4f}" for x in row) + "]\n" for row in rows]
    return "".join(lines)


def vector_text(values):
    """Vector's text form (finite elements only, as for `matrix_text`)."""
    return "Vector([" + ", ".join(f"{x:.4f}" for x in values) + "])"


def key(x):
    """Bitwise identity of a double, with every NaN counted as one value (a
    NaN's sign and payload depend on operand order, which no caller sees)."""
    if math.isnan(x):
        return "nan"
    return struct.pack("<d", x).hex()


def keys(values):
    """key() over a vector or a matrix given as nested lists."""
    if values and isinstance(values[0], list):
        return [[key(x) for x in row] for row in values]
    return [key(x) for x in values]
