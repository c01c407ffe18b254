"""Property-based fuzzing of Matrix, Vector and matvec (see tests/fuzzing.py).

Besides the common properties, every call is held to what its arguments call
for: on valid arguments it must return the result a plain-Python computation
of the documented operation order gives (tests/core_model.py), bit for bit
(any NaN counts as one value); on arguments the documentation rejects it must
raise the documented class and, where one is fixed, message. Arguments whose
outcome the documentation leaves open (the overload a bool or a bytes object
lands on, sizes whose allocation depends on the machine) keep only the common
properties.
"""

import math

import numpy as np
from hypothesis import given
from hypothesis import strategies as st

import _Tavlex as tv
import core_model
from core_model import key
from fuzzing import (
    LIBRARY_ERRORS,
    check_call,
    floats,
    hostile_ints,
    junk,
    matrices,
    small_sizes,
    vectors,
)
from helpers import rows_of

MATRIX_BINARY = ["__add__", "__sub__", "matmul", "__matmul__"]
MATRIX_SCALAR = ["__mul__", "__rmul__", "__truediv__"]
MATRIX_NULLARY = [
    "rows",
    "cols",
    "shape",
    "__neg__",
    "T",
    "sum",
    "norm_frobenius",
    "max",
    "min",
    "numpy",
    "__repr__",
    "__str__",
]
VECTOR_BINARY = ["__add__", "__sub__", "dot", "cross"]
VECTOR_SCALAR = ["__mul__", "__rmul__", "__truediv__"]
VECTOR_NULLARY = [
    "size",
    "__len__",
    "__neg__",
    "norm",
    "normalized",
    "sum",
    "mean",
    "max",
    "min",
    "as_column",
    "as_row",
    "numpy",
    "__repr__",
    "__str__",
]
SIZE_LIMIT = 2**64  # sizes and indices are size_t: 0 <= k < 2**64 converts
SMALL = 4096  # at most this many elements: the allocation cannot fail


# --- expected outcomes -------------------------------------------------------------------------
#
# An expectation is ("ok", plain result), ("error", class, message), or None
# where the outcome is left open; a class of None stands for any error (where
# the documentation leaves open which), a message of None for any message.
# Results are compared in a plain form: floats by key() (bits, any NaN one
# value), containers by shape and the keys of their elements.


def ok(value):
    return ("ok", value)


def error(cls=None, message=None):
    return ("error", cls, message)


def F(x):
    return ("f", key(x))


def M(rows, cols):
    return M_flat(len(rows), cols, [x for row in rows for x in row])


def M_flat(rows, cols, flat):
    return ("M", (rows, cols), tuple(key(x) for x in flat))


def V(values):
    return ("V", tuple(key(x) for x in values))


def plain(value):
    """The plain form of a library result (see the note above)."""
    if isinstance(value, float):
        return F(value)
    if isinstance(value, tv.Matrix):
        r, c = value.shape()
        # No numpy() without elements: NumPy refuses a shape such as
        # 0 x 2**61, whose row stride overflows, though it holds nothing.
        return M_flat(r, c, value.numpy().ravel().tolist() if r * c else [])
    if isinstance(value, tv.Vector):
        return V(value.numpy().tolist())
    if isinstance(value, np.ndarray):
        return ("A", value.shape, value.dtype.str, tuple(key(x) for x in value.ravel().tolist()))
    if isinstance(value, tuple):
        return tuple(plain(v) for v in value)
    if isinstance(value, list):
        return ("list", tuple(plain(v) for v in value))
    return value  # int, str, None


def number(x):
    """float(x) for what a float parameter converts (int, bool, float), else None."""
    if isinstance(x, (int, float)):
        try:
            return float(x)
        except OverflowError:
            return None
    return None


def size(x):
    """x as a size_t argument: an int in [0, 2**64); None for anything that
    fails the conversion; ... for a bool (accepted or not: left open)."""
    if isinstance(x, bool):
        return ...
    if isinstance(x, int) and 0 <= x < SIZE_LIMIT:
        return x
    return None


def finite(values):
    return all(math.isfinite(x) for x in values)


