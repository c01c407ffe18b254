#pragma once

#include "tavlex/core/export.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/ode/solution.hpp"

namespace Tavlex::ode {

// Both fixed-step solvers share one frame. The record starts with (t0, y0).
// While t < t_end - 1e-12 (the bound computed once), a step of length
// h = min(dt, t_end - t) is taken and t advances by the single addition
// t = t + h, so times accumulate rounding exactly as a running sum and the
// last step is shortened to end at t_end. Each accepted state is recorded as a
// copy. When t0 >= t_end - 1e-12 the record holds only the initial point and
// f is never called; there is no backward integration. The 1e-12 is absolute:
// it keeps accumulated rounding from leaving a tiny last step only for
// |t_end| below about 4096 (beyond about 16384, t_end - 1e-12 is t_end).
//
// Errors: std::invalid_argument "dt must be positive" when dt <= 0.0 (a NaN dt
// passes), before anything else; the Vector size-mismatch error, state length
// first, when f returns a vector of another length; std::runtime_error when a
// step would not move the time (t + h == t), instead of looping forever.
// Whatever f throws propagates unchanged.

/// Explicit Euler: y_next = y + h·f(t, y). One evaluation of f per step;
/// the global error is O(dt).
[[nodiscard]] TAVLEX_API Odesoln euler(RhsFunction f, double t0, double t_end, Vector y0,
                                       double dt);

/// Classic fourth-order Runge-Kutta. Four evaluations of f per step, with
/// stage values k_i = h·f(...) and y_next = y + (k1 + 2·k2 + 2·k3 + k4)·(1/6),
/// the weight 1/6 applied as a multiplication; the global error is O(dt^4).
[[nodiscard]] TAVLEX_API Odesoln rk4(RhsFunction f, double t0, double t_end, Vector y0, double dt);

}  // namespace Tavlex::ode
