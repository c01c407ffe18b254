#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/optim/records.hpp"

namespace Tavlex::optim {

/// Quasi-Newton minimisation with the BFGS inverse-Hessian update and a
/// backtracking (Armijo) line search.
///
/// H starts as the identity. Each step takes p = H (-g), measures the slope
/// d = numerical_grad(f, x, 1e-7) . p, and tries x + alpha p for alpha = 0.1,
/// 0.05, ... until (alpha 1e-4) d + f(x) >= f(x + alpha p), giving up after
/// 50 rejections (the step is then taken with alpha = 0.1 * 0.5^50). With
/// s = alpha p, y = grad(x + s) - grad(x) and sigma = y . s, H is updated as
///   H <- (I - rho s y^T) H (I - rho y s^T) + rho s s^T,  rho = 1 / sigma,
/// only when |sigma| > 1e-15 (a negative sigma is applied all the same).
///
/// Exits: "converged" when |g| < tol (strict) with `iterations` = completed
/// steps; "max iterations reached" with `iterations` = `max_iter`. `grad` is
/// called once up front, even when `max_iter` is 0, then once per step; `f`
/// 2n + 1 + (trials) times per step plus once for `f_val`. A first gradient
/// of the wrong size raises the matvec shape error when the first step starts
/// (none when it already passes tol or max_iter is 0); a later one raises the
/// Vector size-mismatch error, its length first, in y = g_new - g. Cost
/// O(n^3) per update.
[[nodiscard]] TAVLEX_API OptimResult bfgs(const Objective& f, const Gradient& grad, Vector x0,
                                          BFGSOptions opts);

}  // namespace Tavlex::optim
