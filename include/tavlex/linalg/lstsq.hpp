#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::linalg {

/// Least-squares solution argmin ||A x - b|| for an m x n matrix A through the
/// normal equations (A^T A) x = A^T b: an explicit transpose, the product
/// A^T * A by Matrix::matmul, A^T b with each element accumulated from 0.0
/// over the rows of A in order, then solve. No QR, no regularisation: an A
/// with more columns than rows (n > m) fails with lu's SingularMatrixError
/// before any arithmetic, and a rank deficient tall or square A fails with it
/// when its LU finds no pivot. Throws std::invalid_argument when
/// A.rows() != b.size(), which is checked first.
/// Cost: about m n^2 for A^T A plus one lu of size n.
[[nodiscard]] TAVLEX_API Vector lstsq(const Matrix& A, const Vector& b);

}  // namespace Tavlex::linalg
