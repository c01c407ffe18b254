#include "tavlex/ode/rk45.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ode/detail/dormand_prince.hpp"
#include "ode/detail/recording.hpp"
#include "ode/detail/stage_arithmetic.hpp"

namespace Tavlex::ode {

namespace {

// Step-length controller: factor = 0.9 · norm^(-1/5), kept within [0.1, 10].
// Safety factor below the optimal step ratio, so the next attempt is likely to pass.
constexpr double kSafety = 0.9;
// -1/(q + 1) with q = 4, the order of the embedded error estimate.
constexpr double kErrorExponent = -0.2;
// Largest growth of the step in one proposal, also used when the norm is 0.
constexpr double kMaxFactor = 10.0;
// Largest shrink of the step in one proposal, also used for a NaN factor.
constexpr double kMinFactor = 0.1;
// An attempt is accepted when its error norm is at most this.
constexpr double kAcceptNorm = 1.0;

// Time of a stage with node c = num / den.
double stage_time(double t, double hu, detail::dopri::Node c) {
    return (hu * c.num) / c.den + t;
}

// Root mean square of err_i / s_i with s_i = max(|y5_i|, |y_i|) · rtol + atol,
// summed from 0.0 in index order. An empty state gives 0 / 0, a NaN, which
// rejects every attempt. All three vectors have the same length here.
double error_norm(const Vector& err, const Vector& y5, const Vector& y, double rtol, double atol) {
    const std::vector<double>& e = err.data();
    const std::vector<double>& a = y5.data();
    const std::vector<double>& b = y.data();
    double sum = 0.0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        const double scale = std::max(std::abs(a[i]), std::abs(b[i])) * rtol + atol;
        const double q = e[i] / scale;
        sum = sum + q * q;
    }
    return std::sqrt(sum / static_cast<double>(e.size()));
}

// The next step length after an attempt of length hu (accepted or not).
double propose_step(double norm, double hu, const RK45Option& opts) {
    double factor = norm == 0.0 ? kMaxFactor : std::pow(norm, kErrorExponent) * kSafety;
    if (factor > kMaxFactor) factor = kMaxFactor;
    // Written so that a NaN factor (from a NaN norm) also lands on the minimum.
    if (!(factor > kMinFactor)) factor = kMinFactor;
    double h = factor * hu;
    if (opts.dt_min > h) h = opts.dt_min;
    if (h > opts.dt_max) h = opts.dt_max;
    return h;
}

}  // namespace

Odesoln rk45(RhsFunction f, double t0, double t_end, Vector y0, RK45Option opts) {
    using namespace detail::dopri;
    using detail::combine;
    using detail::scale_in_place;

    // 1. Record the initial point; nothing is checked.
    Odesoln sol;
    double t = t0;
    Vector y = std::move(y0);
    detail::record_point(sol, t, y);
    // 2. No attempt allowed.
    if (opts.max_steps == 0) return sol;

    // 3. The first attempt uses dt_init as given, not clamped to [dt_min, dt_max].
    double h = opts.dt_init;
    std::size_t attempts = 0;
    const double t_stop = detail::end_bound(t_end);
    Vector arg(y.size()), y5(y.size()), err(y.size());

    // 4. Attempts. Every stage value k_i carries the factor hu, and every sum is
    // formed left to right starting from y (err from its k1 term).
    while (t < t_stop) {
        const double hu = (t_end - t) < h ? (t_end - t) : h;
        // A zero-length attempt passes: it is defined (dt_init = 0 records a
        // copy of the first point) and its proposal then grows.
        detail::check_time_advances(t, hu);
        // One value for the sixth and seventh stages and the new time.
        const double t6 = hu + t;

        // 4.1 The seven stages; a wrong length from f fails in the first sum
        // that meets it (for k1: y + k1·a21).
        Vector k1 = f(t, y);
        scale_in_place(k1, hu);
        combine(arg, y, {{a21, k1}});
        Vector k2 = f(stage_time(t, hu, c2), arg);
        scale_in_place(k2, hu);
        combine(arg, y, {{a31, k1}, {a32, k2}});
        Vector k3 = f(stage_time(t, hu, c3), arg);
        scale_in_place(k3, hu);
        combine(arg, y, {{a41, k1}, {a42, k2}, {a43, k3}});
        Vector k4 = f(stage_time(t, hu, c4), arg);
        scale_in_place(k4, hu);
        combine(arg, y, {{a51, k1}, {a52, k2}, {a53, k3}, {a54, k4}});
        Vector k5 = f(stage_time(t, hu, c5), arg);
        scale_in_place(k5, hu);
        combine(arg, y, {{a61, k1}, {a62, k2}, {a63, k3}, {a64, k4}, {a65, k5}});
        Vector k6 = f(t6, arg);
        scale_in_place(k6, hu);
        combine(y5, y, {{b1, k1}, {b3, k3}, {b4, k4}, {b5, k5}, {b6, k6}});
        Vector k7 = f(t6, y5);
        scale_in_place(k7, hu);
        combine(err, {e1, k1}, {{e3, k3}, {e4, k4}, {e5, k5}, {e6, k6}, {e7, k7}});

        // 4.2 Accept or reject; a rejected attempt leaves t and y as they were.
        const double norm = error_norm(err, y5, y, opts.rtol, opts.atol);
        if (norm <= kAcceptNorm) {
            t = t6;
            std::swap(y, y5);
            detail::record_point(sol, t, y);
        }

        // 4.3 Propose the next length from the length actually attempted.
        h = propose_step(norm, hu, opts);

        // 4.4 The budget counts attempts, rejected ones included.
        if (++attempts == opts.max_steps) break;
    }
    return sol;
}

}  // namespace Tavlex::ode
