"""linalg.gauss_jordan, linalg.lstsq and the two norm forwards."""

import math
import random

import numpy as np
import pytest

import _Tavlex as tv
import linalg_model as model
from core_model import dot, keys
from helpers import elements, rows_of, to_matrix, ulps_above

la = tv.linalg
BELOW = math.nextafter(1e-15, 0.0)


# --- Gauss-Jordan ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "a, b, expected",
    [
        ([[2.0, 1.0], [1.0, 3.0]], [3.0, 5.0], [0.8, 1.4]),
        # Four units in the last place above -4 (solve gives three).
        ([[1.0, 2.0], [3.0, 4.0]], [5.0, 6.0], [ulps_above(-4.0, 4), math.nextafter(4.5, 0.0)]),
        # The pivot row is divided, not multiplied by 1 / 10 (which gives 0.30000000000000004).
        ([[10.0]], [3.0], [0.3]),
        ([[1e-15]], [1.0], [1.0 / 1e-15]),
        ([], [], []),
    ],
    ids=["worked_2x2", "differs_from_solve", "true_division", "pivot_at_threshold", "empty"],
)
def test_gauss_jordan_worked_examples(a, b, expected):
    assert keys(elements(la.gauss_jordan(to_matrix(a), tv.Vector(b)))) == keys(expected)


def test_gauss_jordan_and_solve_differ_in_the_last_bits():
    A, b = tv.Matrix(2, 2, [1, 2, 3, 4]), tv.Vector([5.0, 6.0])
    assert la.gauss_jordan(A, b)[0] != la.solve(A, b)[0]


@pytest.mark.parametrize(
    "a, b, exception, message",
    [
        ([[1e-16]], [1.0], RuntimeError, "Singular matrix in Gauss-Jordan"),
        ([[BELOW]], [1.0], RuntimeError, "Singular matrix in Gauss-Jordan"),
        ([[1.0, 2.0], [2.0, 4.0]], [1.0, 1.0], RuntimeError, "Singular matrix in Gauss-Jordan"),
        ([[1.0, 0.0], [0.0, 1.0]], [1.0, 2.0, 3.0], ValueError, "gauss_jordan: bad shape"),
        ([[1.0, 0.0, 0.0], [0.0, 1.0, 0.0]], [1.0, 2.0], ValueError, "gauss_jordan: bad shape"),
        ([], [1.0], ValueError, "gauss_jordan: bad shape"),
    ],
    ids=[
        "1e-16",
        "just_below_threshold",
        "dependent_rows",
        "long_vector",
        "not_square",
        "empty_matrix_with_one_element",
    ],
)
def test_gauss_jordan_failures_leave_arguments_unchanged(a, b, exception, message):
    A, B = to_matrix(a), tv.Vector(b)
    with pytest.raises(exception) as info:
        la.gauss_jordan(A, B)
    assert type(info.value) is exception
    assert str(info.value) == message
    assert rows_of(A) == a and elements(B) == b


def test_gauss_jordan_leaves_arguments_unchanged():
    A, B = tv.Matrix(2, 2, [1, 2, 3, 4]), tv.Vector([5.0, 6.0])
    la.gauss_jordan(A, B)
    assert rows_of(A) == [[1.0, 2.0], [3.0, 4.0]] and elements(B) == [5.0, 6.0]


@pytest.mark.parametrize("kind", model.KINDS)
def test_gauss_jordan_matches_model_bit_for_bit(kind):
    for a, b in model.random_cases(kind, count=80, seed="gauss_jordan", max_n=7):
        try:
            expected = model.gauss_jordan(a, b)
        except model.Singular:
            with pytest.raises(RuntimeError, match=r"^Singular matrix in Gauss-Jordan$"):
                la.gauss_jordan(to_matrix(a), tv.Vector(b))
            continue
        assert keys(elements(la.gauss_jordan(to_matrix(a), tv.Vector(b)))) == keys(expected), a


@pytest.mark.parametrize("n", [1, 4, 30])
def test_gauss_jordan_agrees_with_numpy(n):
    rng = np.random.default_rng(100 + n)
    a = rng.standard_normal((n, n)) + 2 * math.sqrt(n) * np.eye(n)
    b = rng.standard_normal(n)
    tol = 16 * n * np.finfo(float).eps
    np.testing.assert_allclose(
        la.gauss_jordan(tv.Matrix(a), tv.Vector(b)).numpy(),
        np.linalg.solve(a, b),
        rtol=tol,
        atol=tol,
    )


# --- least squares -----------------------------------------------------------------------


@pytest.mark.parametrize(
    "a, b, expected",
    [
        ([[1.0, 0.0], [0.0, 1.0], [1.0, 1.0]], [1.0, 2.0, 3.0], [1.0, 2.0]),
        ([[1.0], [1.0], [1.0]], [1.0, 2.0, 4.0], [7.0 / 3.0]),
        ([], [], []),
    ],
    ids=["consistent_3x2", "mean_of_three", "empty"],
)
def test_lstsq_worked_examples(a, b, expected):
    assert elements(la.lstsq(to_matrix(a), tv.Vector(b))) == expected


