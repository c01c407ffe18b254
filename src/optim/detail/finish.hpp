#pragma once

// The one way every optimiser builds its result.

#include <cstdint>
#include <utility>

#include "tavlex/core/vector.hpp"
#include "tavlex/optim/records.hpp"

namespace Tavlex::optim::detail {

/// The record of an exit at `x`: the point is stored first, then the
/// objective is evaluated on it (an exception from `f` leaves no result).
inline OptimResult finish(const Objective& f, Vector x, std::uint64_t iterations, bool converged,
                          const char* message) {
    OptimResult result;
    result.x = std::move(x);
    result.f_val = f(result.x);
    result.iterations = iterations;
    result.converged = converged;
    result.message = message;
    return result;
}

}  // namespace Tavlex::optim::detail