def check_expected(call, operands, expected, mutates=False):
    """The common properties, then the expected outcome."""
    result = check_call(call, operands, mutates=mutates)
    if expected is None:
        return result
    if expected[0] == "ok":
        assert result[0] == "ok", result
        if not mutates:
            assert plain(call()) == expected[1]
    else:
        _, cls, message = expected
        assert result[0] == "error", result
        if cls is not None:
            assert result[1] == cls.__name__, result
        if message is not None:
            assert result[2] == message
    return result


# --- construction ------------------------------------------------------------------------------


def matrix_constructor_expectation(args):
    if len(args) < 2:
        # No arguments, or one that is no 2-D array.
        return error(TypeError) if not args else error()
    rows, cols = size(args[0]), size(args[1])
    if rows is ... or cols is ... or any(isinstance(a, bool) for a in args[2:]):
        return None
    if rows is None or cols is None:
        return error(TypeError)
    if len(args) == 2:
        fill = 0.0
    elif number(args[2]) is not None:
        fill = number(args[2])
    elif isinstance(args[2], (list, tuple)):
        data = [number(x) for x in args[2]]
        if None in data or any(isinstance(x, bool) for x in args[2]):
            return None
        if rows * cols > SMALL:
            return error()
        if len(data) != rows * cols:
            return error(ValueError, f"data size mismatch expected : {rows * cols} got {len(data)}")
        return ok(M_flat(rows, cols, data))
    else:
        return error(TypeError)
    if rows * cols > SMALL:
        return error()
    return ok(M_flat(rows, cols, [fill] * (rows * cols)))


def vector_constructor_expectation(args):
    if not args:
        return error(TypeError)
    if any(isinstance(a, bool) for a in args):
        return None
    n = size(args[0])
    if len(args) == 2:
        fill = number(args[1])
        if n is None or fill is None:
            return error()
        return error() if n > SMALL else ok(V([fill] * n))
    if n is not None:
        return error() if n > SMALL else ok(V([0.0] * n))
    if isinstance(args[0], (list, tuple)):
        # Ints go through NumPy's conversion: exact as float() within int64.
        if all(type(x) is float or -(2**63) <= x < 2**63 for x in args[0]):
            return ok(V([float(x) for x in args[0]]))
        return None
    if isinstance(args[0], bytes):
        return None
    return error()


@given(args=st.lists(st.one_of(hostile_ints, floats, junk), max_size=3))
def test_matrix_constructor(args):
    check_expected(lambda: tv.Matrix(*args), [], matrix_constructor_expectation(args))


@given(args=st.lists(st.one_of(hostile_ints, floats, junk), max_size=2))
def test_vector_constructor(args):
    check_expected(lambda: tv.Vector(*args), [], vector_constructor_expectation(args))


# --- methods -----------------------------------------------------------------------------------


def matrix_expectation(m, name, other):
    rows, (r, c) = rows_of(m), m.shape()
    flat = [x for row in rows for x in row]
    if name in MATRIX_BINARY:
        if not isinstance(other, tv.Matrix):
            return error(TypeError)
        r2, c2 = other.shape()
        b = rows_of(other)
        if name in ("__add__", "__sub__"):
            if (r2, c2) != (r, c):
                return error(ValueError, f"Shape mismatch: ({r},{c}) vs ({r2},{c2})")
            op = (lambda x, y: x + y) if name == "__add__" else (lambda x, y: x - y)
            return ok(
                M(
                    [
                        [op(x, y) for x, y in zip(p, q, strict=True)]
                        for p, q in zip(rows, b, strict=True)
                    ],
                    c,
                )
            )
        if r2 != c:
            return error(ValueError, f"matmul shape mismatch: ({r},{c}) @ ({r2},{c2})")
        return ok(M(core_model.matmul(rows, b, c2), c2))
    if name in MATRIX_SCALAR:
        s = number(other)
        if s is None:
            return error(TypeError)
        if name == "__truediv__":
            return ok(M([core_model.quotient(row, s) for row in rows], c))
        return ok(M([[s * x for x in row] for row in rows], c))
    if name in ("rows", "cols", "shape"):
        return ok({"rows": r, "cols": c, "shape": (r, c)}[name])
    if name == "__neg__":
        return ok(M([[-x for x in row] for row in rows], c))
    if name == "T":
        return ok(M([[rows[i][j] for i in range(r)] for j in range(c)], r))
    if name == "sum":
        return ok(F(core_model.total(flat)))
    if name == "norm_frobenius":
        return ok(F(math.sqrt(core_model.dot(flat, flat))))
    if name in ("max", "min"):
        if not flat:
            return error()  # which error is left open
        return ok(F(core_model.largest(flat) if name == "max" else core_model.smallest(flat)))
    if name == "numpy":
        return ok(("A", (r, c), "<f8", tuple(key(x) for x in flat)))
    # __repr__, __str__: the text of inf and NaN is the platform's.
    return ok(core_model.matrix_text(rows, c)) if finite(flat) else None


