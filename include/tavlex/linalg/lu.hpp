#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "tavlex/core/export.hpp"
#include "tavlex/core/matrix.hpp"

namespace Tavlex::linalg {

/// Pivots smaller than this in magnitude count as zero in lu and
/// gauss_jordan. The threshold is absolute (never scaled by the size or the
/// entries of the matrix) and the comparison strict: a pivot of exactly 1e-15
/// is accepted. A NaN pivot is never rejected by it.
inline constexpr double kPivotThreshold = 1e-15;

/// The error lu throws when a column has no pivot of at least
/// kPivotThreshold. It is a std::runtime_error (RuntimeError in Python); its
/// own type lets det turn exactly this failure, and no other, into 0.0.
class TAVLEX_API SingularMatrixError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Result of lu(A): P A = L U, where row i of P A is row perm[i] of A.
struct LUResult {
    Matrix L;  ///< n x n unit lower triangle: ones on the diagonal, multipliers below
    Matrix U;  ///< n x n upper triangle, exact zeros (+0.0) below the diagonal
    std::vector<std::size_t> perm;  ///< each of 0 .. n-1 exactly once
    int sign;                       ///< parity of the row interchanges, +1 or -1
};

/// LU decomposition with partial pivoting: P A = L U.
///
/// The result is that of right-looking Doolittle elimination on a copy of A,
/// one column at a time. In column k the pivot is the first row i >= k with
/// the largest |U(i, k)| (ties keep the upper row; a NaN never wins the search
/// but stays the pivot when it sits on the diagonal). Interchanges swap whole
/// rows of U and only the columns 0 .. k-1 of L. Each multiplier
/// f = U(i, k) / U(k, k) is computed once, stored in L(i, k), U(i, k) is set to
/// exactly 0.0, and U(i, j) = U(i, j) - f * U(k, j) for j = k+1 .. n-1, product
/// and difference rounded separately. The work is blocked (recursively split
/// panels, the delayed updates applied by a vectorised product), but every
/// element receives the same updates in the same order, so the factors are
/// bit for bit those of the plain loop.
///
/// Throws std::invalid_argument when A is not square and SingularMatrixError
/// "matrix is singular (pivot ~ 0)" at the first column whose largest
/// candidate is below kPivotThreshold. A 0 x 0 matrix gives 0 x 0 factors,
/// an empty perm and sign +1. NaN and infinities are not checked for.
///
/// Cost: about n^3 / 3 multiply-subtract pairs, n^2 doubles for each factor.
[[nodiscard]] TAVLEX_API LUResult lu(const Matrix& A);

/// The factors of lu(A) in LAPACK's packed layout (what getrf leaves behind
/// and SciPy's lu_factor returns): one matrix for both triangles and the row
/// interchanges as pivot indices instead of a permutation.
struct LUFactors {
    /// n x n: U on and above the diagonal, L's multipliers below it (L's unit
    /// diagonal is implied, not stored).
    Matrix lu;
    /// At step k, rows k and piv[k] were interchanged (0-based; piv[k] >= k
    /// when lu_factor made them). Replaying the interchanges piv[0], piv[1],
    /// ... on the rows 0 .. n-1 gives lu(A).perm.
    std::vector<std::size_t> piv;
};

/// lu's decomposition left packed: lu_factor(A).lu holds lu(A).U on and above
/// the diagonal and lu(A).L's multipliers below it, bit for bit, and piv
/// holds the interchanges behind lu(A).perm. Throws as lu does. A 0 x 0
/// matrix gives a 0 x 0 lu and an empty piv.
///
/// Cost: that of lu, without building two n x n factors (one n x n matrix
/// and n indices).
[[nodiscard]] TAVLEX_API LUFactors lu_factor(const Matrix& A);

}  // namespace Tavlex::linalg
