#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "tavlex/core/export.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/ode/errors.hpp"

namespace Tavlex::ode {

/// Right-hand side of y' = f(t, y): takes the time and the state, returns the
/// derivative, a vector of the state's length.
using RhsFunction = std::function<Vector(double, const Vector&)>;

/// What every solver returns: the initial point, then one point per accepted
/// step, in order. `t.size() == y.size() >= 1`; every state has the length of
/// the initial state and is a copy, never changed by later steps.
struct Odesoln {
    std::vector<double> t;
    std::vector<Vector> y;
};

/// Component `index` of every stored state, aligned with `sol.t`.
/// Throws std::out_of_range "component index out of range" when `index` is not
/// below a state's length (checked on every state, so the first one decides
/// for a solver's record). Cost: one pass over the states.
TAVLEX_API std::vector<double> extract_component(const Odesoln& sol, std::size_t index);

namespace detail {

// How every solver fills the record: the end test and the recording rule.

/// A working time less than this below t_end counts as the end of the
/// interval, so accumulated rounding does not leave a sliver of a last step.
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

}  // namespace detail

}  // namespace Tavlex::ode
