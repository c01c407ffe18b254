"""linalg.lu and its record LUResult."""

import gc
import math
import random
import weakref

import numpy as np
import pytest
import scipy.linalg

import _Tavlex as tv
import linalg_model as model
from core_model import keys
from helpers import rows_of, to_matrix

lu = tv.linalg.lu

THIRD = 1 / 3
BELOW = math.nextafter(1e-15, 0.0)
EYE2 = [[1.0, 0.0], [0.0, 1.0]]
SINGULAR = "matrix is singular (pivot ~ 0)"


def unpack(r):
    return rows_of(r.L), rows_of(r.U), r.perm, r.sign


@pytest.mark.parametrize(
    "a, L, U, perm, sign",
    [
        ([], [], [], [], 1),
        ([[2.0]], [[1.0]], [[2.0]], [0], 1),
        (
            [[1.0, 2.0], [3.0, 4.0]],
            [[1.0, 0.0], [THIRD, 1.0]],
            [[3.0, 4.0], [0.0, 2.0 - THIRD * 4.0]],
            [1, 0],
            -1,
        ),
        ([[0.0, 1.0], [1.0, 0.0]], EYE2, EYE2, [1, 0], -1),
        ([[1.0, 2.0], [1.0, 3.0]], [[1.0, 0.0], [1.0, 1.0]], [[1.0, 2.0], [0.0, 1.0]], [0, 1], 1),
        (
            [[-2.0, 1.0], [2.0, 3.0]],
            [[1.0, 0.0], [-1.0, 1.0]],
            [[-2.0, 1.0], [0.0, 4.0]],
            [0, 1],
            1,
        ),
        ([[1e-15]], [[1.0]], [[1e-15]], [0], 1),
        ([[1.0, 0.0], [0.0, -1e-15]], EYE2, [[1.0, 0.0], [0.0, -1e-15]], [0, 1], 1),
    ],
    ids=[
        "empty",
        "one_by_one",
        "row_interchange",
        "permutation",
        "tie_keeps_upper_row",
        "tie_of_opposite_signs",
        "pivot_exactly_at_threshold",
        "negative_pivot_at_threshold_in_column_1",
    ],
)
def test_lu_worked_examples(a, L, U, perm, sign):
    l, u, p, s = unpack(lu(to_matrix(a)))
    assert keys(l) == keys(L) and keys(u) == keys(U)
    assert (p, s) == (perm, sign)


def test_lu_last_pivot_of_1234_is_one_ulp_above_two_thirds():
    # The multiplier is the double nearest 1/3, and
    # 2 - f * 4 comes out one unit in the last place above the double nearest 2/3.
    u11 = lu(tv.Matrix(2, 2, [1, 2, 3, 4])).U[1, 1]
    assert u11 == math.nextafter(2 / 3, 1.0)
    assert lu(tv.Matrix(2, 2, [1, 2, 3, 4])).L[1, 0] == THIRD


@pytest.mark.parametrize(
    "a",
    [
        [[1e-16]],
        [[BELOW]],
        [[-BELOW]],
        [[0.0]],
        [[1.0, 2.0], [2.0, 4.0]],
        [[1.0, 0.0], [0.0, BELOW]],
        [[0.0, 1.0], [0.0, 2.0]],
        [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 8.0, 9.0]],
    ],
    ids=[
        "1e-16",
        "just_below_threshold",
        "negative_just_below_threshold",
        "zero",
        "dependent_rows_fail_at_column_1",
        "just_below_threshold_in_column_1",
        "zero_column",
        "rank_two",
    ],
)
def test_lu_singular(a):
    with pytest.raises(RuntimeError) as info:
        lu(to_matrix(a))
    assert type(info.value) is RuntimeError
    assert str(info.value) == SINGULAR


@pytest.mark.parametrize("shape", [(2, 3), (3, 2), (0, 1), (1, 0)], ids=str)
def test_lu_requires_square(shape):
    with pytest.raises(ValueError, match=r"^LU decomposition requires square matrices$"):
        lu(tv.Matrix(*shape))