@pytest.mark.parametrize(
    "A, b, exception, message",
    [
        (tv.Matrix(3, 2), tv.Vector(2), ValueError, "lstsq: A rows must match b size"),
        (tv.Matrix(0, 2), tv.Vector(1), ValueError, "lstsq: A rows must match b size"),
        (
            tv.Matrix(2, 2, [1, 1, 1, 1]),
            tv.Vector([1.0, 2.0]),
            RuntimeError,
            "matrix is singular (pivot ~ 0)",
        ),
        (tv.Matrix(1, 2, [1, 2]), tv.Vector([1.0]), RuntimeError, "matrix is singular (pivot ~ 0)"),
        (tv.Matrix(0, 2), tv.Vector(0), RuntimeError, "matrix is singular (pivot ~ 0)"),
        # The shape of b is checked before the width of A.
        (tv.Matrix(2, 3), tv.Vector(3), ValueError, "lstsq: A rows must match b size"),
        # A NaN would pass every pivot test: refused before any arithmetic.
        (
            tv.Matrix(1, 2, [math.nan, 1.0]),
            tv.Vector([1.0]),
            RuntimeError,
            "matrix is singular (pivot ~ 0)",
        ),
    ],
    ids=[
        "size_mismatch",
        "no_rows_size_mismatch",
        "rank_deficient",
        "more_columns_than_rows",
        "no_rows",
        "wide_size_mismatch",
        "wide_with_nan",
    ],
)
def test_lstsq_failures(A, b, exception, message):
    with pytest.raises(exception) as info:
        la.lstsq(A, b)
    assert type(info.value) is exception
    assert str(info.value) == message


def test_lstsq_refuses_every_matrix_with_more_columns_than_rows():
    # Rounding often leaves every pivot of the singular A^T A above the
    # threshold, so the LU alone would let some of these through.
    rng = np.random.default_rng(23)
    for m, n in [(2, 3)] * 200 + [(1, 2), (3, 5), (7, 8)] * 20:
        a, b = rng.standard_normal((m, n)), rng.standard_normal(m)
        with pytest.raises(RuntimeError, match=r"^matrix is singular \(pivot ~ 0\)$"):
            la.lstsq(tv.Matrix(a), tv.Vector(b))


def random_tall(rng, kind):
    n = rng.randint(1, 4)
    m = rng.randint(n, n + 4)
    if kind == "ties":
        a = [[float(rng.randint(-2, 2)) for _ in range(n)] for _ in range(m)]
        b = [float(rng.randint(-3, 3)) for _ in range(m)]
    else:
        a = [[rng.gauss(0.0, 1.0) for _ in range(n)] for _ in range(m)]
        b = [rng.gauss(0.0, 1.0) for _ in range(m)]
    return a, b, n


@pytest.mark.parametrize("kind", ["gaussian", "ties"])
def test_lstsq_matches_model_bit_for_bit(kind):
    rng = random.Random(f"lstsq-{kind}")
    for _ in range(80):
        a, b, n = random_tall(rng, kind)
        A = to_matrix(a)
        try:
            expected = model.lstsq(a, b, n)
        except model.Singular:
            with pytest.raises(RuntimeError, match=r"^matrix is singular \(pivot ~ 0\)$"):
                la.lstsq(A, tv.Vector(b))
            continue
        assert keys(elements(la.lstsq(A, tv.Vector(b)))) == keys(expected), (a, b)


@pytest.mark.parametrize("m, n", [(5, 1), (20, 3), (200, 8)])
def test_lstsq_agrees_with_numpy(m, n):
    rng = np.random.default_rng(m * n)
    a = rng.standard_normal((m, n))
    b = rng.standard_normal(m)
    expected = np.linalg.lstsq(a, b, rcond=None)[0]
    # The normal equations square the condition number.
    tol = 16 * m * np.finfo(float).eps * np.linalg.cond(a) ** 2
    np.testing.assert_allclose(
        la.lstsq(tv.Matrix(a), tv.Vector(b)).numpy(), expected, rtol=tol, atol=tol
    )


# --- norms ---------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "value, expected",
    [
        (tv.Vector([3.0, 4.0]), 5.0),
        (tv.Vector([]), 0.0),
        (tv.Matrix(2, 2, [1, 2, 2, 4]), 5.0),
        (tv.Matrix(0, 0), 0.0),
        (tv.Matrix(3, 0), 0.0),
    ],
    ids=["vector_3_4", "empty_vector", "matrix_1224", "empty_matrix", "matrix_without_columns"],
)
def test_norms(value, expected):
    norm = la.norm if isinstance(value, tv.Vector) else la.norm_frobenius
    assert norm(value) == expected


def test_norms_are_the_square_roots_of_running_sums_of_squares():
    # The model's running sum from 0.0 in storage order, and the methods the
    # functions forward to give the same bits.
    rng = np.random.default_rng(5)
    values, block = rng.standard_normal(17).tolist(), rng.standard_normal((4, 9))
    v, m = tv.Vector(values), tv.Matrix(block)
    flat = block.ravel().tolist()
    assert la.norm(v) == v.norm() == math.sqrt(dot(values, values))
    assert la.norm_frobenius(m) == m.norm_frobenius() == math.sqrt(dot(flat, flat))
