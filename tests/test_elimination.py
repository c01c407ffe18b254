"""The blocked elimination behind lu, solve, det and inv gives the bits of the
plain column-by-column loops.

The factorization splits panels of columns recursively (leaves of 8 columns),
delays updates and applies them through a packed product, and swaps whole rows
with pending parts; the inverse solves strips of columns side by side and
skips the exact zeros of the unit vectors. None of it may change a bit. Small
and medium sizes around the block boundaries are compared with the plain-Python
model; every instruction-set variant is compared with a C++ transcription of
the plain loops, up to n = 530, by a check program built with the module.
"""

import math
import random

import numpy as np
import pytest

import _Tavlex as tv
import linalg_model as model
from core_model import keys
from helpers import (
    elements,
    fused_multiply_adds,
    module_instructions,
    rows_of,
    run_check_program,
    to_matrix,
)

la = tv.linalg
SINGULAR = r"^matrix is singular \(pivot ~ 0\)$"
# Columns factored one at a time at the leaves of the recursion: 8 in the
# portable and AVX2 kernels, 16 in the AVX-512 one.
LEAF_WIDTHS = (8, 16)


@pytest.mark.parametrize("variant", ["portable", "avx2", "avx512", "avx512-blocking"])
def test_every_variant_matches_the_plain_loops(variant):
    run_check_program("linalg_variants", variant)


def assert_matches_model(a, b=None):
    """lu, solve, det and inv of `a` bit for bit as the model gives them, or the
    same singularity error from lu, solve and inv (and 0.0 from det)."""
    n = len(a)
    b = [math.sin(i + 1.0) for i in range(n)] if b is None else b
    A = to_matrix(a, n)
    assert keys([la.det(A)]) == keys([model.det(a)])
    try:
        l, u, perm, sign = model.lu(a)
    except model.Singular:
        for call in (lambda: la.lu(A), lambda: la.solve(A, tv.Vector(b)), lambda: la.inv(A)):
            with pytest.raises(RuntimeError, match=SINGULAR):
                call()
        return
    r = la.lu(A)
    assert (r.perm, r.sign) == (perm, sign)
    assert keys(rows_of(r.L)) == keys(l) and keys(rows_of(r.U)) == keys(u)
    assert keys(elements(la.solve(A, tv.Vector(b)))) == keys(model.solve(a, b))
    assert keys(rows_of(la.inv(A))) == keys(model.inv(a))


# Just below, at and above the leaf widths and the first splits (a panel of n
# columns splits at a multiple of the leaf width near n / 2).
BOUNDARY_SIZES = [7, 8, 9, 15, 16, 17, 24, 33, 47, 65]


@pytest.mark.parametrize("kind", model.KINDS)
def test_matches_model_across_block_boundaries(kind):
    rng = random.Random(f"blocks-{kind}")
    for n in BOUNDARY_SIZES:
        assert_matches_model(model.random_square(rng, kind, n))


def rows_model(a):
    """The model's lu, det, solve and inverse for a larger n, in NumPy: each
    row or column update is one array expression whose elements take exactly
    the model's rounded products and differences, in the model's order."""
    n = len(a)
    u = a.copy()
    l = np.eye(n)
    perm = np.arange(n)
    sign = 1
    for k in range(n):
        p = k + int(np.argmax(np.abs(u[k:, k])))  # the first of equal magnitudes
        if p != k:
            u[[k, p]] = u[[p, k]]
            l[[k, p], :k] = l[[p, k], :k]
            perm[[k, p]] = perm[[p, k]]
            sign = -sign
        f = u[k + 1 :, k] / u[k, k]
        l[k + 1 :, k] = f
        u[k + 1 :, k] = 0.0
        u[k + 1 :, k + 1 :] = u[k + 1 :, k + 1 :] - f[:, None] * u[k, k + 1 :]
    d = float(sign)
    for i in range(n):
        d = d * u[i, i]
    # Every column of the identity (permuted) and one right-hand side at once:
    # the substitutions run down the rows, each column on its own.
    b = np.sin(np.arange(1.0, n + 1.0))
    x = np.concatenate([np.eye(n)[perm], b[perm][:, None]], axis=1)
    for i in range(n):
        s = x[i].copy()
        for j in range(i):
            s = s - l[i, j] * x[j]
        x[i] = s / l[i, i]
    for i in reversed(range(n)):
        s = x[i].copy()
        for j in range(i + 1, n):
            s = s - u[i, j] * x[j]
        x[i] = s / u[i, i]
    return l, u, perm.tolist(), sign, d, b, x[:, n], x[:, :n]


def bits(array):
    return np.asarray(array, dtype=np.float64).view(np.uint64)


@pytest.mark.parametrize("n", [256, 512])
def test_matches_model_where_rows_share_cache_sets(n):
    # Rows a multiple of 2 KiB long are factored in a copy with longer rows
    # (elements at the same column of nearby rows would otherwise compete for
    # the same cache sets); the results must not notice.
    # Entries of variance 1 / n keep the determinant far from overflow.
    a = np.random.default_rng(n).standard_normal((n, n)) / np.sqrt(n)
    l, u, perm, sign, d, b, x, r = rows_model(a)
    A = tv.Matrix(a)
    f = la.lu(A)
    assert (f.perm, f.sign) == (perm, sign)
    assert np.array_equal(bits(f.L.numpy()), bits(l))
    assert np.array_equal(bits(f.U.numpy()), bits(u))
    assert bits(la.det(A)) == bits(d)
    assert np.array_equal(bits(la.solve(A, tv.Vector(b)).numpy()), bits(x))
    assert np.array_equal(bits(la.inv(A).numpy()), bits(r))


