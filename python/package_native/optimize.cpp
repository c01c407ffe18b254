#include "python/shared/pybind.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "python/package_native/callbacks.hpp"
#include "python/package_native/package_registration.hpp"
#include "python/shared/numpy_exchange.hpp"
#include "tavlex/optim/optim.hpp"

namespace Tavlex::native {

namespace {

using python::DoubleArray;
using python::vector_from_array;
using python::vector_to_array;

// The gradient the optimisers call, counted, with its last argument and
// value kept: most exits stop at the point where the gradient was last
// evaluated, and the result reports that gradient without a new evaluation.
class CountedGradient {
  public:
    explicit CountedGradient(optim::Gradient g) : g_(std::move(g)) {}

    optim::Gradient function() {
        return [self = this](const Vector& x) {
            ++self->calls_;
            Vector g = self->g_(x);
            self->last_x_ = x;
            self->last_g_ = g;
            self->evaluated_ = true;
            return g;
        };
    }

    /// The gradient at x: the last value when it was taken at exactly x (bit
    /// for bit), else a new (counted) evaluation.
    Vector at(const Vector& x) {
        const bool same =
            evaluated_ && last_x_.size() == x.size() &&
            std::memcmp(last_x_.data().data(), x.data().data(), x.size() * sizeof(double)) == 0;
        return same ? last_g_ : function()(x);
    }

    std::size_t calls() const { return calls_; }

