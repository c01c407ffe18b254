#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/optim/records.hpp"

namespace Tavlex::optim {

/// Damped Newton's method on finite differences of `f` alone: each step
/// estimates g = numerical_grad(f, x, h) and H = numerical_hessian(f, x, h),
/// adds `lambda_` to H's diagonal and takes the full step x <- x + d with
/// (H + lambda_ I) d = -g (linalg::solve). No line search, no step limit.
///
/// Exits: "converged : ||grad|| < tolerance" when |g| < tol (strict) with
/// `iterations` = completed steps; "Hessian is singular" when the LU of the
/// damped Hessian finds no pivot (linalg::SingularMatrixError), with x left
/// as before that step and `iterations` = completed steps; "max iterations
/// reached" with `iterations` = `max_iter`.
///
/// Cost: 2n^2 + 2n + 1 evaluations of `f` per completed step plus one for
/// `f_val`; nothing is shared between evaluations. Exceptions from `f`
/// propagate, and so does any other failure of the step (std::bad_alloc).
[[nodiscard]] TAVLEX_API OptimResult newton(const Objective& f, Vector x0, NewtonOptim opts);

}  // namespace Tavlex::optim
