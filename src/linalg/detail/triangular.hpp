#pragma once

// The triangular recurrences of forward_substitution and back_substitution on
// raw storage, shared with solve and inv.

#include <cstddef>

namespace Tavlex::linalg::detail {

// The recurrences in place: `x` holds `width` right-hand sides as the columns
// of an n-row block (row stride `ldx`) and receives the solutions; `t` is the
// n-row triangle (row stride `ldt`). Each column's arithmetic is exactly that
// of the one-vector form: s starts at its right-hand side, subtracts
// t(i, j) * x(j) in increasing j (product and difference rounded separately)
// and is divided by t(i, i), even when that is 1. Several columns only
// advance side by side.
void forward_columns(const double* t, std::size_t ldt, std::size_t n, double* x, std::size_t ldx,
                     std::size_t width);
void back_columns(const double* t, std::size_t ldt, std::size_t n, double* x, std::size_t ldx,
                  std::size_t width);

/// Forward substitution in place on y with the unit lower triangle whose
/// multipliers sit below the diagonal of `lu` (n x n, row stride ld), as
/// packed by the factorisation: the recurrence with every divisor 1.0, the
/// division included (it turns a signaling NaN into a quiet one).
void forward_unit_lower(const double* lu, std::size_t ld, std::size_t n, double* y);

}  // namespace Tavlex::linalg::detail
