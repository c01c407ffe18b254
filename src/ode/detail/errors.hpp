#pragma once

// The failures of the ODE solvers, one builder per message, so a message is
// spelled in exactly one place (the containers' own are in core/detail/errors.hpp).

#include <sstream>
#include <stdexcept>

namespace Tavlex::ode::detail {

/// "dt must be positive", for a fixed step that is zero or negative.
inline std::invalid_argument non_positive_step() {
    return std::invalid_argument("dt must be positive");
}

/// A step h so small against the time t that t + h == t: the loop would
/// never reach the end of the interval.
inline std::runtime_error stalled_step(double t, double h) {
    // Seventeen significant digits: enough to tell neighbouring doubles apart.
    std::ostringstream message;
    message.precision(17);
    message << "step does not advance the time: t + h == t at t = " << t << ", h = " << h;
    return std::runtime_error(message.str());
}

/// "component index out of range", from extract_component.
inline std::out_of_range component_index_error() {
    return std::out_of_range("component index out of range");
}

}  // namespace Tavlex::ode::detail
