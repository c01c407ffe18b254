#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/optim/records.hpp"

namespace Tavlex::optim {

/// Fixed-step gradient descent: x <- x - lr * grad(x) until |grad(x)| < tol
/// (strict, so a NaN norm or tol <= 0 never passes) or `max_iter` updates.
///
/// Converged exit: "converged : |grad| < tol", `iterations` = updates made
/// (0 at a stationary start), `grad` called iterations + 1 times. Otherwise
/// "max iterations reached" with `iterations` = `max_iter`. `f` is evaluated
/// once, at the final point. A gradient of the wrong size raises the Vector
/// size-mismatch error; exceptions from `f` or `grad` propagate.
[[nodiscard]] TAVLEX_API OptimResult gradient_descent(const Objective& f, const Gradient& grad,
                                                      Vector x0, GDOption opts);

/// Adam (Kingma and Ba, 2015) with bias-corrected moments:
///   m <- (1 - b1) g + b1 m,  v <- (g (1 - b2)) g + b2 v,
///   x <- x - ((m / c1) lr) / (sqrt(v / c2) + eps),  c_k = 1 - b_k^t,
/// element by element, t counting steps from 1.
///
/// Converged exit: "converged!" with `iterations` = the step number t at
/// which |grad| < tol held (1 at a stationary start) and `steps` = t - 1,
/// the updates made before it. Otherwise "maximum
/// iterations reached" with `iterations` = `max_iter`. `f` is evaluated once,
/// at the final point. A gradient shorter than x raises the Vector index
/// error; extra components are ignored by the update.
[[nodiscard]] TAVLEX_API OptimResult adam(const Objective& f, const Gradient& grad, Vector x0,
                                          AdamOptim opts);

}  // namespace Tavlex::optim