def test_lu_nan_never_wins_the_search_but_stays_on_the_diagonal():
    # Column 0: the NaN on the diagonal is the initial candidate and nothing
    # compares greater than it, so the 5 below is not taken.
    r = lu(tv.Matrix(2, 2, [math.nan, 1.0, 5.0, 1.0]))
    assert (r.perm, r.sign) == ([0, 1], 1)
    assert math.isnan(r.L[1, 0]) and r.U[1, 0] == 0.0 and math.isnan(r.U[1, 1])
    # A NaN below the diagonal is skipped: the 3 in row 2 is the pivot.
    r = lu(tv.Matrix(3, 3, [1.0, 1.0, 0.0, math.nan, 2.0, 0.0, 3.0, 0.0, 1.0]))
    assert r.perm[0] == 2


@pytest.mark.parametrize("kind", model.KINDS)
def test_lu_matches_model_bit_for_bit(kind):
    for a, _ in model.random_cases(kind, count=80, seed="lu", max_n=7):
        try:
            expected = model.lu(a)
        except model.Singular:
            with pytest.raises(RuntimeError, match=r"^matrix is singular \(pivot ~ 0\)$"):
                lu(to_matrix(a))
            continue
        l, u, perm, sign = unpack(lu(to_matrix(a)))
        assert (perm, sign) == (expected[2], expected[3]), a
        assert keys(l) == keys(expected[0]), a
        assert keys(u) == keys(expected[1]), a


def test_lu_matches_model_on_a_larger_matrix():
    a = model.random_square(random.Random(7), "gaussian", 70)
    l, u, perm, sign = unpack(lu(to_matrix(a)))
    expected = model.lu(a)
    assert (perm, sign) == (expected[2], expected[3])
    assert keys(l) == keys(expected[0]) and keys(u) == keys(expected[1])


@pytest.mark.parametrize("n", [1, 3, 10, 40])
def test_lu_factors_rebuild_permuted_matrix(n):
    a = np.random.default_rng(n).standard_normal((n, n))
    r = lu(tv.Matrix(a))
    L, U, perm = r.L.numpy(), r.U.numpy(), np.array(r.perm)
    assert sorted(r.perm) == list(range(n))
    # The sign is the parity of the permutation.
    assert r.sign == round(np.linalg.det(np.eye(n)[perm]))
    # Exact structure: unit diagonal, exact zeros outside the triangles.
    assert np.array_equal(np.diag(L), np.ones(n))
    assert not np.triu(L, 1).any() and not np.tril(U, -1).any()
    tol = 8 * n * np.finfo(float).eps * np.abs(a).max()
    np.testing.assert_allclose(L @ U, a[perm], rtol=0, atol=tol)
    # LAPACK's getrf pivots the same way (first row of largest magnitude).
    _, l_ref, u_ref = scipy.linalg.lu(a)
    np.testing.assert_allclose(L, l_ref, rtol=0, atol=tol)
    np.testing.assert_allclose(U, u_ref, rtol=0, atol=tol)


def test_lu_result_factors_are_references_into_the_record():
    r = lu(tv.Matrix(2, 2, [1, 2, 3, 4]))
    L, U = r.L, r.U
    L[1, 0] = 42.0
    U[0, 0] = -7.0
    assert r.L[1, 0] == 42.0 and r.U[0, 0] == -7.0


def test_lu_result_factor_keeps_the_record_alive():
    r = lu(tv.Matrix(2, 2, [1, 2, 3, 4]))
    alive = weakref.ref(r)
    L = r.L
    del r
    gc.collect()
    assert alive() is not None
    assert L.numpy().tolist() == [[1.0, 0.0], [THIRD, 1.0]]
    del L
    gc.collect()
    assert alive() is None


def test_lu_result_perm_is_a_fresh_list():
    r = lu(tv.Matrix(2, 2, [1, 2, 3, 4]))
    first = r.perm
    assert first is not r.perm
    first[0] = 5
    first.append(9)
    assert r.perm == [1, 0]


@pytest.mark.parametrize("name", ["L", "U", "perm", "sign"])
def test_lu_result_is_read_only(name):
    r = lu(tv.Matrix(1, 1, [2.0]))
    with pytest.raises(AttributeError):
        setattr(r, name, getattr(r, name))


def test_lu_result_has_no_constructor():
    with pytest.raises(TypeError):
        tv.linalg.LUResult()
