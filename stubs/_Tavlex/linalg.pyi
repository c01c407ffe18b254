"""Linear algebra routines

LU decomposition with partial pivoting and the routines built on it
(`solve`, `det`, `inv`, and `lstsq` through the normal equations), the
factorisation-free Gauss-Jordan solver, and two norms.

Singularity is judged by an absolute pivot threshold of 1e-15, never scaled
by the size of the matrix or of its entries. Nothing is cached between calls;
every call returns new objects and leaves its arguments unchanged.
"""

from _Tavlex import Matrix, Vector

class LUResult:
    """The result of `lu`: factors L and U and the row permutation.

    For the permuted matrix PA whose row i is row ``perm[i]`` of A,
    ``L @ U`` equals PA within rounding. Instances come only from `lu`:
    calling the class raises ``TypeError``. All four attributes are
    read-only.
    """

    @property
    def L(self) -> Matrix:
        """The n x n unit lower-triangular factor (the multipliers below the
        diagonal).

        A reference into this result, not a copy: it keeps the result alive,
        and assigning to its elements changes what later reads of ``L``
        show.
        """

    @property
    def U(self) -> Matrix:
        """The n x n upper-triangular factor (exact zeros below the
        diagonal); a reference into this result, like `L`."""

    @property
    def perm(self) -> list[int]:
        """The row permutation: row i of PA is row ``perm[i]`` of A.

        A new list on every access; changing it changes nothing in the
        result.
        """

    @property
    def sign(self) -> int:
        """+1 or -1: the parity of the number of row interchanges."""

def lu(A: Matrix, /) -> LUResult:
    """LU decomposition with partial pivoting

    Computes P A = L U. In each column k the pivot is the row at or below k
    with the largest magnitude, the uppermost on ties (a NaN never wins);
    each multiplier ``f = U(i, k) / U(k, k)`` is computed once per row and
    ``U(i, j) = U(i, j) - f * U(k, j)`` updated with j increasing.

    Parameters
    ----------
    A : Matrix
        A square matrix (0 x 0 is allowed and gives empty factors, sign +1).

    Returns
    -------
    LUResult
        The factors ``L`` and ``U``, the permutation ``perm`` and its
        ``sign``.

    Raises
    ------
    ValueError
        "LU decomposition requires square matrices" when A is not square.
    RuntimeError
        "matrix is singular (pivot ~ 0)" at the first column whose largest
        candidate pivot is below 1e-15 in magnitude (strict: 1e-15 itself
        passes). A NaN pivot does not fail the test.

    Notes
    -----
    Cost: O(n^3) (about 2n^3/3 floating-point operations).
    """

def solve(A: Matrix, b: Vector, /) -> Vector:
    """Solve A @ x = b

    One LU decomposition (`lu`), then the right-hand side permuted by
    ``perm``, forward substitution with L and back substitution with U.

    Parameters
    ----------
    A : Matrix
        A square n x n matrix.
    b : Vector
        The right-hand side, of length n.

    Returns
    -------
    Vector
        The solution x, of length n.

    Raises
    ------
    ValueError
        "solving requires square matrices" when A is not square (checked
        first, whatever the length of b); "argument size mismatch" when the
        length of b differs from n.
    RuntimeError
        "matrix is singular (pivot ~ 0)" from the decomposition.

    Notes
    -----
    Cost: O(n^3) for the decomposition plus O(n^2) for the substitutions.
    The result is fixed bit for bit by this order of operations and may
    differ in the last bits from `gauss_jordan` or from LAPACK.
    """

def det(A: Matrix, /) -> float:
    """Determinant

    ``sign`` times the product of the diagonal of U, multiplied in
    increasing index order. The determinant of a 0 x 0 matrix is 1.0.

    Parameters
    ----------
    A : Matrix
        A square matrix.

    Returns
    -------
    float
        The determinant; exactly 0.0 when the decomposition finds a pivot
        below 1e-15 (no error is raised then, even where the true
        determinant is a small non-zero number).

    Raises
    ------
    ValueError
        "argument requires sqaure matrix" when A is not square (the
        message is spelt this way).

    Notes
    -----
    Cost: O(n^3).
    """

def inv(A: Matrix, /) -> Matrix:
    """Matrix inverse

    One LU decomposition, then for each column c one forward and one back
    substitution on the c-th unit vector permuted as `solve` permutes its
    right-hand side.

    Parameters
    ----------
    A : Matrix
        A square matrix (0 x 0 gives a 0 x 0 inverse).

    Returns
    -------
    Matrix
        The inverse, a new n x n matrix.

    Raises
    ------
    ValueError
        "inverse required square matrix" when A is not square.
    RuntimeError
        "matrix is singular (pivot ~ 0)" from the decomposition.

    Notes
    -----
    Cost: O(n^3): one decomposition and n pairs of substitutions.
    """

def lstsq(A: Matrix, b: Vector, /) -> Vector:
    """Least-squares: argmin ||Ax - b||

    Solves the normal equations ``(A^T A) x = A^T b``: A^T A by the matrix
    product, ``A^T b`` accumulated from 0.0 over the rows in order, then
    `solve`. No QR decomposition and no regularisation.

    Parameters
    ----------
    A : Matrix
        An m x n matrix with independent columns (so m >= n).
    b : Vector
        A vector of length m.

    Returns
    -------
    Vector
        The least-squares solution, of length n.

    Raises
    ------
    ValueError
        "lstsq: A rows must match b size" when the length of b differs
        from the row count of A.
    RuntimeError
        "matrix is singular (pivot ~ 0)" when A^T A has a pivot below 1e-15
        (rank-deficient A, more columns than rows, nearly dependent
        columns).

    Notes
    -----
    Cost: O(m n^2 + n^3). Forming A^T A squares the condition number, so
    accuracy is lost for ill-conditioned A.
    """

def gauss_jordan(A: Matrix, b: Vector, /) -> Vector:
    """Gauss-Jordan solver

    Solves A x = b by elimination on the augmented matrix [A | b] with
    partial pivoting (uppermost row on ties), normalising the pivot row by
    true division and eliminating the column from every other row. Works on
    copies: A and b are never changed.

    Parameters
    ----------
    A : Matrix
        A square n x n matrix.
    b : Vector
        The right-hand side, of length n.

    Returns
    -------
    Vector
        The solution x. It can differ from `solve`'s in the last bits.

    Raises
    ------
    ValueError
        "gauss_jordan: bad shape" when A is not square or b's length is
        not n.
    RuntimeError
        "Singular matrix in Gauss-Jordan" when a pivot is below 1e-15 in
        magnitude (strict).

    Notes
    -----
    Cost: about n^3 operations on the n x (n + 1) augmented matrix.
    """

def norm(v: Vector, /) -> float:
    """The Euclidean norm of `v`, the same as ``v.norm()``.

    The square root of ``v.dot(v)``, summed from 0.0 in index order; 0.0
    for the empty vector.
    """

def norm_frobenius(A: Matrix, /) -> float:
    """The Frobenius norm of `A`, the same as ``A.norm_frobenius()``.

    The square root of the sum of squares in row-major order; 0.0 for a
    matrix without elements.
    """
