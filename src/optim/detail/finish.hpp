#pragma once

// The one way every optimiser builds its result.

#include <cstdint>
#include <utility>

#include "tavlex/core/vector.hpp"
#include "tavlex/optim/records.hpp"

namespace Tavlex::optim::detail {

/// The record of an exit at `x` after `steps` updates, reporting
/// `iterations` as the optimiser counts them: the point is stored first, then
/// the objective is evaluated on it (an exception from `f` leaves no result).
inline OptimResult finish(const Objective& f, Vector x, std::uint64_t iterations,
                          std::uint64_t steps, Exit exit, const char* message) {
    OptimResult result;
    result.x = std::move(x);
    result.f_val = f(result.x);
    result.iterations = iterations;
    result.converged = exit == Exit::converged;
    result.message = message;
    result.exit = exit;
    result.steps = steps;
    return result;
}

/// The usual case: `iterations` counts the updates made.
inline OptimResult finish(const Objective& f, Vector x, std::uint64_t steps, Exit exit,
                          const char* message) {
    return finish(f, std::move(x), steps, steps, exit, message);
}

}  // namespace Tavlex::optim::detail
