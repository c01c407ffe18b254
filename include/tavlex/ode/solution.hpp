#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "tavlex/core/export.hpp"
#include "tavlex/core/vector.hpp"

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
[[nodiscard]] TAVLEX_API std::vector<double> extract_component(const Odesoln& sol,
                                                               std::size_t index);

/// Whether the record reaches t_end: its last time is not below t_end - 1e-12,
/// the bound at which every solver ends the interval. False for an empty
/// record. A solver's record can fall short only when rk45 runs out of
/// attempts (opts.max_steps): that is no error, the record then simply ends
/// at the last accepted time, and this is how a caller tells.
TAVLEX_API bool reached_end(const Odesoln& sol, double t_end);

}  // namespace Tavlex::ode
