#include "tavlex/ode/fixed_step.hpp"

#include <utility>

#include "ode/detail/errors.hpp"
#include "ode/detail/recording.hpp"
#include "ode/detail/stage_arithmetic.hpp"

namespace Tavlex::ode {

namespace {

// RK4 stage node and stage coefficient: the midpoint stages sit at t + h/2
// and are fed y + k/2.
constexpr double kRk4Half = 0.5;
// Weight of k2 and k3 in the combination k1 + 2·k2 + 2·k3 + k4.
constexpr double kRk4Double = 2.0;
// The double nearest 1/6. Multiplying by it is not the same as dividing by 6,
// and the multiplication is what fixes the results.
constexpr double kRk4Sixth = 0.16666666666666666;

// The frame shared by euler and rk4. `step(t, h, y, next)` writes the state
// after a step of length h from (t, y) into `next`, which already has y's
// length; the two buffers then trade places, so the frame allocates nothing
// per step beyond the recorded copy.
template <typename Step>
Odesoln integrate_fixed(double t0, double t_end, Vector y0, double dt, Step step) {
    Odesoln sol;
    double t = t0;
    Vector y = std::move(y0);
    detail::record_point(sol, t, y);
    const double t_stop = detail::end_bound(t_end);
    Vector next(y.size());
    while (t < t_stop) {
        const double h = (t_end - t) < dt ? (t_end - t) : dt;
        // Without this the end test never fails once dt drops below half an
        // ulp of t. A NaN h ends the loop after one step.
        detail::check_time_advances(t, h);
        step(t, h, y, next);
        t = t + h;
        std::swap(y, next);
        detail::record_point(sol, t, y);
    }
    return sol;
}

// Euler: next = y + h·f(t, y).
void euler_step(const RhsFunction& f, double t, double h, const Vector& y, Vector& next) {
    const Vector k = f(t, y);
    detail::combine(next, y, {{h, k}});
}

// Classic RK4 with stage values k_i = h·f(...). `arg` is scratch space for the
// stage arguments. Stage times are h × 0.5 + t; t_next is the very value the
// frame then takes as the new time.
void rk4_step(const RhsFunction& f, Vector& arg, double t, double h, const Vector& y,
              Vector& next) {
    const double t_mid = h * kRk4Half + t;
    const double t_next = t + h;
    Vector k1 = f(t, y);
    detail::scale_in_place(k1, h);
    detail::combine(arg, y, {{kRk4Half, k1}});
    Vector k2 = f(t_mid, arg);
    detail::scale_in_place(k2, h);
    detail::combine(arg, y, {{kRk4Half, k2}});
    Vector k3 = f(t_mid, arg);
    detail::scale_in_place(k3, h);
    detail::combine(arg, y, {{detail::kUnscaled, k3}});
    Vector k4 = f(t_next, arg);
    detail::scale_in_place(k4, h);
    // ((k1 + k2·2) + k3·2) + k4, then times 1/6, then added to y. Only k4 can
    // have a wrong length here; the earlier stages passed through a sum with y.
    detail::combine(arg, {detail::kUnscaled, k1},
                    {{kRk4Double, k2}, {kRk4Double, k3}, {detail::kUnscaled, k4}});
    detail::scale_in_place(arg, kRk4Sixth);
    detail::combine(next, y, {{detail::kUnscaled, arg}});
}

}  // namespace

Odesoln euler(RhsFunction f, double t0, double t_end, Vector y0, double dt) {
    if (dt <= 0.0) throw detail::non_positive_step();
    return integrate_fixed(
        t0, t_end, std::move(y0), dt,
        [&f](double t, double h, const Vector& y, Vector& next) { euler_step(f, t, h, y, next); });
}

Odesoln rk4(RhsFunction f, double t0, double t_end, Vector y0, double dt) {
    if (dt <= 0.0) throw detail::non_positive_step();
    Vector arg(y0.size());
    return integrate_fixed(t0, t_end, std::move(y0), dt,
                           [&f, &arg](double t, double h, const Vector& y, Vector& next) {
                               rk4_step(f, arg, t, h, y, next);
                           });
}

}  // namespace Tavlex::ode
