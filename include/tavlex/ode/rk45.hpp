#pragma once

#include <cstddef>

#include "tavlex/core/export.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/ode/solution.hpp"

namespace Tavlex::ode {

/// Settings of rk45. Copied into each call and never validated: the algorithm
/// gives every combination a meaning (see rk45).
struct RK45Option {
    double rtol = 1e-6;               // relative tolerance of the error norm
    double atol = 1e-8;               // absolute tolerance of the error norm
    double dt_init = 0.001;           // length of the first attempted step, used as given
    double dt_min = 1e-12;            // lower limit of every proposed step length
    double dt_max = 1.0;              // upper limit, applied after dt_min, so it wins
    std::size_t max_steps = 1000000;  // attempts allowed, accepted and rejected together
};

/// Adaptive Dormand-Prince 5(4) integration of y' = f(t, y) from t0 to t_end.
///
/// Each attempt of length hu = min(h, t_end - t) evaluates f seven times (the
/// seventh, at the end point on the fifth-order candidate y5, only feeds the
/// error estimate and is not reused), and forms err = sum of e_i·k_i. With
/// s_i = max(|y5_i|, |y_i|)·rtol + atol the attempt is accepted when
/// sqrt(sum((err_i / s_i)^2) / n) <= 1 (a NaN norm rejects); then t = t + hu,
/// y = y5 and the point is recorded. After every attempt the next length is
/// clamp(0.9·norm^(-1/5), 0.1, 10)·hu, then raised to dt_min and lowered to
/// dt_max. Only accepted points are recorded, starting with (t0, y0).
///
/// Stops without error when t >= t_end - 1e-12 or after opts.max_steps
/// attempts (max_steps = 0: the one-point record, f never called); a record
/// cut short by the budget simply ends before t_end, which reached_end(sol,
/// t_end) tells (the Python binding warns then). Throws the Vector
/// size-mismatch error, state length first, when f returns a vector of another
/// length; std::runtime_error when an attempt of non-zero length hu would not
/// move the time (t + hu == t), before f is evaluated for it; whatever f throws
/// propagates unchanged.
///
/// Cost: 7 evaluations of f and O(n) arithmetic per attempt.
[[nodiscard]] TAVLEX_API Odesoln rk45(RhsFunction f, double t0, double t_end, Vector y0,
                                      RK45Option opts);

}  // namespace Tavlex::ode
