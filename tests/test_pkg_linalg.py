"""tavlex.linalg: the same bits as _Tavlex.linalg, SciPy's and NumPy's
conventions and meaning, and one-line errors naming the argument."""

import pickle

import numpy as np
import pytest
import scipy.linalg

import _Tavlex as tv
import tavlex
import tavlex.linalg as tl
from helpers import MATRIX_LAYOUTS, VECTOR_LAYOUTS


def core_solve(a, b):
    return tv.linalg.solve(tv.Matrix(np.asarray(a, dtype=float)), tv.Vector(list(b))).numpy()


def random_system(seed, n, k):
    rng = np.random.default_rng(seed)
    return rng.normal(size=(n, n)), rng.normal(size=(n, k))


SYSTEMS = [(1, 1, 1), (2, 3, 2), (3, 7, 5), (4, 33, 9), (5, 100, 3)]


@pytest.mark.parametrize("seed, n, k", SYSTEMS, ids=[f"{n}x{n}, k={k}" for _, n, k in SYSTEMS])
def test_every_column_has_the_bits_of_the_core_solve(seed, n, k):
    a, b = random_system(seed, n, k)
    expected = np.stack([core_solve(a, b[:, c]) for c in range(k)], axis=1)
    factors = tl.lu_factor(a)
    for x in (tl.solve(a, b), tl.lu_solve(factors, b)):
        assert x.shape == (n, k) and x.dtype == np.float64
        assert x.tobytes() == expected.tobytes()
    assert tl.solve(a, b[:, 0]).tobytes() == expected[:, 0].tobytes()
    assert tl.lu_solve(factors, b[:, 0]).tobytes() == expected[:, 0].tobytes()


# The layouts of MATRIX_LAYOUTS that keep a square matrix square.
SQUARE_LAYOUTS = [
    name for name, view in MATRIX_LAYOUTS.items() if view(np.zeros((7, 7))).shape == (7, 7)
]


@pytest.mark.parametrize("layout", SQUARE_LAYOUTS)
def test_a_matrix_of_any_layout_gives_the_bits_of_its_contiguous_copy(layout):
    a, b = random_system(6, 7, 2)
    view = MATRIX_LAYOUTS[layout](a)
    copy = np.array(view, order="C")
    assert tl.solve(view, b).tobytes() == tl.solve(copy, b).tobytes()
    assert tl.inv(view).tobytes() == tl.inv(copy).tobytes()
    assert tl.det(view) == tl.det(copy)
    for ours, theirs in zip(tl.lu_factor(view), tl.lu_factor(copy), strict=True):
        assert ours.tobytes() == theirs.tobytes()


@pytest.mark.parametrize("layout", list(MATRIX_LAYOUTS))
def test_the_norm_reads_every_layout(layout):
    view = MATRIX_LAYOUTS[layout](np.random.default_rng(11).normal(size=(6, 7)))
    assert tl.norm(view) == tv.Matrix(np.ascontiguousarray(view)).norm_frobenius()


@pytest.mark.parametrize("layout", list(VECTOR_LAYOUTS))
def test_a_right_hand_side_of_any_layout_is_read_in_place(layout):
    b = VECTOR_LAYOUTS[layout](np.random.default_rng(12).normal(size=9))
    a = random_system(13, b.size, 1)[0]
    expected = core_solve(a, b.tolist())
    assert tl.solve(a, b).tobytes() == expected.tobytes()
    assert tl.lu_solve(tl.lu_factor(a), b).tobytes() == expected.tobytes()


def test_integer_input_converts():
    x = tl.solve([[2, 1], [1, 3]], np.array([3, 5], dtype=np.int32))
    assert x.tobytes() == tl.solve([[2.0, 1.0], [1.0, 3.0]], [3.0, 5.0]).tobytes()
    assert x == pytest.approx([0.8, 1.4], rel=1e-15)


def test_solve_det_inv_agree_with_numpy():
    a, b = random_system(7, 8, 3)
    assert tl.solve(a, b) == pytest.approx(np.linalg.solve(a, b), rel=1e-12, abs=1e-12)
    assert tl.det(a) == pytest.approx(np.linalg.det(a), rel=1e-12)
    assert tl.inv(a) == pytest.approx(np.linalg.inv(a), rel=1e-12, abs=1e-12)
    assert tl.inv(a).tobytes() == tv.linalg.inv(tv.Matrix(a)).numpy().tobytes()
    assert tl.det(a) == tv.linalg.det(tv.Matrix(a))


