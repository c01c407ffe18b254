#include "python/shared/pybind.hpp"

#include <cstring>
#include <memory>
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

// The caller's gradient, or the library's central differences with step eps.
optim::Gradient gradient_of(const Problem& p, double eps) {
    if (p.jac) return gradient(p.jac);
    return
        [f = objective(p.fun), eps](const Vector& x) { return optim::numerical_grad(f, x, eps); };
}

// (x, fun, jac, nit, converged, core message, nfev, njev); nit is the core's
// count, which the Python layer interprets per method.
py::tuple outcome(const optim::OptimResult& r, const Vector& jac, const Problem& p,
                  std::size_t gradient_calls) {
    return py::make_tuple(vector_to_array(r.x), r.f_val, vector_to_array(jac), r.iterations,
                          r.converged, r.message, p.fun->calls(), gradient_calls);
}

// The three optimisers that take a gradient, with the same reporting.
template <typename Options, optim::OptimResult (*method)(const optim::Objective&,
                                                         const optim::Gradient&, Vector, Options)>
py::tuple with_gradient(py::object fun, py::object jac, DoubleArray x0, py::tuple args,
                        const Options& options, double eps) {
    const Problem p = problem(std::move(fun), std::move(jac), args);
    CountedGradient grad(gradient_of(p, eps));
    const optim::OptimResult r =
        method(objective(p.fun), grad.function(), vector_from_array(std::move(x0)), options);
    const Vector final_gradient = grad.at(r.x);
    return outcome(r, final_gradient, p, grad.calls());
}

py::tuple newton(py::object fun, DoubleArray x0, py::tuple args,
                 const optim::NewtonOptim& options) {
    const Problem p = problem(std::move(fun), py::none(), args);
    const optim::OptimResult r =
        optim::newton(objective(p.fun), vector_from_array(std::move(x0)), options);
    // The gradient Newton tests, at the final point: 2 n more evaluations.
    const Vector final_gradient = optim::numerical_grad(objective(p.fun), r.x, options.h);
    return outcome(r, final_gradient, p, 0);
}

}  // namespace

void register_optimize(py::module_& m) {
    m.def("bfgs", [](py::object fun, py::object jac, DoubleArray x0, py::tuple args, double tol,
                     std::uint64_t max_iter, double eps) {
        return with_gradient<optim::BFGSOptions, &optim::bfgs>(
            std::move(fun), std::move(jac), std::move(x0), std::move(args),
            optim::BFGSOptions{tol, max_iter}, eps);
    });
    m.def("gradient_descent", [](py::object fun, py::object jac, DoubleArray x0, py::tuple args,
                                 double lr, double tol, std::uint64_t max_iter, double eps) {
        return with_gradient<optim::GDOption, &optim::gradient_descent>(
            std::move(fun), std::move(jac), std::move(x0), std::move(args),
            optim::GDOption{lr, tol, max_iter}, eps);
    });
    m.def("adam", [](py::object fun, py::object jac, DoubleArray x0, py::tuple args, double lr,
                     double beta1, double beta2, double epsilon, double tol, std::uint64_t max_iter,
                     double eps) {
        return with_gradient<optim::AdamOptim, &optim::adam>(
            std::move(fun), std::move(jac), std::move(x0), std::move(args),
            optim::AdamOptim{lr, beta1, beta2, epsilon, tol, max_iter}, eps);
    });
    m.def("newton", [](py::object fun, DoubleArray x0, py::tuple args, double tol,
                       std::uint64_t max_iter, double h, double lambda_) {
        return newton(std::move(fun), std::move(x0), std::move(args),
                      optim::NewtonOptim{tol, max_iter, h, lambda_});
    });
}

}  // namespace Tavlex::native
