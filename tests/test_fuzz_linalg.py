"""Property-based fuzzing of the linalg submodule (see tests/fuzzing.py).

Besides the common properties, every call on the routine's own argument types
must give what the plain-Python model of tests/linalg_model.py gives, bit for
bit (any NaN one value), or fail with the model's error and message; any
other call is a TypeError. The routines must also agree with each other where
their definitions tie them together: lu, solve and inv fail on the same matrices,
det is 0.0 exactly there and the signed product of U's diagonal elsewhere,
and a decomposition always has exact unit-triangular and triangular factors.
"""

import math

from hypothesis import given
from hypothesis import strategies as st

import _Tavlex as tv
import linalg_model as model
from core_model import dot, key, keys
from fuzzing import (
    bits,
    check_call,
    floats,
    junk,
    matrices,
    special_floats,
    square_matrices,
    vectors,
)
from helpers import elements, rows_of

linalg = tv.linalg

SINGULAR = "matrix is singular (pivot ~ 0)"
# The errors each routine may raise besides TypeError, with their messages.
MESSAGES = {
    "lu": {ValueError: {"LU decomposition requires square matrices"}, RuntimeError: {SINGULAR}},
    "det": {ValueError: {"argument requires sqaure matrix"}},
    "inv": {ValueError: {"inverse required square matrix"}, RuntimeError: {SINGULAR}},
    "solve": {
        ValueError: {"solving requires square matrices", "argument size mismatch"},
        RuntimeError: {SINGULAR},
    },
    "gauss_jordan": {
        ValueError: {"gauss_jordan: bad shape"},
        RuntimeError: {"Singular matrix in Gauss-Jordan"},
    },
    "lstsq": {ValueError: {"lstsq: A rows must match b size"}, RuntimeError: {SINGULAR}},
    "norm": {},
    "norm_frobenius": {},
}

# Elements that land on the pivot threshold, on ties and on exact zeros.
pivot_elements = st.sampled_from([0.0, -0.0, 1.0, -1.0, 2.0, 1e-15, -1e-15, 1e-16, 3.0, 0.5])


@st.composite
def pivot_matrices(draw):
    n = draw(st.integers(0, 4))
    return tv.Matrix(n, n, draw(st.lists(pivot_elements, min_size=n * n, max_size=n * n)))


any_matrix = st.one_of(matrices(), square_matrices(), pivot_matrices())
any_operand = st.one_of(any_matrix, vectors(), junk)


def square(a):
    return isinstance(a, tv.Matrix) and a.rows() == a.cols()


def expected_outcome(name, args):
    """What the plain-Python model (tests/linalg_model.py) says the call gives:
    ("ok", plain result), ("error", class name, message), or None where the
    arguments are not the routine's (a TypeError, checked below)."""
    matrices_and_vectors = {
        "lu": (tv.Matrix,),
        "det": (tv.Matrix,),
        "inv": (tv.Matrix,),
        "norm": (tv.Vector,),
        "norm_frobenius": (tv.Matrix,),
        "solve": (tv.Matrix, tv.Vector),
        "gauss_jordan": (tv.Matrix, tv.Vector),
        "lstsq": (tv.Matrix, tv.Vector),
    }[name]
    if len(args) != len(matrices_and_vectors) or not all(
        isinstance(a, t) for a, t in zip(args, matrices_and_vectors, strict=True)
    ):
        return None
    a = rows_of(args[0]) if isinstance(args[0], tv.Matrix) else elements(args[0])
    b = elements(args[1]) if len(args) == 2 else None
    n = args[0].cols() if isinstance(args[0], tv.Matrix) else 0
    flat = [x for row in a for x in row] if isinstance(args[0], tv.Matrix) else a
    fits = b is None or args[0].rows() == len(b)
    shape_error = {
        "lu": None if square(args[0]) else "LU decomposition requires square matrices",
        "det": None if square(args[0]) else "argument requires sqaure matrix",
        "inv": None if square(args[0]) else "inverse required square matrix",
        # Squareness is checked before the length of b.
        "solve": (
            "solving requires square matrices"
            if not square(args[0])
            else None
            if fits
            else "argument size mismatch"
        ),
        "gauss_jordan": None if square(args[0]) and fits else "gauss_jordan: bad shape",
        "lstsq": None if fits else "lstsq: A rows must match b size",
    }.get(name)
    if shape_error is not None:
        return ("error", "ValueError", shape_error)
    try:
        if name == "lu":
            l, u, perm, sign = model.lu(a)
            return ("ok", (keys(l), keys(u), perm, sign))
        value = {
            "det": lambda: model.det(a),
            "inv": lambda: model.inv(a),
            "norm": lambda: math.sqrt(dot(a, a)),
            "norm_frobenius": lambda: math.sqrt(dot(flat, flat)),
            "solve": lambda: model.solve(a, b),
            "gauss_jordan": lambda: model.gauss_jordan(a, b),
            "lstsq": lambda: model.lstsq(a, b, n),
        }[name]()
    except model.Singular:
        message = "Singular matrix in Gauss-Jordan" if name == "gauss_jordan" else SINGULAR
        return ("error", "RuntimeError", message)
    return ("ok", keys(value) if isinstance(value, list) else key(value))


