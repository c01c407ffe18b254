#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::linalg {

/// Solves L y = b for the lower triangle of L (n = L.rows()); the diagonal is
/// divided by, not assumed to be 1. y[i] = (b[i] - L(i, 0) y[0] - ... -
/// L(i, i-1) y[i-1]) / L(i, i), the differences taken from b[i] in increasing
/// j. No zero-diagonal test. When b has fewer than n elements or L fewer than
/// n columns, throws the std::out_of_range of the first element the
/// recurrence would read out of range. Cost: about n^2 / 2 multiply-subtracts.
TAVLEX_API Vector forward_substitution(const Matrix& L, const Vector& b);

/// Solves U x = y for the upper triangle of U (n = U.rows()), from the last
/// row up: x[i] = (y[i] - U(i, i+1) x[i+1] - ... - U(i, n-1) x[n-1]) / U(i, i),
/// the differences taken in increasing j. No zero-diagonal test. Short
/// arguments throw like forward_substitution. Cost: about n^2 / 2.
TAVLEX_API Vector back_substitution(const Matrix& U, const Vector& y);

/// x with A x = b, through lu(A): b is permuted by perm, then forward and
/// back substitution with L and U. Throws std::invalid_argument when A is not
/// square (checked first) or b.size() != A.rows(); lets lu's
/// SingularMatrixError through. The empty system gives the empty vector.
/// Cost: one lu plus about n^2 for the substitutions.
TAVLEX_API Vector solve(const Matrix& A, const Vector& b);

/// Determinant: sign * U(0, 0) * U(1, 1) * ... * U(n-1, n-1), multiplied in
/// that order from the sign converted to double. A matrix that lu finds
/// singular (a pivot below kPivotThreshold) has determinant exactly 0.0, even
/// where the true value is a tiny non-zero number; no other error is caught.
/// The 0 x 0 determinant is 1.0. Throws std::invalid_argument when A is not
/// square. Cost: one lu plus n multiplications.
TAVLEX_API double det(const Matrix& A);

/// A^-1, column c being the solution of A x = e_c through one lu of A and one
/// forward and one back substitution per column (each column bit-identical to
/// solve's substitutions on the permuted unit vector). Throws
/// std::invalid_argument when A is not square; lets lu's SingularMatrixError
/// through. The 0 x 0 inverse is 0 x 0. Cost: one lu plus about 2 n^3 / 3
/// multiply-subtract pairs when every multiplier is finite (the zeros of the
/// unit vectors are skipped, which is exact then), n^3 otherwise.
TAVLEX_API Matrix inv(const Matrix& A);

}  // namespace Tavlex::linalg
