/*
 * Gathers one component of every stored state into a series that lines up with the solution's
 * times.
 */
#include "tavlex/ode/solution.hpp"

#include "tavlex/ode/detail/errors.hpp"

namespace Tavlex::ode {

std::vector<double> extract_component(const Odesoln& sol, std::size_t index) {
    std::vector<double> history;
    // There is one value per state, so reserving once avoids regrowing the vector.
    history.reserve(sol.y.size());
    for (const Vector& state : sol.y) {
        if (index >= state.size()) throw detail::component_index_error();
        history.push_back(state.data()[index]);
    }
    return history;
}

}  // namespace Tavlex::ode
