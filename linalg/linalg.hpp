#pragma once

#include <cstddef>
#include <vector>

#include "core/matrix.hpp"
#include "core/vector.hpp"

namespace Tavlex::linalg {

/// Result of lu(A): P A = L U, where row i of P A is row perm[i] of A.
struct LUResult {
    Matrix L;  ///< unit lower-triangular multipliers
    Matrix U;  ///< upper triangle, exact zeros below the diagonal
    std::vector<std::size_t> perm;
    int sign;  ///< parity of the row interchanges, +1 or -1
};

LUResult lu(const Matrix& A);
Vector forward_substitution(const Matrix& L, const Vector& b);
Vector back_substitution(const Matrix& U, const Vector& y);
Vector solve(const Matrix& A, const Vector& b);
double det(const Matrix& A);
Matrix inv(const Matrix& A);
Vector lstsq(const Matrix& A, const Vector& b);
Vector gauss_jordan(Matrix A, Vector b);

}  // namespace Tavlex::linalg
