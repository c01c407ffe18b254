"""Linear algebra with NumPy's and SciPy's calls over the exact core.

Every function takes array-likes (lists, nested lists, arrays of any layout
and of integer or float dtype) and returns float64 ndarrays or Python floats.
The results are those of ``_Tavlex.linalg`` bit for bit: LU decomposition
with partial pivoting (the uppermost row wins ties), substitutions in index
order, no fused multiply-add. The one exception: the residuals and singular
values that :func:`lstsq` returns beside its solution are NumPy's.

A matrix whose pivot falls below 1e-15 in magnitude (an absolute threshold)
is singular: :func:`solve`, :func:`inv`, :func:`lu_factor` and :func:`lstsq`
raise :class:`numpy.linalg.LinAlgError` with the message "matrix is singular
(pivot ~ 0)", and :func:`det` returns 0.0.
"""

from typing import Any

import numpy as np
import numpy.typing as npt

from tavlex import _native
from tavlex._validation import (
    FloatArray,
    as_float_array,
    as_right_hand_side,
    as_square_matrix,
)

__all__ = ["det", "inv", "lstsq", "lu_factor", "lu_solve", "norm", "solve"]


def __dir__() -> list[str]:
    return list(__all__)


def solve(a: npt.ArrayLike, b: npt.ArrayLike) -> FloatArray:
    """Solve the linear system ``a @ x = b``.

    Parameters
    ----------
    a : array_like, shape (n, n)
        Square coefficient matrix.
    b : array_like, shape (n,) or (n, k)
        Right-hand side; each of the k columns is one system.

    Returns
    -------
    x : ndarray, shape (n,) or (n, k)
        The solution, with the shape of ``b``.

    Raises
    ------
    ValueError
        If ``a`` is not square or ``b`` does not have n rows.
    numpy.linalg.LinAlgError
        If ``a`` is singular (a pivot below 1e-15 in magnitude).

    Notes
    -----
    ``a`` is factorised once, whatever k; every column of ``x`` equals
    ``_Tavlex.linalg.solve(a, column)`` bit for bit.

    Examples
    --------
    >>> from tavlex.linalg import solve
    >>> solve([[2, 0], [0, 4]], [2, 4])
    array([1., 1.])
    """
    a = as_square_matrix(a, "a")
    return _native.solve(a, as_right_hand_side(b, "b", a.shape[0]))


def det(a: npt.ArrayLike) -> float:
    """Determinant of a square matrix.

    Parameters
    ----------
    a : array_like, shape (n, n)
        Square matrix.

    Returns
    -------
    float
        The sign of the row interchanges times the pivots, multiplied in
        order; exactly 0.0 when a pivot falls below 1e-15 in magnitude. The
        determinant of a 0 x 0 matrix is 1.0.

    Raises
    ------
    ValueError
        If ``a`` is not square.

    Examples
    --------
    >>> from tavlex.linalg import det
    >>> det([[1, 2], [3, 4]])
    -2.0
    """
    return float(_native.det(as_square_matrix(a, "a")))


def inv(a: npt.ArrayLike) -> FloatArray:
    """Inverse of a square matrix.

    Parameters
    ----------
    a : array_like, shape (n, n)
        Square matrix.

    Returns
    -------
    ndarray, shape (n, n)
        The inverse, column c solving ``a @ x = e_c`` from one factorisation.

    Raises
    ------
    ValueError
        If ``a`` is not square.
    numpy.linalg.LinAlgError
        If ``a`` is singular.

    Examples
    --------
    >>> from tavlex.linalg import inv
    >>> inv([[2, 0], [0, 4]])
    array([[0.5 , 0.  ],
           [0.  , 0.25]])
    """
    return _native.inv(as_square_matrix(a, "a"))


def lstsq(
    a: npt.ArrayLike, b: npt.ArrayLike, rcond: None = None
) -> tuple[FloatArray, FloatArray, int, FloatArray]:
    """Least-squares solution of ``a @ x = b`` by the normal equations.

    Parameters
    ----------
    a : array_like, shape (m, n)
        Coefficient matrix with linearly independent columns (so m >= n).
    b : array_like, shape (m,) or (m, k)
        Right-hand side.
    rcond : None
        Accepted for NumPy's signature; there is no cutoff to set.

    Returns
    -------
    x : ndarray, shape (n,) or (n, k)
        The solution of ``(a.T @ a) x = a.T @ b``, as ``_Tavlex.linalg.lstsq``
        computes it (column by column for a 2-D ``b``).
    residuals : ndarray, shape (1,) or (k,) or (0,)
        The squared Euclidean norm of ``b - a @ x`` per column when m > n,
        else empty (NumPy's convention). Computed by NumPy from ``x``, so its
        last bits may differ between machines.
    rank : int
        n: the method succeeds only for full column rank.
    s : ndarray, shape (n,)
        Singular values of ``a``, from :func:`numpy.linalg.svd` (not the
        core's).

    Raises
    ------
    ValueError
        If ``b`` does not have m rows, or ``rcond`` is given.
    numpy.linalg.LinAlgError
        If ``a`` has more columns than rows, or ``a.T @ a`` is singular
        (rank-deficient ``a``).

    Notes
    -----
    The normal equations square the condition number of ``a``; NumPy and
    SciPy use an SVD-based solver instead, which also handles wide and
    rank-deficient ``a``.

    Examples
    --------
    >>> from tavlex.linalg import lstsq
    >>> x, residuals, rank, s = lstsq([[1, 0], [0, 1], [1, 1]], [1, 2, 3])
    >>> x
    array([1., 2.])
    """
    if rcond is not None:
        raise ValueError("rcond is not supported: the normal equations have no cutoff")
    a = as_float_array(a, "a", (2,))
    b = as_right_hand_side(b, "b", a.shape[0])
    m, n = a.shape
    if m < n:
        # a.T @ a has rank at most m < n: singular whatever its rounding.
        raise np.linalg.LinAlgError(
            f"a has more columns than rows (shape {a.shape}): the normal equations are singular"
        )
    columns = b if b.ndim == 2 else b[:, np.newaxis]
    x = np.stack([_native.lstsq(a, column) for column in columns.T], axis=1)
    if b.ndim == 1:
        x = x[:, 0]
    residuals = (
        np.sum((b - a @ x) ** 2, axis=0).reshape(-1) if m > n else np.empty(0, dtype=np.float64)
    )
    singular_values = np.linalg.svd(a, compute_uv=False)
    return x, residuals, n, singular_values


