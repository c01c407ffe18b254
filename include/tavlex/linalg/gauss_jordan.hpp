#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::linalg {

/// x with A x = b by Gauss-Jordan elimination on the augmented n x (n + 1)
/// matrix [A | b], without any factorisation. Pivoting as in lu (first row of
/// largest magnitude; NaN never wins), the pivot row divided element by
/// element by the pivot, and the pivot column eliminated from every other row,
/// above and below. The result may differ from solve's in the last bits.
///
/// Works on its own copies; the caller's arguments are not changed. Throws
/// std::invalid_argument "gauss_jordan: bad shape" when A is not square or
/// b.size() != A.rows(), and std::runtime_error when a pivot is below
/// kPivotThreshold. The empty system gives the empty vector.
/// Cost: about n^3 multiply-subtract pairs.
[[nodiscard]] TAVLEX_API Vector gauss_jordan(Matrix A, Vector b);

}  // namespace Tavlex::linalg