def vector_expectation(v, name, other):
    a = v.numpy().tolist()
    n = len(a)
    if name in VECTOR_BINARY:
        if not isinstance(other, tv.Vector):
            return error(TypeError)
        b = other.numpy().tolist()
        if name == "cross":
            if n != 3 or len(b) != 3:
                return error(ValueError, "3D cross product requires 3D vectors")
            return ok(
                V(
                    [
                        a[1] * b[2] - a[2] * b[1],
                        a[2] * b[0] - a[0] * b[2],
                        a[0] * b[1] - a[1] * b[0],
                    ]
                )
            )
        if len(b) != n:
            return error(ValueError, f"vector size mismatch: {n} vs {len(b)}")
        if name == "dot":
            return ok(F(core_model.dot(a, b)))
        return ok(V([x + y if name == "__add__" else x - y for x, y in zip(a, b, strict=True)]))
    if name in VECTOR_SCALAR:
        s = number(other)
        if s is None:
            return error(TypeError)
        if name == "__truediv__":
            if s == 0.0:
                return error(ValueError, "division by zero")
            return ok(V(core_model.quotient(a, s)))
        return ok(V([s * x for x in a]))
    if name in ("size", "__len__"):
        return ok(n)
    if name == "__neg__":
        return ok(V([-x for x in a]))
    norm = math.sqrt(core_model.dot(a, a))
    if name == "norm":
        return ok(F(norm))
    if name == "normalized":
        if norm < 1e-18:
            return error(RuntimeError, "Cannot normalize zero vector")
        return ok(V([(1.0 / norm) * x for x in a]))
    if name == "sum":
        return ok(F(core_model.total(a)))
    if name in ("mean", "max", "min"):
        if not a:
            return error(RuntimeError, f"Cannot take {name} of empty vector")
        if name == "mean":
            return ok(F(core_model.total(a) / float(n)))
        return ok(F(core_model.largest(a) if name == "max" else core_model.smallest(a)))
    if name == "as_column":
        return ok(M([[x] for x in a], 1))
    if name == "as_row":
        return ok(M([a], n))
    if name == "numpy":
        return ok(("A", (n,), "<f8", tuple(key(x) for x in a)))
    return ok(core_model.vector_text(a)) if finite(a) else None


def fitting_matrices(m, name):
    """Right operands of the shape the method accepts, drawn as often as any other."""
    r, c = m.shape()
    if name in ("__add__", "__sub__"):
        return matrices(st.just(r), st.just(c))
    return matrices(st.just(c), small_sizes)


@given(
    m=matrices(),
    name=st.sampled_from(MATRIX_BINARY + MATRIX_SCALAR + MATRIX_NULLARY),
    data=st.data(),
)
def test_matrix_methods(m, name, data):
    other = data.draw(
        st.one_of(fitting_matrices(m, name), matrices(), vectors(), floats, junk), label="other"
    )
    method = getattr(m, name)
    expected = matrix_expectation(m, name, other)
    if name in MATRIX_NULLARY:
        check_expected(method, [m], expected)
    else:
        check_expected(lambda: method(other), [m, other], expected)


@given(
    v=vectors(),
    name=st.sampled_from(VECTOR_BINARY + VECTOR_SCALAR + VECTOR_NULLARY),
    data=st.data(),
)
def test_vector_methods(v, name, data):
    same_length = vectors(st.just(len(v)))
    other = data.draw(
        st.one_of(same_length, vectors(), vectors(st.just(3)), matrices(), floats, junk),
        label="other",
    )
    method = getattr(v, name)
    expected = vector_expectation(v, name, other)
    if name in VECTOR_NULLARY:
        check_expected(method, [v], expected)
    else:
        check_expected(lambda: method(other), [v, other], expected)