@pytest.mark.parametrize(
    "a",
    [
        [[1.0, 2.0], [3.0, 4.0]],
        [[0.0, 1.0, 2.0], [1.0, 0.0, 3.0], [4.0, -3.0, 8.0]],
        [[2.0, 1.0, 1.0, 0.0], [4.0, 3.0, 3.0, 1.0], [8.0, 7.0, 9.0, 5.0], [6.0, 7.0, 9.0, 8.0]],
    ],
    ids=["2x2", "3x3", "4x4"],
)
def test_lu_factor_packs_and_pivots_as_scipy(a):
    # Every column of these matrices has one largest candidate, so the pivot
    # rows are not a matter of tie-breaking.
    lu, piv = tl.lu_factor(a)
    expected_lu, expected_piv = scipy.linalg.lu_factor(np.array(a))
    assert piv.dtype == np.int32
    assert piv.tolist() == expected_piv.tolist()
    assert lu == pytest.approx(expected_lu, rel=1e-14, abs=1e-14)
    core = tv.linalg.lu(tv.Matrix(np.array(a)))
    n = len(a)
    lower = np.tril(lu, -1) + np.eye(n)
    assert lower.tobytes() == core.L.numpy().tobytes()
    assert np.triu(lu).tobytes() == core.U.numpy().tobytes()


def test_lu_solve_accepts_scipys_factors():
    a, b = random_system(8, 5, 2)
    assert tl.lu_solve(scipy.linalg.lu_factor(a), b) == pytest.approx(
        np.linalg.solve(a, b), rel=1e-12
    )


def test_lstsq_matches_the_core_and_numpy():
    rng = np.random.default_rng(9)
    a, b = rng.normal(size=(200, 3)), rng.normal(size=200)
    x, residuals, rank, s = tl.lstsq(a, b)
    expected_x, expected_residuals, expected_rank, expected_s = np.linalg.lstsq(a, b)
    assert x.tobytes() == tv.linalg.lstsq(tv.Matrix(a), tv.Vector(b.tolist())).numpy().tobytes()
    assert x == pytest.approx(expected_x, rel=1e-10)
    assert residuals == pytest.approx(expected_residuals, rel=1e-10)
    assert rank == expected_rank == 3
    assert s == pytest.approx(expected_s, rel=1e-12)
    columns = np.stack([b, 2 * b], axis=1)
    x2, residuals2, _, _ = tl.lstsq(a, columns)
    assert x2[:, 0].tobytes() == x.tobytes()
    assert residuals2 == pytest.approx([residuals[0], 4 * residuals[0]], rel=1e-12)


def test_a_square_lstsq_has_no_residuals():
    a, b = random_system(14, 4, 1)
    x, residuals, rank, _ = tl.lstsq(a, b[:, 0])
    assert residuals.shape == (0,) and rank == 4
    assert x == pytest.approx(np.linalg.solve(a, b[:, 0]), rel=1e-9)


@pytest.mark.parametrize("shape", [(2, 3), (1, 5), (0, 2)], ids=["2x3", "1x5", "0x2"])
def test_a_wide_lstsq_raises_whatever_the_rounding(shape):
    # a.T @ a has rank at most m < n, but its rounded pivots need not fall
    # below the threshold: the shape alone decides.
    a = np.random.default_rng(15).normal(size=shape)
    with pytest.raises(np.linalg.LinAlgError) as info:
        tl.lstsq(a, np.ones(shape[0]))
    assert str(info.value) == (
        f"a has more columns than rows (shape {shape}): the normal equations are singular"
    )


def test_norm_is_the_core_norm():
    assert tl.norm([3, 4]) == 5.0
    a = np.random.default_rng(10).normal(size=(4, 5))
    assert tl.norm(a) == tv.Matrix(a).norm_frobenius()
    assert tl.norm(a) == pytest.approx(np.linalg.norm(a), rel=1e-14)
    assert tl.norm([]) == 0.0


