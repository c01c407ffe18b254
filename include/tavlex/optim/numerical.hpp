#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/optim/records.hpp"

namespace Tavlex::optim {

/// Central-difference gradient of `f` at `x`: g[i] = (f(x + eps e_i) -
/// f(x - eps e_i)) / (eps + eps), with the same absolute step for every
/// component.
///
/// Calls `f` exactly 2n times, in the order x + eps e_0, x - eps e_0,
/// x + eps e_1, ..., never at `x` itself; an empty `x` gives an empty result
/// without calling `f`. `eps` = 0 yields NaN (0/0); a negative `eps` gives the
/// same estimate as its magnitude. Exceptions from `f` propagate.
[[nodiscard]] TAVLEX_API Vector numerical_grad(const Objective& f, const Vector& x, double eps);

/// Central-difference estimate of the Hessian of `f` at `x`, symmetric by
/// construction:
///   H(i, i) = (f(x - h e_i) + (f(x + h e_i) - (f0 + f0))) / (h h),
///   H(i, j) = H(j, i) = (f-- + ((f++ - f+-) - f-+)) / ((h 4) h)  for j > i,
/// with f0 = f(x) and f+- = f(x + h e_i - h e_j) and so on.
///
/// Calls `f` exactly 2n^2 + 1 times: f0 first, then the upper triangle row by
/// row (diagonal: +, -; off-diagonal: ++, +-, -+, --). Exceptions from `f`
/// propagate.
[[nodiscard]] TAVLEX_API Matrix numerical_hessian(const Objective& f, const Vector& x, double h);

}  // namespace Tavlex::optim