def test_inverse_in_wide_strips_matches_model():
    # Past 512 rows (256 with AVX-512) the inverse solves strips of columns
    # twice as wide, its forward substitution four rows at a time: 515 rows
    # leave three over at the end of every strip.
    n = 515
    a = np.random.default_rng(n).standard_normal((n, n)) / np.sqrt(n)
    r = rows_model(a)[-1]
    assert np.array_equal(bits(la.inv(tv.Matrix(a)).numpy()), bits(r))


def reversed_dominant(n, seed):
    """Diagonally dominant, rows reversed: each pivot sits at the far end of its
    column, so the interchanges reach across every block."""
    rng = random.Random(seed)
    a = [[rng.gauss(0.0, 1.0) + (4.0 * n if i == j else 0.0) for j in range(n)] for i in range(n)]
    return a[::-1]


@pytest.mark.parametrize("n", [17, 40])
def test_pivots_from_the_far_end_of_the_column(n):
    a = reversed_dominant(n, seed=n)
    r = la.lu(to_matrix(a))
    # Column 0's pivot is the last row; later pivots come from rows that
    # earlier interchanges moved across block boundaries.
    assert r.perm[0] == n - 1 and sorted(r.perm) == list(range(n))
    assert_matches_model(a)


LATE_COLUMNS = sorted({*LEAF_WIDTHS, *(2 * w + 3 for w in LEAF_WIDTHS), 37, 39})


@pytest.mark.parametrize("column", LATE_COLUMNS, ids=lambda c: f"column{c}")
def test_singular_column_found_in_a_late_block(column):
    # A zero column: the pivot search there sees exact zeros (0 - f * 0), but
    # only after every earlier block has been factored and applied.
    rng = random.Random(column)
    a = [[rng.gauss(0.0, 1.0) for _ in range(40)] for _ in range(40)]
    for row in a:
        row[column] = 0.0
    with pytest.raises(model.Singular) as info:
        model.lu(a)
    assert info.value.column == column
    assert la.det(to_matrix(a)) == 0.0
    assert_matches_model(a)


def test_pivot_at_the_threshold_in_a_late_block():
    # Rows of an upper triangle, shuffled: the pivots are its diagonal exactly.
    # Diagonal values just at and just below 1e-15 sit in columns past the
    # first blocks; the first one below fails, the ones at 1e-15 pass.
    n = 33
    rng = random.Random(5)
    t = [[0.0] * n for _ in range(n)]
    for i in range(n):
        t[i][i] = rng.uniform(0.5, 2.0)
        for j in range(i + 1, n):
            t[i][j] = rng.gauss(0.0, 1.0)
    t[12][12] = 1e-15
    t[20][20] = -1e-15
    passing = [row[:] for row in t]
    rng.shuffle(passing)
    assert_matches_model(passing)
    assert la.det(to_matrix(passing)) != 0.0
    t[25][25] = math.nextafter(1e-15, 0.0)
    rng.shuffle(t)
    with pytest.raises(model.Singular) as info:
        model.lu(t)
    assert info.value.column == 25
    assert_matches_model(t)


@pytest.mark.parametrize(
    "entries",
    [
        [(30, 20, math.nan)],
        [(20, 30, math.nan)],
        [(35, 35, math.inf)],
        [(10, 30, -math.inf), (31, 2, math.inf)],
        [(25, 25, 0.0), (26, 25, -0.0), (27, 25, -0.0)],
    ],
    ids=[
        "nan_multiplier_late",
        "nan_in_U_late",
        "inf_pivot_late",
        "infinities",
        "signed_zeros_in_a_late_column",
    ],
)
def test_non_finite_entries_in_late_blocks(entries):
    # A NaN multiplier sends inv through the full recurrences (the zeros of
    # the unit vectors can no longer be skipped); the others keep the fast
    # path with infinities and NaNs flowing through it.
    rng = random.Random(str(entries))
    a = [[rng.gauss(0.0, 1.0) for _ in range(40)] for _ in range(40)]
    for i, j, x in entries:
        a[i][j] = x
    assert_matches_model(a)


def test_ties_across_blocks_keep_the_upper_row():
    # Columns of equal magnitudes (both signs): the search keeps the first of
    # the largest, whichever block the candidates sit in.
    n = 24
    a = [[float((-1) ** (i + j) * (1 + (i * j) % 3)) for j in range(n)] for i in range(n)]
    a[0][0] = 1.0
    assert_matches_model(a)
    rng = random.Random(3)
    for _ in range(5):
        assert_matches_model(model.random_square(rng, "ties", 33))


def test_no_fused_multiply_add_in_the_module():
    # Separately rounded products and differences are the definition; with
    # AVX-512 enabled for one variant the compiler may use FMA instructions
    # unless contraction is off. None may appear.
    fused = fused_multiply_adds(module_instructions())
    assert not fused, fused[:5]
