#pragma once

// The vector arithmetic of Runge-Kutta stages: scaling a right-hand side
// result and summing scaled terms, bit for bit as the Vector expressions
// they replace, without their temporaries.

#include <initializer_list>

#include "tavlex/core/vector.hpp"

namespace Tavlex::ode::detail {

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

}  // namespace Tavlex::ode::detail
