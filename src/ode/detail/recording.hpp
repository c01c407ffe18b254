#pragma once

// How every solver fills its record: the end test, the check that a step
// moves the time, and the recording rule. Internal to the solvers (not
// installed): the end test does floating-point arithmetic, which stays in the
// library's own translation units, compiled with its exactness flags.

#include "ode/detail/errors.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/ode/solution.hpp"

namespace Tavlex::ode::detail {

/// A working time less than this below t_end counts as the end of the
/// interval, so accumulated rounding does not leave a sliver of a last step.
/// It is absolute, so it does that only while it spans a few units in the
/// last place of t_end (|t_end| below about 4096); from about 16384 on,
/// t_end - 1e-12 rounds to t_end itself and a time short of t_end by rounding
/// takes one more, tiny step.
constexpr double kEndTolerance = 1e-12;

/// Steps are taken while t < end_bound(t_end), the bound computed once.
inline double end_bound(double t_end) {
    return t_end - kEndTolerance;
}

/// Throws stalled_step before a step of non-zero length h that cannot move
/// the time t (t + h == t): the end test would never fail, and every
/// accepted step would record a new state at the same time. A NaN h passes.
inline void check_time_advances(double t, double h) {
    if (h != 0.0 && t + h == t) throw stalled_step(t, h);
}

/// Appends the point (t, a copy of y) to the record.
inline void record_point(Odesoln& sol, double t, const Vector& y) {
    sol.t.push_back(t);
    sol.y.push_back(y);
}

}  // namespace Tavlex::ode::detail
