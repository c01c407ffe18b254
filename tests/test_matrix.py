import numpy as np
import pytest

import _Tavlex as tv
from helpers import run_check_program


def elements(m):
    rows, cols = m.shape()
    return [[m[i, j] for j in range(cols)] for i in range(rows)]


@pytest.mark.parametrize(
    "args, expected",
    [
        ((2, 3), [[0.0] * 3] * 2),
        ((2, 3, 1.5), [[1.5] * 3] * 2),
        ((2, 2, 7), [[7.0, 7.0], [7.0, 7.0]]),
        ((2, 2, [1, 2, 3, 4]), [[1.0, 2.0], [3.0, 4.0]]),
        ((1, 3, (0.5, -1, 2)), [[0.5, -1.0, 2.0]]),
        ((0, 0), []),
        ((0, 4), []),
        ((3, 0), [[], [], []]),
    ],
    ids=["zeros", "fill", "int-fill", "flat-data", "tuple-data", "0x0", "0x4", "3x0"],
)
def test_construction(args, expected):
    m = tv.Matrix(*args)
    assert m.shape() == (args[0], args[1]) == (m.rows(), m.cols())
    assert elements(m) == expected
    assert all(type(x) is float for row in elements(m) for x in row)


@pytest.mark.parametrize("fill", [0.0, -0.0], ids=["plus-zero", "minus-zero"])
@pytest.mark.parametrize("make", [lambda f: tv.Matrix(300, 301, f), lambda f: tv.Vector(5000, f)])
def test_zero_fill_keeps_the_sign_of_zero(make, fill):
    # +0.0 takes a clearing fast path; -0.0 must not.
    values = make(fill).numpy().ravel()
    assert np.array_equal(np.signbit(values), np.full(values.shape, np.signbit(fill)))
    assert not values.any()


def test_static_constructors():
    assert elements(tv.Matrix.zeros(2, 1)) == [[0.0], [0.0]]
    assert elements(tv.Matrix.ones(1, 2)) == [[1.0, 1.0]]
    assert elements(tv.Matrix.eye(3)) == [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    assert tv.Matrix.eye(0).shape() == (0, 0)


@pytest.mark.parametrize(
    "args, exc, message",
    [
        ((2, 3, [1, 2, 3, 4, 5]), ValueError, "data size mismatch expected : 6 got 5"),
        ((0, 0, [1.0]), ValueError, "data size mismatch expected : 0 got 1"),
        ((2,), ValueError, "2d array expected"),
        (
            (2**32, 2**32),
            ValueError,
            "matrix size 4294967296x4294967296 overflows the element count",
        ),
        (
            (2**32, 2**32, []),
            ValueError,
            "matrix size 4294967296x4294967296 overflows the element count",
        ),
        ((2**31, 2**31), ValueError, "vector too long"),
        ((1, 2**62, []), ValueError, f"data size mismatch expected : {2**62} got 0"),
        ((2**31, 2**31, [1.0]), ValueError, f"data size mismatch expected : {2**62} got 1"),
        ((-1, 2), TypeError, None),
        ((1.5, 2), TypeError, None),
        (("abc",), TypeError, None),
    ],
    ids=[
        "short-data",
        "data-for-empty",
        "one-int",
        "overflow",
        "overflow-with-data",
        "too-long",
        "data-beyond-storage",
        "data-beyond-storage-square",
        "negative",
        "float-size",
        "string",
    ],
)
def test_construction_errors(args, exc, message):
    with pytest.raises(exc) as info:
        tv.Matrix(*args)
    if message is not None:
        assert str(info.value) == message


@pytest.mark.real_allocator
def test_huge_allocation_raises_memory_error():
    # Representable, but far beyond the machine's memory: allocation fails cleanly.
    with pytest.raises(MemoryError):
        tv.Matrix(2**28, 2**28)


def test_element_read_and_write():
    m = tv.Matrix(2, 3)
    m[1, 2] = 4
    m[0, 0] = -2.5
    assert m[1, 2] == 4.0 and type(m[1, 2]) is float
    assert elements(m) == [[-2.5, 0.0, 0.0], [0.0, 0.0, 4.0]]


@pytest.mark.parametrize(
    "index, message",
    [
        ((2, 0), "Index (2,0) out of range for 2x3"),
        ((0, 3), "Index (0,3) out of range for 2x3"),
        ((2**64 - 1, 0), "Index (18446744073709551615,0) out of range for 2x3"),
    ],
    ids=["row", "col", "max-size_t"],
)
def test_index_out_of_range(index, message):
    m = tv.Matrix(2, 3, 1.0)
    with pytest.raises(IndexError) as info:
        m[index]
    assert str(info.value) == message
    with pytest.raises(IndexError) as info:
        m[index] = 9.0
    assert str(info.value) == message
    assert elements(m) == [[1.0] * 3] * 2


@pytest.mark.parametrize(
    "index",
    [(-1, 0), 0, (slice(0, 1), 0), (0.0, 0), (0, 0, 0), (2**64, 0)],
    ids=["negative", "single-int", "slice", "float", "three", "beyond-size_t"],
)
def test_bad_index_shape_raises_type_error(index):
    m = tv.Matrix(2, 3)
    with pytest.raises(TypeError):
        m[index]
    with pytest.raises(TypeError):
        m[index] = 1.0


def test_moved_from_matrix_and_vector_are_empty_in_cpp():
    # Only C++ callers can move a container (tests/cpp/public_contracts.cpp):
    # the source must end 0 x 0 / length 0, so that a later access throws
    # the index error instead of reading storage the move took away.
    assert "moves: all hold" in run_check_program("public_contracts", "moves")


def test_row_and_col_are_copies():
    m = tv.Matrix(2, 2, [1, 2, 3, 4])
    assert m.row(1) == [3.0, 4.0]
    assert m.col(0) == [1.0, 3.0]
    m.row(0)[0] = 99.0
    assert m[0, 0] == 1.0
    assert tv.Matrix(1, 0).row(0) == []
    assert tv.Matrix(0, 1).col(0) == []


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda m: m.row(2), "row index out of range"),
        (lambda m: m.col(2), "col index out of range"),
    ],
    ids=["row", "col"],
)
def test_row_col_out_of_range(call, message):
    with pytest.raises(IndexError, match=f"^{message}$"):
        call(tv.Matrix(2, 2))


@pytest.mark.parametrize(
    "m, text",
    [
        (tv.Matrix.eye(2), "Matrix(2x2):\n  [   1.0000,    0.0000]\n  [   0.0000,    1.0000]\n"),
        (tv.Matrix(1, 2, [-2.5, 123456.0]), "Matrix(1x2):\n  [  -2.5000, 123456.0000]\n"),
        (tv.Matrix(0, 0), "Matrix(0x0):\n"),
        (tv.Matrix(0, 4), "Matrix(0x4):\n"),
        (tv.Matrix(3, 0), "Matrix(3x0):\n  []\n  []\n  []\n"),
        (-tv.Matrix(1, 1), "Matrix(1x1):\n  [  -0.0000]\n"),
        (tv.Matrix(1, 1, [1e20]), "Matrix(1x1):\n  [100000000000000000000.0000]\n"),
    ],
    ids=["eye", "wide-number", "0x0", "0x4", "3x0", "negative-zero", "no-exponent"],
)
def test_text_form(m, text):
    assert repr(m) == text
    assert str(m) == text