# --- element access ----------------------------------------------------------------------------


def index_pair(index):
    """(i, j) for an index of two ints (any sequence of two converts), None
    for an index that fails the conversion, ... where that is left open."""
    if isinstance(index, bytes):
        return ...  # a sequence of two ints too
    if not isinstance(index, (tuple, list)) or len(index) != 2:
        return None
    i, j = size(index[0]), size(index[1])
    if i is ... or j is ...:
        return ...
    return None if i is None or j is None else (i, j)


def write_expectation(read, value):
    """What writing `value` at an index must do, given `read`, what reading
    there must do (None: anything goes): a value that converts to no float
    fails with TypeError first; otherwise the write fails as the read does,
    or succeeds with None."""
    if read is None:
        return None
    if number(value) is None:
        return error(TypeError)
    return read if read[0] == "error" else ok(None)


def matrix_read_expectation(m, index):
    pair = index_pair(index)
    if pair is ...:
        return None
    if pair is None:
        return error(TypeError)
    (i, j), (r, c) = pair, m.shape()
    if i < r and j < c:
        return ok(F(rows_of(m)[i][j]))
    return error(IndexError, f"Index ({i},{j}) out of range for {r}x{c}")


@given(m=matrices(), data=st.data(), value=st.one_of(floats, junk))
def test_matrix_items(m, data, value):
    r, c = m.shape()
    inside = st.tuples(st.integers(0, max(r - 1, 0)), st.integers(0, max(c - 1, 0)))
    index = data.draw(st.one_of(inside, st.tuples(hostile_ints, hostile_ints), junk), label="index")
    read = matrix_read_expectation(m, index)
    check_expected(lambda: m[index], [m], read)
    before = rows_of(m)
    write = write_expectation(read, value)
    check_expected(lambda: m.__setitem__(index, value), [m], write, mutates=True)
    if write is not None and write[0] == "ok":
        # The write is read back, and no other element changed.
        i, j = index
        before[i][j] = number(value)
        assert plain(m) == M(before, m.cols())


def vector_read_expectation(v, index):
    i = size(index)
    if i is ...:
        return None
    if i is None:
        return error(TypeError)
    if i < len(v):
        return ok(F(v.numpy().tolist()[i]))
    return error(IndexError, f"vector index {i}is out of range")


@given(v=vectors(), data=st.data(), value=st.one_of(floats, junk))
def test_vector_items(v, data, value):
    inside = st.integers(0, max(len(v) - 1, 0))
    index = data.draw(st.one_of(inside, hostile_ints, junk), label="index")
    read = vector_read_expectation(v, index)
    check_expected(lambda: v[index], [v], read)
    before = v.numpy().tolist()
    write = write_expectation(read, value)
    check_expected(lambda: v.__setitem__(index, value), [v], write, mutates=True)
    if write is not None and write[0] == "ok":
        # The write is read back, and no other element changed.
        before[index] = number(value)
        assert plain(v) == V(before)


@given(m=matrices(), i=st.one_of(st.integers(0, 5), hostile_ints, junk))
def test_matrix_row_col(m, i):
    k, rows = size(i), rows_of(m)
    r, c = m.shape()
    for name, count, line in [
        ("row", r, lambda: rows[k]),
        ("col", c, lambda: [row[k] for row in rows]),
    ]:
        if k is ...:
            expected = None
        elif k is None:
            expected = error(TypeError)
        elif k < count:
            expected = ok(("list", tuple(F(x) for x in line())))
        else:
            expected = error(IndexError, f"{name} index out of range")
        check_expected(lambda name=name: getattr(m, name)(i), [m], expected)


@given(a=st.one_of(matrices(), junk), data=st.data())
def test_matvec(a, data):
    fitting = vectors(st.just(a.cols())) if isinstance(a, tv.Matrix) else vectors()
    x = data.draw(st.one_of(fitting, vectors(), junk), label="x")
    if not isinstance(a, tv.Matrix) or not isinstance(x, tv.Vector):
        expected = error(TypeError)
    elif len(x) != a.cols():
        expected = error(ValueError, "mat-vec shape argument mismatch")
    else:
        expected = ok(V(core_model.matvec(rows_of(a), x.numpy().tolist())))
    check_expected(lambda: tv.matvec(a, x), [a, x], expected)


