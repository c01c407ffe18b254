#include "tavlex/ode/solution.hpp"

#include "ode/detail/errors.hpp"
#include "ode/detail/recording.hpp"

namespace Tavlex::ode {

std::vector<double> extract_component(const Odesoln& sol, std::size_t index) {
    std::vector<double> history;
    history.reserve(sol.y.size());
    for (const Vector& state : sol.y) {
        if (index >= state.size()) throw detail::component_index_error();
        history.push_back(state.data()[index]);
    }
    return history;
}

bool reached_end(const Odesoln& sol, double t_end) {
    // The negation of the solvers' loop test, so a NaN time or t_end counts
    // as reached, just as it ends a solver's run.
    return !sol.t.empty() && !(sol.t.back() < detail::end_bound(t_end));
}

}  // namespace Tavlex::ode
