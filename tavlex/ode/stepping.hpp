#pragma once

// Pieces shared by the integrators: the end-of-interval test, the recording
// rule, the stage arithmetic and the failure messages.

#include <initializer_list>
#include <stdexcept>

#include "tavlex/core/vector.hpp"
#include "tavlex/ode/solution.hpp"

namespace Tavlex::ode::detail {

/// A working time less than this below t_end counts as the end of the
/// interval, so accumulated rounding does not leave a sliver of a last step.
constexpr double kEndTolerance = 1e-12;

/// Appends the point (t, a copy of y) to the record.
inline void record_point(Odesoln& sol, double t, const Vector& y) {
    sol.t.push_back(t);
    sol.y.push_back(y);
}

/// Makes k the stage value h·k: element i becomes h × k[i], the value of the
/// Vector product `k * h`. Done in place because a right-hand side result is
/// a fresh vector that only the solver holds.
void scale_in_place(Vector& k, double h);

/// Coefficient of a term added as it stands: 1 × x is exactly x for every
/// double, so `base + k` and `base + 1·k` agree bit for bit.
constexpr double kUnscaled = 1.0;

/// One term c·k of a stage sum.
struct Scaled {
    double coeff;
    const Vector& k;
};

/// out = base + c1·k1 + c2·k2 + ..., summed left to right: element i is
/// ((base[i] + c1 × k1[i]) + c2 × k2[i]) + ..., bit for bit the Vector
/// expression `base + k1 * c1 + k2 * c2 + ...` without its temporaries.
/// The lengths are checked first, term by term in the order those sums would
/// check them, so a wrong length throws the Vector sum's size-mismatch error
/// with base's length first, before anything is written. `out` may be `base`
/// but none of the k. Cost: one pass over the elements per term.
void combine(Vector& out, const Vector& base, std::initializer_list<Scaled> terms);

/// out = c0·k0 + c1·k1 + ...: the same, starting from the first term's product.
void combine(Vector& out, Scaled first, std::initializer_list<Scaled> terms);

/// "dt must be positive", for a fixed step that is zero or negative.
std::invalid_argument non_positive_step();

/// A fixed step h so small against the time t that t + h == t: the loop
/// would never reach the end of the interval.
std::runtime_error stalled_step(double t, double h);

/// "component index out of range", from extract_component.
std::out_of_range component_index_error();

}  // namespace Tavlex::ode::detail
