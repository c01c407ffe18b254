"""linalg.solve, linalg.det and linalg.inv, all built on one LU decomposition."""

import math
import random

import numpy as np
import pytest

import _Tavlex as tv
import linalg_model as model
from core_model import keys
from helpers import run_check_program, ulps_above
from linalg_model import elements, rows_of, to_matrix

la = tv.linalg
SINGULAR = r"^matrix is singular \(pivot ~ 0\)$"


def well_conditioned(n, seed):
    """A random matrix made diagonally dominant: condition number of a few units."""
    rng = np.random.default_rng(seed)
    return rng.standard_normal((n, n)) + 2 * math.sqrt(n) * np.eye(n), rng.standard_normal(n)


# --- worked examples -----------------------------------------------------------


def test_solve_worked_examples():
    assert elements(la.solve(tv.Matrix(2, 2, [2, 0, 0, 4]), tv.Vector([2.0, 4.0]))) == [1.0, 1.0]
    # With the documented order, -4 comes out three units in the last place above
    # and 4.5 one unit below.
    x = elements(la.solve(tv.Matrix(2, 2, [1, 2, 3, 4]), tv.Vector([5.0, 6.0])))
    assert x == [ulps_above(-4.0, 3), math.nextafter(4.5, 0.0)]


def test_solve_empty_system():
    assert len(la.solve(tv.Matrix(0, 0), tv.Vector([]))) == 0


@pytest.mark.parametrize(
    "a, expected",
    [
        ([[2.0, 0.0], [0.0, 4.0]], 8.0),
        ([[1.0, 2.0], [3.0, 4.0]], -2.0),
        ([], 1.0),
        ([[1e-15]], 1e-15),
        ([[1e-16]], 0.0),
        ([[1.0, 2.0], [2.0, 4.0]], 0.0),
        # The threshold is absolute: the true determinant here is 1.
        ([[1e-16, 0.0], [0.0, 1e16]], 0.0),
    ],
    ids=[
        "diagonal",
        "row_interchange_flips_sign",
        "empty",
        "at_threshold",
        "below_threshold",
        "dependent_rows",
        "tiny_pivot_of_a_unit_determinant",
    ],
)
def test_det_worked_values(a, expected):
    d = la.det(to_matrix(a))
    assert d == expected and math.copysign(1.0, d) == math.copysign(1.0, expected)


@pytest.mark.parametrize(
    "a, expected",
    [
        ([[1.0, 2.0], [3.0, 4.0]], [[-2.0, 1.0], [1.5, -0.5]]),
        ([[4.0, 7.0], [2.0, 6.0]], [[0.6, -0.7], [-0.2, 0.4]]),
    ],
    ids=["1234", "4726"],
)
def test_inv_worked_examples(a, expected):
    got = rows_of(la.inv(to_matrix(a)))
    np.testing.assert_allclose(got, expected, rtol=4 * np.finfo(float).eps)
    assert keys(got) == keys(model.inv(a))


def test_inv_of_1234_is_exact_only_in_the_element_1():
    got = rows_of(la.inv(tv.Matrix(2, 2, [1, 2, 3, 4])))
    assert [
        [g == e for g, e in zip(*rows, strict=True)]
        for rows in zip(got, [[-2.0, 1.0], [1.5, -0.5]], strict=True)
    ] == [
        [False, True],
        [False, False],
    ]


def test_inv_empty():
    assert la.inv(tv.Matrix(0, 0)).shape() == (0, 0)


# --- failures ------------------------------------------------------------------------


