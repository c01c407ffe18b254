#pragma once

// The factorisation shared by lu, solve, det and inv, before lu unpacks it.

#include <cstddef>
#include <vector>

#include "tavlex/core/matrix.hpp"

namespace Tavlex::linalg::detail {

/// The factors of lu(A) in one block of storage: the multipliers below the
/// diagonal (L's unit diagonal implied), U on and above it. `lu` holds n rows
/// of `stride` >= n elements; the factors are their first n elements, and
/// the elements past them are zeros.
struct PackedLU {
    std::vector<double> lu;
    std::size_t stride;
    std::vector<std::size_t> perm;
    int sign;
};

/// lu's elimination on a copy of the square matrix A, the factors left packed:
/// the one factorisation behind lu, solve, det and inv. Throws
/// SingularMatrixError as lu does; A's shape is the caller's to check.
PackedLU factor(const Matrix& A);

}  // namespace Tavlex::linalg::detail
