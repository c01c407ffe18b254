"""Tavlex: C++ numerical computing library with python bindings

Dense double-precision `Matrix` and `Vector` types, the matrix-vector product
`matvec`, and three submodules: `linalg` (LU, solve, determinant, inverse,
Gauss-Jordan, least squares, norms), `ode` (Euler, RK4, adaptive
Dormand-Prince RK45) and `optim` (numerical gradient, gradient descent, Adam,
Newton, BFGS).

Every result is defined bit for bit by a fixed order of floating-point
operations: running sums start at 0.0 and add in index order, a multiply
followed by an add is two rounded operations (never fused), and dividing by a
scalar multiplies by its reciprocal computed once (each element is divided
instead where that reciprocal would overflow or be subnormal). The same
inputs give the same bits on every machine.

Library failures arrive as standard Python exceptions with fixed English
messages: ``ValueError`` for shape, size and argument errors, ``IndexError``
for indices out of range, ``RuntimeError`` for numerical failures (empty
reductions, singular matrices, zero vectors). An argument of the wrong type,
a negative index or size, or a float where an index is expected raises
``TypeError``: operator methods never return ``NotImplemented``.

All calls run on the calling thread with the interpreter lock held; a Python
callable passed to a routine is called back synchronously, and an exception
it raises propagates unchanged.
"""

from collections.abc import Callable, Iterable, Iterator
from typing import overload

import numpy
from numpy.typing import ArrayLike, NDArray

from . import linalg as linalg
from . import ode as ode
from . import optim as optim