@pytest.mark.parametrize(
    "call, args, exception, message",
    [
        (la.solve, (tv.Matrix(2, 3), tv.Vector(3)), ValueError, "solving requires square matrices"),
        (la.solve, (tv.Matrix(2, 3), tv.Vector(2)), ValueError, "solving requires square matrices"),
        (la.solve, (tv.Matrix(2, 2), tv.Vector(3)), ValueError, "argument size mismatch"),
        (la.solve, (tv.Matrix(0, 0), tv.Vector(1)), ValueError, "argument size mismatch"),
        (la.det, (tv.Matrix(2, 3),), ValueError, "argument requires sqaure matrix"),
        (la.inv, (tv.Matrix(2, 3),), ValueError, "inverse required square matrix"),
        (
            la.solve,
            (tv.Matrix(2, 2, [1, 2, 2, 4]), tv.Vector(2)),
            RuntimeError,
            "matrix is singular (pivot ~ 0)",
        ),
        (la.inv, (tv.Matrix(2, 2, [1, 2, 2, 4]),), RuntimeError, "matrix is singular (pivot ~ 0)"),
        (la.inv, (tv.Matrix(1, 1, [1e-16]),), RuntimeError, "matrix is singular (pivot ~ 0)"),
    ],
    ids=[
        "solve_not_square_with_3_vector",
        "solve_not_square_with_2_vector",
        "solve_size_mismatch",
        "solve_empty_matrix_size_mismatch",
        "det_not_square",
        "inv_not_square",
        "solve_singular",
        "inv_singular",
        "inv_tiny_pivot",
    ],
)
def test_solve_det_inv_failures(call, args, exception, message):
    with pytest.raises(exception) as info:
        call(*args)
    assert type(info.value) is exception
    assert str(info.value) == message


# --- bit-exact against the model --------------------------------------------------


@pytest.mark.parametrize("kind", model.KINDS)
def test_solve_det_inv_match_model_bit_for_bit(kind):
    for a, b in model.random_cases(kind, count=60, seed="solve", max_n=7):
        A = to_matrix(a)
        assert keys([la.det(A)]) == keys([model.det(a)]), a
        try:
            x, r = model.solve(a, b), model.inv(a)
        except model.Singular:
            with pytest.raises(RuntimeError, match=SINGULAR):
                la.solve(A, tv.Vector(b))
            with pytest.raises(RuntimeError, match=SINGULAR):
                la.inv(A)
            continue
        assert keys(elements(la.solve(A, tv.Vector(b)))) == keys(x), (a, b)
        assert keys(rows_of(la.inv(A))) == keys(r), a


def test_inv_matches_model_across_column_panels():
    # Several strips of columns solved side by side (8, 16 or 32 wide by
    # instruction set), the last one narrower: 70 is a multiple of none.
    a = model.random_square(random.Random(11), "gaussian", 70)
    assert keys(rows_of(la.inv(to_matrix(a)))) == keys(model.inv(a))


def test_inv_columns_are_solve_of_unit_vectors():
    # Each column of inv is bit for bit what solve gives for that unit vector.
    n = 150
    a, _ = well_conditioned(n, seed=3)
    A = tv.Matrix(a)
    r = la.inv(A).numpy()
    for c in (0, 1, 7, 8, 9, 143, 144, n - 1):
        e = np.zeros(n)
        e[c] = 1.0
        assert la.solve(A, tv.Vector(e)).numpy().tobytes() == r[:, c].tobytes(), c


def test_solve_does_not_change_its_arguments():
    a, b = [[1.0, 2.0], [3.0, 4.0]], [5.0, 6.0]
    A, B = to_matrix(a), tv.Vector(b)
    la.solve(A, B), la.det(A), la.inv(A)
    assert rows_of(A) == a and elements(B) == b


# --- agreement with numpy.linalg ---------------------------------------------------


@pytest.mark.parametrize("n", [1, 2, 5, 20, 80])
def test_solve_det_inv_agree_with_numpy(n):
    a, b = well_conditioned(n, seed=n)
    A = tv.Matrix(a)
    tol = 16 * n * np.finfo(float).eps
    x = la.solve(A, tv.Vector(b)).numpy()
    np.testing.assert_allclose(x, np.linalg.solve(a, b), rtol=tol, atol=tol * np.abs(x).max())
    np.testing.assert_allclose(la.det(A), np.linalg.det(a), rtol=tol)
    r = la.inv(A).numpy()
    np.testing.assert_allclose(r, np.linalg.inv(a), rtol=0, atol=tol * np.abs(r).max())
    np.testing.assert_allclose(a @ r, np.eye(n), rtol=0, atol=tol)


def test_triangular_solvers_match_their_recurrences():
    # forward_substitution and back_substitution are not exposed to Python, so
    # a C++ program checks them (see tests/cpp/substitutions.cpp).
    assert "match" in run_check_program("substitutions")
