#include "python/core_module/prelude.hpp"

#include <cstddef>
#include <string>

#include "python/core_module/callback_errors.hpp"
#include "python/core_module/core_registration.hpp"
#include "python/shared/numpy_exchange.hpp"
#include "tavlex/ode/ode.hpp"

namespace Tavlex::python {

namespace {

// rk45 ends without error when its attempt budget runs out, and the record it
// returns then looks finished. So the caller is told, the way SciPy's odeint
// reports excess work: a RuntimeWarning naming the time reached, t_end and
// max_steps (floats as Python writes them, so they read back exactly). Under
// an "error" warning filter the warning is raised instead of the result.
void warn_if_stopped_short(const ode::Odesoln& sol, double t_end, std::size_t max_steps) {
    if (ode::reached_end(sol, t_end)) return;
    const std::string message =
        "rk45 stopped at t = " + py::repr(py::float_(sol.t.back())).cast<std::string>() +
        " before t_end = " + py::repr(py::float_(t_end)).cast<std::string>() +
        ": the attempt budget max_steps = " + std::to_string(max_steps) + " ran out";
    if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) != 0) throw py::error_already_set();
}

}  // namespace

void register_ode(py::module_& m) {
    using ode::Odesoln;
    using ode::RK45Option;

    // No constructor: records come only from the solvers.
    py::class_<Odesoln>(m, "ODESolution")
        .def_property_readonly("t", [](const Odesoln& sol) { return sol.t; })
        // Each element refers to the stored state (no copy) and keeps the
        // record alive, so item assignment on it changes the record.
        .def_property_readonly(
            "y",
            [](Odesoln& sol) {
                // Taking the record by reference lets pybind11 reject a foreign
                // `self`; casting its address back finds the owning Python object.
                const py::object self = py::cast(&sol, py::return_value_policy::reference);
                py::list states;
                for (Vector& state : sol.y) {
                    states.append(
                        py::cast(&state, py::return_value_policy::reference_internal, self));
                }
                return states;
            })
        .def("t_array", [](const Odesoln& sol) { return doubles_to_array(sol.t); })
        .def("y_array", [](const Odesoln& sol) { return states_to_array(sol.y); });

    py::class_<RK45Option>(m, "RK45Options")
        .def(py::init<>())
        .def_readwrite("rtol", &RK45Option::rtol)
        .def_readwrite("atol", &RK45Option::atol)
        .def_readwrite("dt_init", &RK45Option::dt_init)
        .def_readwrite("dt_min", &RK45Option::dt_min)
        .def_readwrite("dt_max", &RK45Option::dt_max)
        .def_readwrite("max_steps", &RK45Option::max_steps);

    // The solvers run inside with_callback_results, so that a right-hand side
    // returning None surfaces as RuntimeError rather than as a TypeError about
    // the arguments of the solver.
    m.def(
        "euler",
        [](ode::RhsFunction f, double t0, double t_end, Vector y0, double dt) {
            return with_callback_results(
                [&] { return ode::euler(std::move(f), t0, t_end, std::move(y0), dt); });
        },
        py::arg("f"), py::arg("t0"), py::arg("t_end"), py::arg("y0"), py::arg("dt"),
        "Euler method");
    m.def(
        "rk4",
        [](ode::RhsFunction f, double t0, double t_end, Vector y0, double dt) {
            return with_callback_results(
                [&] { return ode::rk4(std::move(f), t0, t_end, std::move(y0), dt); });
        },
        py::arg("f"), py::arg("t0"), py::arg("t_end"), py::arg("y0"), py::arg("dt"),
        "Classic 4th-order Runge-Kutta");
    // The default record is converted to a Python object here, once.
    m.def(
        "rk45",
        [](ode::RhsFunction f, double t0, double t_end, Vector y0, const RK45Option& opts) {
            Odesoln sol = with_callback_results(
                [&] { return ode::rk45(std::move(f), t0, t_end, std::move(y0), opts); });
            warn_if_stopped_short(sol, t_end, opts.max_steps);
            return sol;
        },
        py::arg("f"), py::arg("t0"), py::arg("t_end"), py::arg("y0"),
        py::arg("opts") = RK45Option(), "Dormand-Prince RK45 (adaptive step)");
    m.def("extract_component", &ode::extract_component);
}

}  // namespace Tavlex::python
