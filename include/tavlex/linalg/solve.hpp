#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/linalg/lu.hpp"

namespace Tavlex::linalg {

/// x with A x = b, through lu(A): b is permuted by perm, then forward and
/// back substitution with L and U. Throws std::invalid_argument when A is not
/// square (checked first) or b.size() != A.rows(); lets lu's
/// SingularMatrixError through. The empty system gives the empty vector.
/// Cost: one lu plus about n^2 for the substitutions.
[[nodiscard]] TAVLEX_API Vector solve(const Matrix& A, const Vector& b);

/// Determinant: sign * U(0, 0) * U(1, 1) * ... * U(n-1, n-1), multiplied in
/// that order from the sign converted to double. A matrix that lu finds
/// singular (a pivot below kPivotThreshold) has determinant exactly 0.0, even
/// where the true value is a tiny non-zero number; no other error is caught.
/// The 0 x 0 determinant is 1.0. Throws std::invalid_argument when A is not
/// square. Cost: one lu plus n multiplications.
[[nodiscard]] TAVLEX_API double det(const Matrix& A);

/// A^-1, column c being the solution of A x = e_c through one lu of A and one
/// forward and one back substitution per column (each column bit-identical to
/// solve's substitutions on the permuted unit vector). Throws
/// std::invalid_argument when A is not square; lets lu's SingularMatrixError
/// through. The 0 x 0 inverse is 0 x 0. Cost: one lu plus about 2 n^3 / 3
/// multiply-subtract pairs when every multiplier is finite (the zeros of the
/// unit vectors are skipped, which is exact then), n^3 otherwise.
[[nodiscard]] TAVLEX_API Matrix inv(const Matrix& A);

/// x with A x = b from the factors f = lu(A), without factorising again: b is
/// permuted by f.perm, then the forward substitution with the multipliers of
/// f.L (its unit diagonal is taken as given, not read) and the back
/// substitution with f.U, exactly as solve does them, so the result equals
/// solve(A, b) bit for bit. Throws std::invalid_argument "argument size
/// mismatch" when b.size() differs from n = f.perm.size(), when L or U is
/// not n x n, or when perm holds an entry >= n. Cost: about n^2 multiply-subtract pairs.
TAVLEX_API Vector lu_solve(const LUResult& f, const Vector& b);

/// X with A X = B for the k columns of B (n x k) from the factors f = lu(A):
/// column c of X equals lu_solve(f, column c of B), and so solve(A, column c
/// of B), bit for bit. Throws as the Vector form when B.rows() differs from
/// n. Cost: about n^2 k multiply-subtract pairs, one factorisation for all.
TAVLEX_API Matrix lu_solve(const LUResult& f, const Matrix& B);

/// x with A x = b from the packed factors f = lu_factor(A): the elements of b
/// are interchanged as f.piv says, in order (x[k] with x[piv[k]]), then the
/// forward substitution with the multipliers below f.lu's diagonal and the
/// back substitution with f.lu on and above it, exactly as solve does them,
/// so the result equals solve(A, b) bit for bit. Any factors of this layout
/// are accepted (SciPy's lu_factor gives them too).
///
/// Throws std::invalid_argument "argument size mismatch" when f.lu is not
/// n x n with n = f.piv.size() or b.size() differs from n, and
/// "piv must hold row indices 0 .. " followed by n - 1 when an entry of f.piv
/// is not below n; these are the only checks of the factors. Cost: about n^2
/// multiply-subtract pairs.
TAVLEX_API Vector lu_solve(const LUFactors& f, const Vector& b);

/// X with A X = B for the k columns of B (n x k) from f = lu_factor(A):
/// column c of X equals lu_solve(f, column c of B), and so solve(A, column c
/// of B), bit for bit. Throws as the Vector form, with B.rows() in place of
/// b.size(). Cost: about n^2 k multiply-subtract pairs.
TAVLEX_API Matrix lu_solve(const LUFactors& f, const Matrix& B);

}  // namespace Tavlex::linalg