def plain_result(value):
    if isinstance(value, linalg.LUResult):
        return (keys(rows_of(value.L)), keys(rows_of(value.U)), value.perm, value.sign)
    if isinstance(value, tv.Matrix):
        return keys(rows_of(value))
    if isinstance(value, tv.Vector):
        return keys(elements(value))
    return key(value)


def check_routine(name, *args):
    """The common properties, plus: every error is one of the routine's own,
    and on the routine's own argument types the outcome is the model's."""
    allowed = (TypeError, *MESSAGES[name])

    def call():
        return getattr(linalg, name)(*args)

    result = check_call(call, args, allowed=allowed)
    expected = expected_outcome(name, args)
    if expected is None:
        assert result[:2] == ("error", "TypeError"), result
    elif expected[0] == "error":
        assert result == expected
    else:
        assert result[0] == "ok", result
        assert plain_result(call()) == expected[1]
    if result[0] == "error":
        _, cls, message = result
        if cls == "TypeError":
            assert message.startswith(f"{name}(): incompatible function arguments")
        else:
            assert (
                message
                in MESSAGES[name][{"ValueError": ValueError, "RuntimeError": RuntimeError}[cls]]
            )
    return result


@given(name=st.sampled_from(["lu", "det", "inv", "norm_frobenius", "norm"]), a=any_operand)
def test_one_operand_routines(name, a):
    check_routine(name, a)


@given(
    name=st.sampled_from(["solve", "gauss_jordan", "lstsq"]),
    a=st.one_of(any_matrix, junk),
    b=st.one_of(vectors(), vectors(st.integers(2, 4)), junk),
)
def test_two_operand_routines(name, a, b):
    result = check_routine(name, a, b)
    if result[0] == "ok":
        assert len(getattr(linalg, name)(a, b)) == a.cols()


@given(args=st.lists(st.one_of(any_matrix, vectors(), junk), max_size=3))
def test_wrong_argument_counts(args):
    for name in MESSAGES:
        if len(args) != (2 if name in ("solve", "gauss_jordan", "lstsq") else 1):
            check_routine(name, *args)


def parity(perm):
    """+1 for an even permutation, -1 for an odd one."""
    sign, seen = 1, set()
    for start in range(len(perm)):
        length, i = 0, start
        while i not in seen:
            seen.add(i)
            i = perm[i]
            length += 1
        if length and length % 2 == 0:
            sign = -sign
    return sign


@given(a=st.one_of(square_matrices(), pivot_matrices()), fill=special_floats)
def test_routines_agree_on_square_matrices(a, fill):
    n = a.rows()
    b = tv.Vector(n, fill)
    try:
        r = linalg.lu(a)
    except RuntimeError:
        # Singular by the threshold: solve and inv fail alike, det is exactly 0.0.
        assert check_routine("solve", a, b)[:2] == ("error", "RuntimeError")
        assert check_routine("inv", a)[:2] == ("error", "RuntimeError")
        assert math.copysign(1.0, linalg.det(a)) == 1.0 and linalg.det(a) == 0.0
        return
    L, U, perm = r.L, r.U, r.perm
    assert sorted(perm) == list(range(n))
    assert r.sign == parity(perm)
    for i in range(n):
        for j in range(n):
            if i == j:
                assert L[i, i] == 1.0
            if j > i:
                assert L[i, j] == 0.0
            if j < i:
                assert U[i, j] == 0.0 and math.copysign(1.0, U[i, j]) == 1.0
    # det: the sign, then the diagonal of U multiplied in order.
    d = float(r.sign)
    for i in range(n):
        d = d * U[i, i]
    assert check_routine("det", a) == ("ok", bits(d))
    assert check_routine("solve", a, b)[0] == "ok"
    assert check_routine("inv", a)[0] == "ok"


@given(
    a=st.one_of(square_matrices(), pivot_matrices()),
    value=st.one_of(floats, junk),
    index=st.tuples(st.integers(0, 4), st.integers(0, 4)),
)
def test_lu_result_references(a, value, index):
    try:
        r = linalg.lu(a)
    except RuntimeError:
        return
    L, U = r.L, r.U
    perm = r.perm
    perm.append(-1)  # a copy: the record keeps its own
    assert r.perm == perm[:-1]
    result = check_call(lambda: L.__setitem__(index, value), [L], mutates=True)
    if result[0] == "ok":
        # L refers to the record: a later read sees the write.
        assert bits(r.L[index]) == bits(L[index]) == bits(float(value))
    del r
    # The views keep the record alive after the last reference to it is gone.
    assert L.shape() == U.shape() == a.shape()
    assert check_call(lambda: (L.numpy(), U.numpy()), [L, U])[0] == "ok"


@given(
    a=any_matrix,
    name=st.sampled_from(["L", "U", "perm", "sign"]),
    value=st.one_of(any_matrix, junk),
)
def test_lu_result_is_read_only(a, name, value):
    try:
        r = linalg.lu(a)
    except ValueError, RuntimeError:
        return
    result = check_call(lambda: setattr(r, name, value), [r], allowed=(AttributeError,))
    assert result[:2] == ("error", "AttributeError")
    assert check_call(lambda: linalg.LUResult(value), [value], allowed=(TypeError,))[0] == "error"