# --- apply -------------------------------------------------------------------------------------


class Raised(Exception):
    pass


def raising(x):
    raise Raised("raised by the callable")


# Element maps that misbehave in every way a caller could arrange, each with
# a plain-Python stand-in computing the same value (the two that call back
# into the library have theirs written out).
CALLABLES = {
    "double": (lambda x: x * 2.0, lambda x: x * 2.0),
    "text": (lambda x: "text", lambda x: "text"),
    "none": (lambda x: None, lambda x: None),
    "huge_int": (lambda x: 10**400, lambda x: 10**400),
    "calls_sum": (lambda x: tv.Matrix(1, 1).sum() + x, lambda x: 0.0 + x),
    "calls_norm": (lambda x: tv.Vector([x]).norm(), lambda x: math.sqrt(0.0 + x * x)),
    "raises": (raising, raising),
    "empty": (None, None),
    "abs": (abs, abs),
    "int": (int, int),
}


def apply_expectation(values, model):
    """Calls the stand-in on every element in storage order, as apply does:
    the first exception it raises is apply's; a result that is no number
    (or no float-sized one) is a RuntimeError; None fails at the first call."""
    out = []
    for x in values:
        if model is None:
            return error(RuntimeError)
        try:
            y = model(x)
        except Exception as e:
            return error(type(e))
        if not isinstance(y, (int, float)):
            return error(RuntimeError)
        try:
            out.append(float(y))
        except OverflowError:
            return error(RuntimeError)
    return ok(out)


@given(container=st.one_of(matrices(), vectors()), name=st.sampled_from(list(CALLABLES)))
def test_apply_with_hostile_callables(container, name):
    f, model = CALLABLES[name]
    is_matrix = isinstance(container, tv.Matrix)
    rows = rows_of(container) if is_matrix else [container.numpy().tolist()]
    expected = apply_expectation([x for row in rows for x in row], model)
    if expected[0] == "ok":
        values = expected[1]
        expected = ok(M_flat(*container.shape(), values) if is_matrix else V(values))
    try:
        result = ("ok", plain(container.apply(f)))
    except (Raised, *LIBRARY_ERRORS) as e:
        result = ("error", type(e), None)
    if expected[0] == "ok":
        assert result == expected
    else:
        assert result[:2] == expected[:2]
    assert plain(container) == (M(rows, container.cols()) if is_matrix else V(rows[0]))


# --- arrays ------------------------------------------------------------------------------------


@given(
    shape=st.tuples(st.integers(0, 4), st.integers(0, 4)),
    step=st.tuples(st.sampled_from([1, 2, -1, -2]), st.sampled_from([1, 2, -1, -2])),
    dtype=st.sampled_from([np.float64, np.float32, np.int64, np.bool_, np.complex128, object]),
    broadcast=st.booleans(),
)
def test_arrays_of_any_layout_and_dtype(shape, step, dtype, broadcast):
    base = np.arange(shape[0] * shape[1] * 4, dtype=np.float64).reshape(shape[0] * 2, shape[1] * 2)
    view = base[:: step[0], :: step[1]]
    if broadcast and shape[1]:
        view = np.broadcast_to(view[:1], view.shape)
    array = view.astype(dtype)
    real = dtype in (np.float64, np.float32, np.int64, np.bool_)
    for make, dims in ((tv.Matrix, 2), (tv.Vector, 1)):
        for arg in (array, array.reshape(-1)):
            outcome = check_call(lambda make=make, arg=arg: make(arg))
            if arg.ndim != dims:
                # An empty 2-D array of another dtype is also an empty
                # sequence, which Vector's list overload takes first.
                if not (make is tv.Vector and len(arg) == 0 and arg.dtype != np.float64):
                    assert outcome[0] == "error", (make, arg.shape)
            elif real:
                assert outcome[0] == "ok"
                np.testing.assert_array_equal(make(arg).numpy(), arg.astype(np.float64))