def norm(x: npt.ArrayLike, ord: None = None) -> float:
    """Euclidean norm of a vector, Frobenius norm of a matrix.

    Parameters
    ----------
    x : array_like, shape (n,) or (m, n)
        Vector or matrix.
    ord : None
        Accepted for NumPy's signature; only the default norms are offered.

    Returns
    -------
    float
        The square root of the sum of squares, summed from 0.0 in index
        order (row by row for a matrix); 0.0 for an empty argument.

    Raises
    ------
    ValueError
        If ``x`` is not 1-D or 2-D, or ``ord`` is given.

    Examples
    --------
    >>> from tavlex.linalg import norm
    >>> norm([3, 4])
    5.0
    """
    if ord is not None:
        raise ValueError("ord is not supported: norm gives the 2-norm or the Frobenius norm")
    x = as_float_array(x, "x", (1, 2))
    return float(_native.vector_norm(x) if x.ndim == 1 else _native.frobenius_norm(x))


def lu_factor(a: npt.ArrayLike) -> tuple[FloatArray, npt.NDArray[np.int32]]:
    """LU decomposition with partial pivoting, packed as SciPy packs it.

    Parameters
    ----------
    a : array_like, shape (n, n)
        Square matrix.

    Returns
    -------
    lu : ndarray, shape (n, n)
        U on and above the diagonal, the multipliers of the unit lower
        triangle L below it.
    piv : ndarray of int32, shape (n,)
        LAPACK's pivot indices: at step k, row k was interchanged with row
        ``piv[k]`` (0-based).

    Raises
    ------
    ValueError
        If ``a`` is not square.
    numpy.linalg.LinAlgError
        If ``a`` is singular (SciPy warns and returns instead).

    See Also
    --------
    lu_solve : Solve with the factors, without factorising again.

    Examples
    --------
    >>> from tavlex.linalg import lu_factor
    >>> lu, piv = lu_factor([[1, 2], [3, 4]])
    >>> piv
    array([1, 1], dtype=int32)
    """
    return _native.lu_factor(as_square_matrix(a, "a"))


def lu_solve(
    lu_and_piv: tuple[npt.ArrayLike, npt.ArrayLike], b: npt.ArrayLike, trans: int = 0
) -> FloatArray:
    """Solve ``a @ x = b`` with the factors of :func:`lu_factor`.

    Parameters
    ----------
    lu_and_piv : (lu, piv)
        What ``lu_factor(a)`` returned.
    b : array_like, shape (n,) or (n, k)
        Right-hand side.
    trans : {0}
        Only 0 (solve with ``a`` itself) is offered.

    Returns
    -------
    x : ndarray, shape (n,) or (n, k)
        The solution; every column equals ``solve(a, column)`` bit for bit.

    Raises
    ------
    ValueError
        If the factors or ``b`` have the wrong shape, ``piv`` holds an index
        outside 0 .. n-1, or ``trans`` is not 0.

    Examples
    --------
    >>> from tavlex.linalg import lu_factor, lu_solve
    >>> lu_solve(lu_factor([[2, 0], [0, 4]]), [2, 4])
    array([1., 1.])
    """
    if trans != 0:
        raise ValueError(f"trans={trans!r} is not supported; only 0 is")
    lu, piv = _factors(lu_and_piv)
    return _native.lu_solve(lu, piv, as_right_hand_side(b, "b", lu.shape[0]))


def _factors(lu_and_piv: Any) -> tuple[FloatArray, npt.NDArray[np.integer[Any]]]:
    """The pair as arrays of the right shapes; the values of ``piv`` are the
    native solve's to check."""
    try:
        lu_value, piv_value = lu_and_piv
    except TypeError, ValueError:
        raise ValueError("lu_and_piv must be the pair (lu, piv) that lu_factor returns") from None
    lu = as_square_matrix(lu_value, "lu")
    piv = np.asarray(piv_value)
    n = lu.shape[0]
    if piv.shape != (n,) or piv.dtype.kind not in "iu":
        raise ValueError(
            f"piv must be integers of shape ({n},), got {piv.dtype} of shape {piv.shape}"
        )
    return lu, piv
