/*
 * Exposes the optimisers to Python, along with their option and result records. Each option class
 * has a default constructor and read-write fields, so a caller builds one, sets fields and passes
 * it as `opts`; `OptimResult` has no constructor and comes only from the optimisers.
 * `gradient_descent`, `adam` and `bfgs` are wrapped in lambdas that move `x0` into the call inside
 * `with_callback_results`. `numerical_grad` and `newton` are bound directly.
 */
#include "python/core_module/prelude.hpp"

#include "python/core_module/callback_errors.hpp"
#include "python/core_module/core_registration.hpp"
#include "tavlex/optim/optim.hpp"

namespace Tavlex::python {

// The classes are registered before the functions because pybind11 converts each `py::arg` default
// to Python when `def` runs, and that conversion needs the option type already registered.
void register_optim(py::module_& m) {
    using namespace Tavlex::optim;

    // No constructor: results come only from the optimisers. def_readonly
    // returns `x` as a reference into the record that keeps it alive.
    py::class_<OptimResult>(m, "OptimResult")
        .def_readonly("x", &OptimResult::x)
        .def_readonly("f_val", &OptimResult::f_val)
        .def_readonly("iterations", &OptimResult::iterations)
        .def_readonly("converged", &OptimResult::converged)
        .def_readonly("message", &OptimResult::message);

    // The Python names differ from the C++ ones: `GDOption` becomes `GDOptions`, `AdamOptim`
    // becomes `AdamOptions` and `NewtonOptim` becomes `NewtonOptions`; only `BFGSOptions` keeps
    // its name.
    py::class_<GDOption>(m, "GDOptions")
        .def(py::init<>())
        .def_readwrite("lr", &GDOption::lr)
        .def_readwrite("tol", &GDOption::tol)
        .def_readwrite("max_iter", &GDOption::max_iter);

    py::class_<AdamOptim>(m, "AdamOptions")
        .def(py::init<>())
        .def_readwrite("lr", &AdamOptim::lr)
        .def_readwrite("beta1", &AdamOptim::beta1)
        .def_readwrite("beta2", &AdamOptim::beta2)
        .def_readwrite("eps", &AdamOptim::eps)
        .def_readwrite("tol", &AdamOptim::tol)
        .def_readwrite("max_iter", &AdamOptim::max_iter);

    py::class_<NewtonOptim>(m, "NewtonOptions")
        .def(py::init<>())
        .def_readwrite("tol", &NewtonOptim::tol)
        .def_readwrite("max_iter", &NewtonOptim::max_iter)
        .def_readwrite("h", &NewtonOptim::h)
        .def_readwrite("lambda_", &NewtonOptim::lambda_);

    py::class_<BFGSOptions>(m, "BFGSOptions")
        .def(py::init<>())
        .def_readwrite("tol", &BFGSOptions::tol)
        .def_readwrite("max_iter", &BFGSOptions::max_iter);

    // Default option objects are converted to Python once, here. The
    // optimisers that take a gradient run inside with_callback_results, so a
    // gradient returning None is a RuntimeError rather than a TypeError about
    // the optimiser's arguments.
    m.def("numerical_grad", &numerical_grad, py::arg("f"), py::arg("x"), py::arg("eps") = 1e-7);
    m.def(
        "gradient_descent",
        [](const Objective& f, const Gradient& grad, Vector x0, const GDOption& opts) {
            return with_callback_results(
                [&] { return gradient_descent(f, grad, std::move(x0), opts); });
        },
        py::arg("f"), py::arg("grad"), py::arg("x0"), py::arg("opts") = GDOption());
    m.def(
        "adam",
        [](const Objective& f, const Gradient& grad, Vector x0, const AdamOptim& opts) {
            return with_callback_results([&] { return adam(f, grad, std::move(x0), opts); });
        },
        py::arg("f"), py::arg("grad"), py::arg("x0"), py::arg("opts") = AdamOptim());
    // `newton` is bound without `with_callback_results` and takes no gradient, only `f`, `x0` and
    // `opts`.
    m.def("newton", &newton, py::arg("f"), py::arg("x0"), py::arg("opts") = NewtonOptim());
    m.def(
        "bfgs",
        [](const Objective& f, const Gradient& grad, Vector x0, const BFGSOptions& opts) {
            return with_callback_results([&] { return bfgs(f, grad, std::move(x0), opts); });
        },
        py::arg("f"), py::arg("grad"), py::arg("x0"), py::arg("opts") = BFGSOptions());
}

}  // namespace Tavlex::python
