import math

import numpy as np
import pytest

import _Tavlex as tv
from helpers import MATRIX_LAYOUTS, VECTOR_LAYOUTS


def flat(m):
    rows, cols = m.shape()
    return [m[i, j] for i in range(rows) for j in range(cols)]


@pytest.mark.parametrize("layout", list(MATRIX_LAYOUTS))
def test_matrix_from_any_layout(layout):
    array = MATRIX_LAYOUTS[layout](np.arange(42.0).reshape(6, 7))
    m = tv.Matrix(array)
    assert m.shape() == array.shape
    np.testing.assert_array_equal(m.numpy(), array)


@pytest.mark.parametrize("dtype", [np.int32, np.float32, np.int64, np.bool_])
def test_other_dtypes_are_converted(dtype):
    array = np.arange(6).reshape(2, 3)[:, ::-1].astype(dtype)
    np.testing.assert_array_equal(tv.Matrix(array).numpy(), array.astype(np.float64))
    np.testing.assert_array_equal(tv.Vector(array[1]).numpy(), array[1].astype(np.float64))


def test_matrix_from_views_examples():
    assert tv.Matrix(np.arange(6.0).reshape(3, 2).T)[0, 1] == 2.0
    assert tv.Matrix(np.arange(4.0).reshape(2, 2)[::-1]).row(0) == [2.0, 3.0]
    assert tv.Matrix(np.arange(6.0).reshape(2, 3))[1, 0] == 3.0
    assert tv.Matrix([[1, 2], [3, 4]]).row(1) == [3.0, 4.0]


@pytest.mark.parametrize("layout", list(VECTOR_LAYOUTS))
def test_vector_from_any_layout(layout):
    array = VECTOR_LAYOUTS[layout](np.arange(8.0))
    v = tv.Vector(array)
    assert list(v) == [float(x) for x in array]
    np.testing.assert_array_equal(v.numpy(), array.astype(np.float64))


@pytest.mark.parametrize(
    "make, arg, message",
    [
        (tv.Matrix, np.zeros(3), "2d array expected"),
        (tv.Matrix, np.zeros((1, 1, 1)), "2d array expected"),
        (tv.Matrix, 5, "2d array expected"),
        (tv.Matrix, [1, 2, 3], "2d array expected"),
        (tv.Vector, np.zeros((2, 2)), "expected 1d array"),
        (tv.Vector, 2.5, "expected 1d array"),
    ],
    ids=["matrix-1d", "matrix-3d", "matrix-scalar", "matrix-list", "vector-2d", "vector-scalar"],
)
def test_wrong_dimensions(make, arg, message):
    with pytest.raises(ValueError) as info:
        make(arg)
    assert str(info.value) == message


@pytest.mark.parametrize("make", [tv.Matrix, tv.Vector])
@pytest.mark.parametrize("arg", ["abc", object(), [[1, "x"]]], ids=["str", "object", "ragged"])
def test_unconvertible_input_raises_type_error(make, arg):
    with pytest.raises(TypeError):
        make(arg)


def test_copies_in_both_directions():
    a = np.arange(4.0).reshape(2, 2)
    m = tv.Matrix(a)
    a[0, 0] = 99.0
    assert m[0, 0] == 0.0
    out = m.numpy()
    out[1, 1] = -1.0
    assert m[1, 1] == 3.0 and m.numpy()[1, 1] == 3.0
    v = tv.Vector(np.arange(3.0))
    vo = v.numpy()
    vo[0] = 7.0
    assert v[0] == 0.0


@pytest.mark.parametrize(
    "obj, shape",
    [
        (tv.Matrix(2, 2, [1, 2, 3, 4]), (2, 2)),
        (tv.Matrix(0, 3), (0, 3)),
        (tv.Matrix(3, 0), (3, 0)),
        (tv.Vector(3), (3,)),
        (tv.Vector(0), (0,)),
    ],
    ids=["2x2", "0x3", "3x0", "vector", "empty-vector"],
)
def test_returned_arrays_are_new_writeable_c_contiguous(obj, shape):
    arr = obj.numpy()
    assert isinstance(arr, np.ndarray) and arr.dtype == np.float64 and arr.shape == shape
    assert arr.flags.c_contiguous and arr.flags.writeable and arr.flags.owndata
    if len(shape) == 2 and arr.size:  # NumPy normalises the strides of empty arrays
        assert arr.strides == (shape[1] * 8, 8)
    assert tv.Matrix(2, 2, [1, 2, 3, 4]).numpy().tolist() == [[1.0, 2.0], [3.0, 4.0]]


def test_read_only_arrays_and_non_finite_values():
    a = np.array([[math.nan, math.inf], [-math.inf, -0.0]])
    a.flags.writeable = False
    m = tv.Matrix(a)
    got = m.numpy()
    assert math.isnan(got[0, 0]) and got[0, 1] == math.inf and got[1, 0] == -math.inf
    assert math.copysign(1.0, got[1, 1]) == -1.0
    b = np.array([math.nan, 1.0])
    b.flags.writeable = False
    assert math.isnan(tv.Vector(b)[0])


def test_overload_choice_for_lists():
    # Float lists take the sequence overload; integer lists go through NumPy;
    # both give the same elements.
    assert list(tv.Vector([1.0, 2.0])) == list(tv.Vector([1, 2])) == [1.0, 2.0]


def test_float64_input_is_read_without_conversion_copy():
    # A big non-contiguous float64 view: if it were first made contiguous by
    # NumPy the peak memory would double; we only check values here and leave
    # the memory profile to the benchmark.
    base = np.arange(2000.0 * 3).reshape(2000, 3)
    view = base[::-1, ::2]
    np.testing.assert_array_equal(tv.Matrix(view).numpy(), view)