def test_empty_systems():
    assert tl.solve(np.zeros((0, 0)), np.zeros(0)).shape == (0,)
    assert tl.det(np.zeros((0, 0))) == 1.0
    assert tl.inv(np.zeros((0, 0))).shape == (0, 0)
    lu, piv = tl.lu_factor(np.zeros((0, 0)))
    assert (lu.shape, lu.dtype, piv.shape, piv.dtype) == ((0, 0), np.float64, (0,), np.int32)
    assert tl.lu_solve((lu, piv), np.zeros(0)).shape == (0,)
    assert tl.lu_solve((lu, piv), np.zeros((0, 3))).shape == (0, 3)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: tl.solve([[1, 2, 3], [4, 5, 6]], [1, 2]), ValueError,
         "a must be square, got shape (2, 3)"),
        (lambda: tl.solve([[1, 0], [0, 1]], [1, 2, 3]), ValueError,
         "b must have shape (2,) or (2, k), got shape (3,)"),
        (lambda: tl.solve(np.eye(200), np.ones((3, 4, 5))), ValueError,
         "b must be 1-D or 2-D, got shape (3, 4, 5)"),
        (lambda: tl.solve([[1j, 0], [0, 1]], [1, 2]), TypeError,
         "a must be real, got complex128 values"),
        (lambda: tl.det(["a"]), TypeError, "a must hold real numbers, got <U1 values"),
        (lambda: tl.inv(np.ones(3)), ValueError, "a must be 2-D, got shape (3,)"),
        (lambda: tl.solve([[1, 2], [2, 4]], [1, 1]), np.linalg.LinAlgError,
         "matrix is singular (pivot ~ 0)"),
        (lambda: tl.inv([[1, 2], [2, 4]]), np.linalg.LinAlgError,
         "matrix is singular (pivot ~ 0)"),
        (lambda: tl.lu_factor([[1, 2], [2, 4]]), np.linalg.LinAlgError,
         "matrix is singular (pivot ~ 0)"),
        (lambda: tl.lstsq([[1, 1], [1, 1]], [1, 2]), np.linalg.LinAlgError,
         "matrix is singular (pivot ~ 0)"),
        (lambda: tl.lstsq(np.ones((3, 2)), [1, 2]), ValueError,
         "b must have shape (3,) or (3, k), got shape (2,)"),
        (lambda: tl.lu_solve(([[1.0]], [1]), [1.0]), ValueError,
         "piv must hold row indices 0 .. 0"),
        (lambda: tl.lu_solve((np.eye(3), [0, -1, 2]), np.ones(3)), ValueError,
         "piv must hold row indices 0 .. 2"),
        (lambda: tl.lu_solve((np.eye(2), np.array([0, 2**63], dtype=np.uint64)), [1, 1]),
         ValueError, "piv must hold row indices 0 .. 1"),
        (lambda: tl.lu_solve((np.eye(2), [0.0, 1.0]), [1, 1]), ValueError,
         "piv must be integers of shape (2,), got float64 of shape (2,)"),
        (lambda: tl.lu_solve(([[1.0]], [0, 0]), [1.0]), ValueError,
         "piv must be integers of shape (1,), got int64 of shape (2,)"),
        (lambda: tl.lu_solve(tl.lu_factor([[1.0]]), [1.0], trans=1), ValueError,
         "trans=1 is not supported; only 0 is"),
        (lambda: tl.norm(np.ones(2), ord=1), ValueError,
         "ord is not supported: norm gives the 2-norm or the Frobenius norm"),
    ],
    ids=[
        "not square", "b rows", "b 3-D", "complex", "strings", "inv 1-D", "singular solve",
        "singular inv", "singular lu_factor", "singular lstsq", "lstsq rows", "piv range",
        "negative piv", "huge piv", "float piv", "piv shape", "trans", "norm ord",
    ],
)  # fmt: skip
def test_errors_are_one_line_naming_the_argument(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert str(info.value) == message


def test_det_of_a_singular_matrix_is_zero():
    assert tl.det([[1, 2], [2, 4]]) == 0.0


def test_the_singular_error_is_a_value_error_and_pickles():
    with pytest.raises(np.linalg.LinAlgError) as info:
        tl.solve([[0.0]], [1.0])
    assert isinstance(info.value, ValueError)
    copy = pickle.loads(pickle.dumps(info.value))
    assert type(copy) is np.linalg.LinAlgError
    assert str(copy) == "matrix is singular (pivot ~ 0)"


def test_the_native_solve_from_factors_checks_what_it_is_given():
    # Below the argument checks of lu_solve: the library's own checks of the
    # packed factors, the only check of the pivots.
    lu, piv = tl.lu_factor([[2.0, 1.0], [1.0, 3.0]])
    with pytest.raises(ValueError, match=r"^argument size mismatch$"):
        tavlex._native.lu_solve(lu, piv, np.ones(3))
    with pytest.raises(ValueError, match=r"^argument size mismatch$"):
        tavlex._native.lu_solve(lu, piv[:1], np.ones(2))
    with pytest.raises(ValueError, match=r"^piv must hold row indices 0 \.\. 1$"):
        tavlex._native.lu_solve(lu, np.array([5, 1]), np.ones(2))
