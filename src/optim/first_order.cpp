#include "tavlex/optim/first_order.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "optim/detail/finish.hpp"

namespace Tavlex::optim {

namespace {

constexpr const char* kGDConverged = "converged : |grad| < tol";
constexpr const char* kGDMaxIter = "max iterations reached";
constexpr const char* kAdamConverged = "converged!";
constexpr const char* kAdamMaxIter = "maximum iterations reached";

}  // namespace

OptimResult gradient_descent(const Objective& f, const Gradient& grad, Vector x0, GDOption opts) {
    Vector x = std::move(x0);
    for (std::uint64_t i = 0; i < opts.max_iter; ++i) {
        const Vector g = grad(x);
        // Strict test: a NaN norm, or tol <= 0, never counts as converged.
        if (g.norm() < opts.tol)
            return detail::finish(f, std::move(x), i, Exit::converged, kGDConverged);
        // The subtraction checks sizes: a gradient of the wrong size fails
        // here with x's size named first.
        x = x - g * opts.lr;
    }
    return detail::finish(f, std::move(x), opts.max_iter, Exit::iteration_limit, kGDMaxIter);
}

OptimResult adam(const Objective& f, const Gradient& grad, Vector x0, AdamOptim opts) {
    const double beta1 = opts.beta1;
    const double beta2 = opts.beta2;
    Vector x = std::move(x0);
    const std::size_t n = x.size();
    Vector m(n);  // first-moment estimate
    Vector v(n);  // second-moment estimate
    // x, m and v all have n elements, so only the caller's gradient needs the
    // checked access: a short gradient raises the index error at its size.
    double* xs = x.data().data();
    double* ms = m.data().data();
    double* vs = v.data().data();
    for (std::uint64_t t = 1; t <= opts.max_iter; ++t) {
        const Vector g = grad(x);
        if (g.norm() < opts.tol)
            return detail::finish(f, std::move(x), t, t - 1, Exit::converged, kAdamConverged);
        // 1. Moment updates, in the stated groupings (no fused multiply-add).
        for (std::size_t i = 0; i < n; ++i) {
            const double gi = g[i];
            ms[i] = (1.0 - beta1) * gi + beta1 * ms[i];
            vs[i] = (gi * (1.0 - beta2)) * gi + beta2 * vs[i];
        }
        // 2. Bias corrections, once per step with the standard power function.
        const double step = static_cast<double>(t);
        const double c1 = 1.0 - std::pow(beta1, step);
        const double c2 = 1.0 - std::pow(beta2, step);
        // 3. The step; beta = 1 makes c zero and the step NaN or infinite,
        // which is not detected.
        for (std::size_t i = 0; i < n; ++i) {
            xs[i] = xs[i] - ((ms[i] / c1) * opts.lr) / (std::sqrt(vs[i] / c2) + opts.eps);
        }
    }
    return detail::finish(f, std::move(x), opts.max_iter, Exit::iteration_limit, kAdamMaxIter);
}

}  // namespace Tavlex::optim
