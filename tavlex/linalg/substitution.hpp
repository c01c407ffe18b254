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
TAVLEX_API Vector forward_substitution(const Matrix& L, const Vector& b);

/// Solves U x = y for the upper triangle of U (n = U.rows()), from the last
/// row up: x[i] = (y[i] - U(i, i+1) x[i+1] - ... - U(i, n-1) x[n-1]) / U(i, i),
/// the differences taken in increasing j. No zero-diagonal test. Short
/// arguments throw like forward_substitution. Cost: about n^2 / 2.
TAVLEX_API Vector back_substitution(const Matrix& U, const Vector& y);

namespace detail {

// The recurrences above on raw storage, in place: `x` holds `width`
// right-hand sides as the columns of an n-row block (row stride `ldx`) and
// receives the solutions; `t` is the n-row triangle (row stride `ldt`). Each
// column's arithmetic is exactly that of the one-vector form: s starts at its
// right-hand side, subtracts t(i, j) * x(j) in increasing j (product and
// difference rounded separately) and is divided by t(i, i), even when that
// is 1. Several columns only advance side by side.
void forward_columns(const double* t, std::size_t ldt, std::size_t n, double* x, std::size_t ldx,
                     std::size_t width);
void back_columns(const double* t, std::size_t ldt, std::size_t n, double* x, std::size_t ldx,
                  std::size_t width);

/// Forward substitution in place on y with the unit lower triangle whose
/// multipliers sit below the diagonal of `lu` (n x n, row stride n), as
/// packed by the factorisation: the recurrence with every divisor 1.0, the
/// division included (it turns a signaling NaN into a quiet one).
void forward_unit_lower(const double* lu, std::size_t n, double* y);

}  // namespace detail

}  // namespace Tavlex::linalg
