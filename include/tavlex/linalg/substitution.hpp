#pragma once

#include <cstddef>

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
[[nodiscard]] TAVLEX_API Vector forward_substitution(const Matrix& L, const Vector& b);

/// Solves U x = y for the upper triangle of U (n = U.rows()), from the last
/// row up: x[i] = (y[i] - U(i, i+1) x[i+1] - ... - U(i, n-1) x[n-1]) / U(i, i),
/// the differences taken in increasing j. No zero-diagonal test. Short
/// arguments throw like forward_substitution. Cost: about n^2 / 2.
[[nodiscard]] TAVLEX_API Vector back_substitution(const Matrix& U, const Vector& y);

}  // namespace Tavlex::linalg
