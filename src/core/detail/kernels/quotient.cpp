#include "core/detail/kernels/quotient.hpp"

#include <cmath>

#include "core/detail/kernels/generate.hpp"

namespace Tavlex::detail {

// Defined here rather than inline in the header: the storage builders
// instantiated for these lambdas then stay inside this translation unit and
// never leave a shared libtavlex as exported symbols.
std::vector<double> divided_doubles(const double* a, std::size_t n, double s) {
    const double r = 1.0 / s;
    if (std::isfinite(s) && s != 0.0 && !std::isnormal(r)) {
        return generate_doubles(n, [a, s](std::size_t i) { return a[i] / s; });
    }
    return generate_doubles(n, [a, r](std::size_t i) { return r * a[i]; });
}

}  // namespace Tavlex::detail