class Matrix:
    """Dense row-major matrix of double-precision numbers.

    A value type: it owns its elements, never shares memory with another
    object (a NumPy array included), and every operation except element
    assignment returns a new matrix. Either dimension may be 0.

    Operators: ``+``, ``-`` (two matrices of one shape), ``*`` and ``/`` by a
    number (either side for ``*``), unary ``-`` and ``@`` (matrix product).
    ``m[i, j]`` reads and ``m[i, j] = v`` writes one element. ``rows``,
    ``cols``, ``shape`` and ``T`` are methods, not properties. There are no
    in-place operators, comparisons or hashing beyond identity.
    """

    @overload
    def __init__(self, rows: int, cols: int, fill: float = 0.0) -> None:
        """A `rows` x `cols` matrix with every element equal to `fill`.

        Parameters
        ----------
        rows, cols : int
            The shape; non-negative (a negative size raises ``TypeError``).
        fill : float, default 0.0
            The value of every element.

        Raises
        ------
        ValueError
            "matrix size <rows>x<cols> overflows the element count" when
            rows x cols does not fit in 64 bits, or "vector too long" when
            it exceeds the largest possible storage.
        MemoryError
            When the storage cannot be allocated.
        """

    @overload
    def __init__(self, rows: int, cols: int, data: Iterable[float]) -> None:
        """construct from flat data list

        A `rows` x `cols` matrix whose elements are taken from `data` row by
        row: element (i, j) is ``data[i * cols + j]``.

        Parameters
        ----------
        rows, cols : int
            The shape; non-negative.
        data : iterable of float
            Exactly rows x cols numbers in row-major order (a list, tuple or
            other sequence; also a set, generator or other iterable of
            numbers, but never ``str`` or ``bytes``).

        Raises
        ------
        ValueError
            "data size mismatch expected : <rows x cols> got <len(data)>"
            when the length of `data` differs from rows x cols (for example
            ``Matrix(2, 3, [1, 2, 3, 4, 5])`` gives
            "data size mismatch expected : 6 got 5").
        """

    @overload
    def __init__(self, array: ArrayLike, /) -> None:
        """Construct from 2D numpy array

        Copies a two-dimensional array (any layout, any strides; lists of
        lists and arrays of other dtypes are first converted to ``float64``
        by NumPy, casting where needed). The matrix never shares memory with
        the array.

        Parameters
        ----------
        array : array_like
            A two-dimensional array or nested sequence of numbers.

        Raises
        ------
        ValueError
            "2d array expected" when the array is not two-dimensional
            (``Matrix(5)`` and ``Matrix([1, 2, 3])`` raise it too).
        TypeError
            When NumPy cannot convert the argument to ``float64``.
        """

    @staticmethod
    def zeros(rows: int, cols: int, /) -> Matrix:
        """A `rows` x `cols` matrix of zeros.

        Parameters
        ----------
        rows, cols : int
            The shape (positional only).

        Returns
        -------
        Matrix
            A new matrix, every element 0.0.
        """

    @staticmethod
    def ones(rows: int, cols: int, /) -> Matrix:
        """A `rows` x `cols` matrix of ones.

        Parameters
        ----------
        rows, cols : int
            The shape (positional only).

        Returns
        -------
        Matrix
            A new matrix, every element 1.0.
        """

    @staticmethod
    def eye(n: int, /) -> Matrix:
        """The `n` x `n` identity matrix.

        Parameters
        ----------
        n : int
            The size (positional only); 0 gives a 0 x 0 matrix.

        Returns
        -------
        Matrix
            A new matrix with 1.0 on the main diagonal and 0.0 elsewhere.
        """

    def rows(self) -> int:
        """The number of rows (a method: call ``m.rows()``)."""

    def cols(self) -> int:
        """The number of columns (a method: call ``m.cols()``)."""

    def shape(self) -> tuple[int, int]:
        """The shape ``(rows, cols)`` (a method: call ``m.shape()``)."""

    def __getitem__(self, index: tuple[int, int], /) -> float:
        """Element (i, j), as ``m[i, j]``.

        Parameters
        ----------
        index : tuple of two int
            Zero-based row and column. There is no wrap-around: a negative
            index, a single integer, a slice or a float raises ``TypeError``.

        Returns
        -------
        float
            A copy of the element.

        Raises
        ------
        IndexError
            "Index (<i>,<j>) out of range for <rows>x<cols>" when i >= rows
            or j >= cols, for example "Index (2,0) out of range for 2x3".
        """

    def __setitem__(self, index: tuple[int, int], value: float, /) -> None:
        """Store `value` at element (i, j), as ``m[i, j] = value``.

        The only in-place change a matrix undergoes. The index is checked
        before the write, so a failed assignment changes nothing.

        Raises
        ------
        IndexError
            "Index (<i>,<j>) out of range for <rows>x<cols>".
        """

    def __add__(self, other: Matrix, /) -> Matrix:
        """Element-wise sum ``self + other``.

        Raises
        ------
        ValueError
            "Shape mismatch: (<rows>,<cols>) vs (<other rows>,<other cols>)"
            when the shapes differ, for example
            "Shape mismatch: (2,3) vs (3,2)".
        TypeError
            When `other` is not a `Matrix` (``m + 1.0`` included).
        """

    def __sub__(self, other: Matrix, /) -> Matrix:
        """Element-wise difference ``self - other``.

        Raises
        ------
        ValueError
            "Shape mismatch: (<rows>,<cols>) vs (<other rows>,<other cols>)"
            when the shapes differ, `self` written first.
        TypeError
            When `other` is not a `Matrix`.
        """

    def __mul__(self, scalar: float, /) -> Matrix:
        """Every element multiplied by `scalar` (``m * s``).

        Raises
        ------
        TypeError
            When `scalar` is not a number (``m * m`` included: the matrix
            product is ``@``).
        """

    def __rmul__(self, scalar: float, /) -> Matrix:
        """Every element multiplied by `scalar` (``s * m``, equal to ``m * s``)."""

    def __truediv__(self, scalar: float, /) -> Matrix:
        """Every element multiplied by the reciprocal of `scalar` (``m / s``).

        The reciprocal ``1.0 / scalar`` is computed once, so a result may
        differ in the last bit from dividing each element by `scalar`
        (``Matrix(1, 1, [3.0]) / 10.0`` holds 3.0 times the double nearest
        0.1). Where that reciprocal is not a normal double for a finite,
        non-zero `scalar` (infinite for ``|scalar|`` below about 5.6e-309,
        subnormal above 2**1022), each element is divided by `scalar`
        instead: ``Matrix(1, 2, [1e-300, 0.0]) / 1e-310`` holds about 1e10
        and 0.0, not inf and NaN. Division by zero is not an error: the
        elements become infinities, or NaN where the element is 0.
        """

    def __neg__(self) -> Matrix:
        """Every element with its sign bit flipped (0.0 becomes -0.0)."""

    def matmul(self, other: Matrix, /) -> Matrix:
        """The matrix product ``self @ other``.

        Each element C(i, k) is accumulated from 0.0 over j in increasing
        order as ``A(i, j) * B(j, k) + C(i, k)``, a rounded multiply then a
        rounded add (never fused).

        Parameters
        ----------
        other : Matrix
            The right operand; its row count must equal ``self.cols()``.

        Returns
        -------
        Matrix
            A new ``self.rows()`` x ``other.cols()`` matrix.

        Raises
        ------
        ValueError
            "matmul shape mismatch: (<rows>,<cols>) @ (<other rows>,<other cols>)"
            when ``self.cols() != other.rows()``, for example
            "matmul shape mismatch: (2,3) @ (2,3)".

        Notes
        -----
        Cost: O(n m p) for an n x m times m x p product.
        """

    def __matmul__(self, other: Matrix, /) -> Matrix:
        """The matrix product ``self @ other``; the same as `matmul`.

        There is no ``@`` between a `Matrix` and a `Vector` (``TypeError``):
        use `matvec`.

        Raises
        ------
        ValueError
            "matmul shape mismatch: (<rows>,<cols>) @ (<other rows>,<other cols>)".
        """

    def T(self) -> Matrix:
        """The transpose, a new cols x rows matrix (a method: call ``m.T()``)."""

    def apply(self, f: Callable[[float], float], /) -> Matrix:
        """A new matrix of the same shape with `f` applied to every element.

        `f` is called exactly once per element, in row-major order, and
        never for a matrix without elements.

        Parameters
        ----------
        f : callable float -> float
            The element map; it must return a number.

        Raises
        ------
        RuntimeError
            When `f` returns something that is not a number (the message
            begins "Unable to cast Python instance of type "), or when `f`
            is ``None`` and there is an element to map.
        Exception
            Whatever `f` raises propagates unchanged; no result is returned.
        """

    def sum(self) -> float:
        """The sum of all elements, from 0.0 in row-major order (0.0 when empty)."""

    def norm_frobenius(self) -> float:
        """The Frobenius norm: the square root of the sum of squares.

        The squares are summed from 0.0 in row-major order; 0.0 for a matrix
        without elements.
        """

    def max(self) -> float:
        """The largest element.

        Raises
        ------
        RuntimeError
            "Cannot take max of empty matrix" when the matrix has no
            elements.
        """

    def min(self) -> float:
        """The smallest element.

        Raises
        ------
        RuntimeError
            "Cannot take min of empty matrix" when the matrix has no
            elements.
        """

    def row(self, i: int, /) -> list[float]:
        """A copy of row `i` as a new list of `cols` floats.

        Raises
        ------
        IndexError
            "row index out of range" when ``i >= rows``.
        """

    def col(self, j: int, /) -> list[float]:
        """A copy of column `j` as a new list of `rows` floats.

        Raises
        ------
        IndexError
            "col index out of range" when ``j >= cols``.
        """

    def numpy(self) -> NDArray[numpy.float64]:
        """Return as numpy array

        Returns
        -------
        numpy.ndarray
            A new C-contiguous, writeable ``float64`` array of shape
            ``(rows, cols)`` that owns its data: changing it does not change
            the matrix.
        """

    def __repr__(self) -> str:
        """The text form: ``Matrix(<rows>x<cols>):`` and one line per row.

        Each row is written as two spaces and ``[``, the elements in fixed
        notation with four decimals, right-aligned in nine characters and
        separated by ``, ``, then ``]``; every line ends with a newline.
        """

    def __str__(self) -> str:
        """The same text as ``repr``."""