  private:
    optim::Gradient g_;
    Vector last_x_{0};
    Vector last_g_{0};
    bool evaluated_ = false;
    std::size_t calls_ = 0;
};

struct Problem {
    std::shared_ptr<Callback> fun;
    std::shared_ptr<Callback> jac;  // null: central differences of fun
};

Problem problem(py::object fun, py::object jac, const py::tuple& args) {
    Problem p{std::make_shared<Callback>(std::move(fun), args, "fun(x)"), nullptr};
    if (!jac.is_none()) p.jac = std::make_shared<Callback>(std::move(jac), args, "jac(x)");
    return p;
}

// The caller's gradient, or the library's central differences with `step`.
optim::Gradient gradient_of(const Problem& p, double step) {
    if (p.jac) return gradient(p.jac);
    return
        [f = objective(p.fun), step](const Vector& x) { return optim::numerical_grad(f, x, step); };
}

// What an optimiser gives minimize, under SciPy's names: nit counts the
// updates of x made, status is SciPy's code of the exit.
struct MinimizeRun {
    py::array_t<double> x;
    double fun;
    py::array_t<double> jac;
    std::uint64_t nit;
    std::size_t nfev;
    std::size_t njev;
    int status;
};

// SciPy's codes where SciPy has the exit (0 success, 1 iteration limit), and
// 2 for the one it does not have.
int status_of(optim::Exit exit) {
    switch (exit) {
        case optim::Exit::converged:
            return 0;
        case optim::Exit::iteration_limit:
            return 1;
        case optim::Exit::singular_hessian:
            return 2;
    }
    throw std::logic_error("an optimiser exit without a status code");
}

MinimizeRun run_of(const optim::OptimResult& r, const Vector& jac, const Problem& p,
                   std::size_t gradient_calls) {
    return MinimizeRun{vector_to_array(r.x), r.f_val,        vector_to_array(jac), r.steps,
                       p.fun->calls(),       gradient_calls, status_of(r.exit)};
}

// The three optimisers that take a gradient, with the same reporting.
template <typename Options, optim::OptimResult (*method)(const optim::Objective&,
                                                         const optim::Gradient&, Vector, Options)>
MinimizeRun with_gradient(py::object fun, py::object jac, DoubleArray x0, const py::tuple& args,
                          const Options& options, double gradient_step) {
    const Problem p = problem(std::move(fun), std::move(jac), args);
    CountedGradient grad(gradient_of(p, gradient_step));
    const optim::OptimResult r =
        method(objective(p.fun), grad.function(), vector_from_array(std::move(x0)), options);
    const Vector final_gradient = grad.at(r.x);
    return run_of(r, final_gradient, p, grad.calls());
}

MinimizeRun newton(py::object fun, DoubleArray x0, const py::tuple& args,
                   const optim::NewtonOptim& options) {
    const Problem p = problem(std::move(fun), py::none(), args);
    const optim::OptimResult r =
        optim::newton(objective(p.fun), vector_from_array(std::move(x0)), options);
    // The gradient Newton tests, at the final point: 2 n more evaluations.
    const Vector final_gradient = optim::numerical_grad(objective(p.fun), r.x, options.h);
    return run_of(r, final_gradient, p, 0);
}

}  // namespace

// The keywords are the package's option names (SciPy's where SciPy has one);
// `eps` is the step of the central differences for bfgs and
// gradient_descent, and Adam's own constant for adam, whose difference step
// is `gradient_step`.
void register_optimize(py::module_& m) {
    py::class_<MinimizeRun>(m, "MinimizeRun")
        .def_readonly("x", &MinimizeRun::x)
        .def_readonly("fun", &MinimizeRun::fun)
        .def_readonly("jac", &MinimizeRun::jac)
        .def_readonly("nit", &MinimizeRun::nit)
        .def_readonly("nfev", &MinimizeRun::nfev)
        .def_readonly("njev", &MinimizeRun::njev)
        .def_readonly("status", &MinimizeRun::status);
    m.def(
        "bfgs",
        [](py::object fun, py::object jac, DoubleArray x0, const py::tuple& args, double gtol,
           std::uint64_t maxiter, double eps) {
            return with_gradient<optim::BFGSOptions, &optim::bfgs>(
                std::move(fun), std::move(jac), std::move(x0), args,
                optim::BFGSOptions{gtol, maxiter}, eps);
        },
        py::arg("fun"), py::arg("jac"), py::arg("x0"), py::kw_only(), py::arg("args"),
        py::arg("gtol"), py::arg("maxiter"), py::arg("eps"));
    m.def(
        "gradient_descent",
        [](py::object fun, py::object jac, DoubleArray x0, const py::tuple& args, double lr,
           double gtol, std::uint64_t maxiter, double eps) {
            return with_gradient<optim::GDOption, &optim::gradient_descent>(
                std::move(fun), std::move(jac), std::move(x0), args,
                optim::GDOption{lr, gtol, maxiter}, eps);
        },
        py::arg("fun"), py::arg("jac"), py::arg("x0"), py::kw_only(), py::arg("args"),
        py::arg("lr"), py::arg("gtol"), py::arg("maxiter"), py::arg("eps"));
    m.def(
        "adam",
        [](py::object fun, py::object jac, DoubleArray x0, const py::tuple& args, double lr,
           double beta1, double beta2, double eps, double gtol, std::uint64_t maxiter,
           double gradient_step) {
            return with_gradient<optim::AdamOptim, &optim::adam>(
                std::move(fun), std::move(jac), std::move(x0), args,
                optim::AdamOptim{lr, beta1, beta2, eps, gtol, maxiter}, gradient_step);
        },
        py::arg("fun"), py::arg("jac"), py::arg("x0"), py::kw_only(), py::arg("args"),
        py::arg("lr"), py::arg("beta1"), py::arg("beta2"), py::arg("eps"), py::arg("gtol"),
        py::arg("maxiter"), py::arg("gradient_step"));
    m.def(
        "newton",
        [](py::object fun, DoubleArray x0, const py::tuple& args, double gtol,
           std::uint64_t maxiter, double h, double lambda_) {
            return newton(std::move(fun), std::move(x0), args,
                          optim::NewtonOptim{gtol, maxiter, h, lambda_});
        },
        py::arg("fun"), py::arg("x0"), py::kw_only(), py::arg("args"), py::arg("gtol"),
        py::arg("maxiter"), py::arg("h"), py::arg("lambda_"));
}

}  // namespace Tavlex::native
