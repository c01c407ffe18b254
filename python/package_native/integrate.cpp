/*
 * Binds the library's rk45, rk4 and euler integrators as tavlex._native functions that take a
 * Python fun(t, y, *args). Each wraps fun in a shared Callback that counts its calls and runs the
 * library routine through right_hand_side. It then packs the resulting Odesoln into an
 * IntegrationRun of copied NumPy arrays, the call count and the library's own end test. rk4 and
 * euler share one template, instantiated with the library function. A Python error raised by fun
 * leaves as py::error_already_set.
 */
#include "python/shared/pybind.hpp"

#include <cstddef>
#include <memory>
#include <utility>

#include "python/package_native/callbacks.hpp"
#include "python/package_native/package_registration.hpp"
#include "python/shared/numpy_exchange.hpp"
#include "tavlex/ode/ode.hpp"

namespace Tavlex::native {

namespace {

using python::DoubleArray;

// What an integrator gives solve_ivp: the record as arrays, the evaluations
// of fun, and whether the record reaches t_end by the library's own test.
struct IntegrationRun {
    py::array_t<double> t;       // shape (points,)
    // With no points at all, states_to_array gives shape (0,) rather than (0, n).
    py::array_t<double> states;  // shape (points, n): row i is the state at t[i]
    std::size_t nfev;
    bool reached_end;
};

// The call count is read only after the integrator returns, so it counts every evaluation of fun.
// Both arrays are copies and stay valid once the solution is gone.
IntegrationRun run_of(const ode::Odesoln& solution, double t_end, const Callback& fun) {
    return IntegrationRun{python::doubles_to_array(solution.t), python::states_to_array(solution.y),
                          fun.calls(), ode::reached_end(solution, t_end)};
}

// The label "fun(t, y)" names the callable in the TypeError or ValueError that read_vector raises
// for a bad result.
std::shared_ptr<Callback> rhs_callback(py::object fun, py::tuple args) {
    return std::make_shared<Callback>(std::move(fun), std::move(args), "fun(t, y)");
}

IntegrationRun rk45(py::object fun, double t0, double t_end, DoubleArray y0, py::tuple args,
                    double rtol, double atol, double first_step, double min_step, double max_step,
                    std::size_t max_steps) {
    // The shared pointer is held here as well as in the right-hand side, so the count can still be
    // read after integration.
    auto callback = rhs_callback(std::move(fun), std::move(args));
    const ode::RK45Option options{rtol, atol, first_step, min_step, max_step, max_steps};
    const ode::Odesoln solution = ode::rk45(right_hand_side(callback), t0, t_end,
                                            python::vector_from_array(std::move(y0)), options);
    return run_of(solution, t_end, *callback);
}

// Only routines with the signature (rhs, t0, t_end, y0, step) fit here, and step is passed on
// unchanged.
template <ode::Odesoln (*method)(ode::RhsFunction, double, double, Vector, double)>
IntegrationRun fixed_step(py::object fun, double t0, double t_end, DoubleArray y0, py::tuple args,
                          double step) {
    auto callback = rhs_callback(std::move(fun), std::move(args));
    const ode::Odesoln solution = method(right_hand_side(callback), t0, t_end,
                                         python::vector_from_array(std::move(y0)), step);
    return run_of(solution, t_end, *callback);
}

}  // namespace

void register_integrate(py::module_& m) {
    py::class_<IntegrationRun>(m, "IntegrationRun")
        .def_readonly("t", &IntegrationRun::t)
        .def_readonly("states", &IntegrationRun::states)
        .def_readonly("nfev", &IntegrationRun::nfev)
        .def_readonly("reached_end", &IntegrationRun::reached_end);
    // Every argument after y0 is keyword-only, and none has a default.
    m.def("rk45", &rk45, py::arg("fun"), py::arg("t0"), py::arg("t_end"), py::arg("y0"),
          py::kw_only(), py::arg("args"), py::arg("rtol"), py::arg("atol"), py::arg("first_step"),
          py::arg("min_step"), py::arg("max_step"), py::arg("max_steps"));
    m.def("rk4", &fixed_step<&ode::rk4>, py::arg("fun"), py::arg("t0"), py::arg("t_end"),
          py::arg("y0"), py::kw_only(), py::arg("args"), py::arg("step"));
    m.def("euler", &fixed_step<&ode::euler>, py::arg("fun"), py::arg("t0"), py::arg("t_end"),
          py::arg("y0"), py::kw_only(), py::arg("args"), py::arg("step"));
}

}  // namespace Tavlex::native
