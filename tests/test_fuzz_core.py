"""Property-based fuzzing of Matrix, Vector and matvec (see tests/fuzzing.py)."""

import numpy as np
from hypothesis import given
from hypothesis import strategies as st

import _Tavlex as tv
from fuzzing import check_call, floats, hostile_ints, junk, matrices, vectors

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


@given(args=st.lists(st.one_of(hostile_ints, floats, junk), max_size=3))
def test_matrix_constructor(args):
    check_call(lambda: tv.Matrix(*args))


@given(args=st.lists(st.one_of(hostile_ints, floats, junk), max_size=2))
def test_vector_constructor(args):
    check_call(lambda: tv.Vector(*args))


@given(
    m=matrices(),
    name=st.sampled_from(MATRIX_BINARY + MATRIX_SCALAR + MATRIX_NULLARY),
    other=st.one_of(matrices(), vectors(), floats, junk),
)
def test_matrix_methods(m, name, other):
    method = getattr(m, name)
    if name in MATRIX_NULLARY:
        check_call(method, [m])
    else:
        check_call(lambda: method(other), [m, other])


@given(
    v=vectors(),
    name=st.sampled_from(VECTOR_BINARY + VECTOR_SCALAR + VECTOR_NULLARY),
    other=st.one_of(vectors(), vectors(st.just(3)), matrices(), floats, junk),
)
def test_vector_methods(v, name, other):
    method = getattr(v, name)
    if name in VECTOR_NULLARY:
        check_call(method, [v])
    else:
        check_call(lambda: method(other), [v, other])


@given(
    m=matrices(),
    index=st.one_of(st.tuples(hostile_ints, hostile_ints), junk),
    value=st.one_of(floats, junk),
)
def test_matrix_items(m, index, value):
    check_call(lambda: m[index], [m])
    result = check_call(lambda: m.__setitem__(index, value), [m], mutates=True)
    if result[0] == "ok":
        assert m[index] == value or value != value


@given(v=vectors(), index=st.one_of(hostile_ints, junk), value=st.one_of(floats, junk))
def test_vector_items(v, index, value):
    check_call(lambda: v[index], [v])
    check_call(lambda: v.__setitem__(index, value), [v], mutates=True)


@given(m=matrices(), i=st.one_of(hostile_ints, junk))
def test_matrix_row_col(m, i):
    check_call(lambda: m.row(i), [m])
    check_call(lambda: m.col(i), [m])


@given(a=st.one_of(matrices(), junk), x=st.one_of(vectors(), junk))
def test_matvec(a, x):
    check_call(lambda: tv.matvec(a, x), [a, x])


class Raised(Exception):
    pass


def callables():
    """Element maps that misbehave in every way a caller could arrange."""

    def raising(x):
        raise Raised("raised by the callable")

    return st.sampled_from(
        [
            lambda x: x * 2.0,
            lambda x: "text",
            lambda x: None,
            lambda x: 10**400,
            lambda x: tv.Matrix(1, 1).sum() + x,  # calls back into the library
            lambda x: tv.Vector([x]).norm(),
            raising,
            None,
            abs,
            int,
        ]
    )


@given(container=st.one_of(matrices(), vectors()), f=callables())
def test_apply_with_hostile_callables(container, f):
    before = container.numpy().tobytes()
    try:
        container.apply(f)
    except Raised, RuntimeError, TypeError, ValueError, OverflowError:
        pass
    assert container.numpy().tobytes() == before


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
    try:
        array = view.astype(dtype)
    except TypeError, ValueError:
        return
    for make in (tv.Matrix, tv.Vector):
        for arg in (array, array.ravel() if array.size else array.reshape(-1)):
            outcome = check_call(lambda: make(arg))
            if outcome[0] == "ok" and dtype is np.float64:
                np.testing.assert_array_equal(make(arg).numpy(), arg)