class Vector:
    """Dense vector of double-precision numbers.

    A value type: every operation returns a new vector (or a number, or a
    `Matrix`); element assignment is the only in-place change. Length 0 is
    valid.

    Operators: ``+``, ``-`` (two vectors of one length), ``*`` and ``/`` by a
    number (either side for ``*``), unary ``-``; ``len(v)``, ``v[i]``,
    ``v[i] = x``, and iteration (``list(v)``, ``for x in v``) through
    indexing. There is no element-wise product of two vectors and no ``@``.
    """

    @overload
    def __init__(self, n: int, fill: float = 0.0) -> None:
        """A vector of `n` elements, each equal to `fill`.

        Parameters
        ----------
        n : int
            The length; non-negative (a negative length raises ``TypeError``).
        fill : float, default 0.0
            The value of every element.

        Raises
        ------
        ValueError
            "vector too long" when `n` exceeds the largest possible storage.
        MemoryError
            When the storage cannot be allocated.
        """

    @overload
    def __init__(self, array: ArrayLike, /) -> None:
        """Construct from 1D numpy array

        Copies a one-dimensional array (any strides, reversed views
        included; lists of ints and arrays of other dtypes are first
        converted to ``float64`` by NumPy). The vector never shares memory
        with the array.

        Raises
        ------
        ValueError
            "expected 1d array" when the array is not one-dimensional
            (``Vector(2.5)`` raises it too).
        TypeError
            When no constructor accepts the argument.
        """

    @overload
    def __init__(self, data: Iterable[float], /) -> None:
        """A vector holding the numbers of `data` in order.

        A list of floats is taken directly; other iterables of numbers
        (tuples, sets, generators) are read element by element.
        """

    def size(self) -> int:
        """The length."""

    def __len__(self) -> int:
        """The length."""

    def __getitem__(self, index: int, /) -> float:
        """Element `index`, as ``v[index]``.

        Parameters
        ----------
        index : int
            Zero-based; no wrap-around, so a negative index raises
            ``TypeError``, as does a float or a slice.

        Raises
        ------
        IndexError
            "vector index <index>is out of range" (no space before "is")
            when ``index >= len(v)``, for example
            "vector index 3is out of range". This is also what ends
            iteration over the vector.
        """

    def __iter__(self) -> Iterator[float]:
        """The elements in index order, as ``for x in v`` or ``list(v)``.

        The class registers no ``__iter__`` of its own: Python iterates by
        indexing from 0 until ``IndexError``. It is declared here so that type
        checkers that only know ``__iter__`` accept the iteration.
        """

    def __setitem__(self, index: int, value: float, /) -> None:
        """Store `value` at element `index`, as ``v[index] = value``.

        Raises
        ------
        IndexError
            "vector index <index>is out of range" when ``index >= len(v)``.
        """

    def __add__(self, other: Vector, /) -> Vector:
        """Element-wise sum ``self + other``.

        Raises
        ------
        ValueError
            "vector size mismatch: <len(self)> vs <len(other)>", for
            example "vector size mismatch: 2 vs 3".
        TypeError
            When `other` is not a `Vector` (``v + 1.0`` included).
        """

    def __sub__(self, other: Vector, /) -> Vector:
        """Element-wise difference ``self - other``.

        Raises
        ------
        ValueError
            "vector size mismatch: <len(self)> vs <len(other)>".
        TypeError
            When `other` is not a `Vector`.
        """

    def __mul__(self, scalar: float, /) -> Vector:
        """Every element multiplied by `scalar` (``v * s``).

        Raises
        ------
        TypeError
            When `scalar` is not a number (``v * v`` included).
        """

    def __rmul__(self, scalar: float, /) -> Vector:
        """Every element multiplied by `scalar` (``s * v``, equal to ``v * s``)."""

    def __truediv__(self, scalar: float, /) -> Vector:
        """Every element multiplied by the reciprocal of `scalar` (``v / s``).

        The reciprocal ``1.0 / scalar`` is computed once, so ``[3, 7] / 10``
        holds 3 and 7 times the double nearest 0.1, one unit in the last
        place above the doubles nearest 0.3 and 0.7. Where that reciprocal
        is not a normal double (infinite for ``|scalar|`` below about
        5.6e-309, subnormal above 2**1022), each element is divided by
        `scalar` instead: ``Vector([1e-300, 0.0, 1.0]) / 1e-310`` holds
        about 1e10, 0.0 and inf. Dividing by NaN gives NaN everywhere.

        Raises
        ------
        ValueError
            "division by zero" when `scalar` is 0.0 or -0.0.
        """

    def __neg__(self) -> Vector:
        """Every element with its sign flipped (0.0 becomes -0.0)."""

    def dot(self, other: Vector, /) -> float:
        """The scalar product, summed from 0.0 in index order (0.0 when empty).

        Raises
        ------
        ValueError
            "vector size mismatch: <len(self)> vs <len(other)>".
        """

    def norm(self) -> float:
        """The Euclidean length: the square root of ``self.dot(self)``."""

    def normalized(self) -> Vector:
        """The vector divided by its norm, as ``self / self.norm()`` divides.

        Raises
        ------
        RuntimeError
            "Cannot normalize zero vector" when the norm is below 1e-18
            (an absolute threshold; the empty vector included). A NaN norm
            passes.
        """

    def cross(self, other: Vector, /) -> Vector:
        """The three-dimensional cross product ``self x other``.

        Raises
        ------
        ValueError
            "3D cross product requires 3D vectors" when either vector does
            not have length 3.
        """

    def sum(self) -> float:
        """The sum of the elements, from 0.0 in index order (0.0 when empty)."""

    def mean(self) -> float:
        """The sum of the elements divided by the length.

        Raises
        ------
        RuntimeError
            "Cannot take mean of empty vector".
        """

    def max(self) -> float:
        """The largest element.

        Raises
        ------
        RuntimeError
            "Cannot take max of empty vector".
        """

    def min(self) -> float:
        """The smallest element.

        Raises
        ------
        RuntimeError
            "Cannot take min of empty vector".
        """

    def apply(self, f: Callable[[float], float], /) -> Vector:
        """A new vector with `f` applied to every element.

        `f` is called exactly once per element, in index order, and never
        for the empty vector.

        Raises
        ------
        RuntimeError
            When `f` returns something that is not a number, or when `f` is
            ``None`` and the vector is not empty.
        Exception
            Whatever `f` raises propagates unchanged.
        """

    def as_column(self) -> Matrix:
        """A new len x 1 matrix holding the elements."""

    def as_row(self) -> Matrix:
        """A new 1 x len matrix holding the elements."""

    def numpy(self) -> NDArray[numpy.float64]:
        """Return as numpy array

        Returns
        -------
        numpy.ndarray
            A new contiguous, writeable one-dimensional ``float64`` array
            that owns its data.
        """

    def __repr__(self) -> str:
        """The text form ``Vector([x0, x1, ...])``, each element in fixed
        notation with four decimals (never an exponent)."""

    def __str__(self) -> str:
        """The same text as ``repr``."""

def matvec(A: Matrix, x: Vector, /) -> Vector:
    """Matrix-vector multiply

    ``y = A x``: each y[i] is accumulated from 0.0 over j in increasing
    order as ``A(i, j) * x[j] + y[i]``, a rounded multiply then a rounded
    add (never fused).

    Parameters
    ----------
    A : Matrix
        An m x n matrix.
    x : Vector
        A vector of length n.

    Returns
    -------
    Vector
        A new vector of length m.

    Raises
    ------
    ValueError
        "mat-vec shape argument mismatch" when ``len(x) != A.cols()``.

    Notes
    -----
    Cost: O(m n).
    """
