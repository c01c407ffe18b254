// Checks that the numerical derivatives and the optimisers call the objective
// and the gradient they are given where they stand, never copying them: a
// callable that captures data of its own (a whole data set, say) would
// otherwise be copied on every iteration, captures included. Each callable
// below is a std::function around a functor that counts its copies.
//
// Exit status: 0 no copy, 1 a copy (described on stderr).

#include <cstdio>
#include <functional>
#include <vector>

#include "tavlex/core/vector.hpp"
#include "tavlex/optim/optim.hpp"

namespace {

using Tavlex::Vector;
namespace optim = Tavlex::optim;

int copies = 0;

// Copying counts; moving does not (std::function may move what it wraps).
struct Counted {
    Counted() = default;
    Counted(const Counted&) { ++copies; }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted&) {
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
    ~Counted() = default;
};

// The quadratic (x - c) . (x - c) and its gradient 2 (x - c), c = (1, -2).
struct Quadratic : Counted {
    double operator()(const Vector& x) const {
        const Vector d = x - Vector(std::vector<double>{1.0, -2.0});
        return d.dot(d);
    }
};
struct QuadraticGradient : Counted {
    Vector operator()(const Vector& x) const {
        return (x - Vector(std::vector<double>{1.0, -2.0})) * 2.0;
    }
};

bool check(const char* routine, const std::function<void()>& run) {
    copies = 0;
    run();
    if (copies == 0) return true;
    std::fprintf(stderr, "%s copied its callables %d times\n", routine, copies);
    return false;
}

}  // namespace

int main() {
    const optim::Objective f{Quadratic{}};
    const optim::Gradient grad{QuadraticGradient{}};
    const Vector x0(2, 0.0);
    // A few iterations each: a copy per iteration or per call shows either way.
    optim::GDOption gd;
    gd.max_iter = 5;
    optim::AdamOptim adam;
    adam.max_iter = 5;
    optim::NewtonOptim newton;
    newton.max_iter = 3;
    optim::BFGSOptions bfgs;
    bfgs.max_iter = 3;
    bool ok = true;
    ok &= check("numerical_grad", [&] { (void)optim::numerical_grad(f, x0, 1e-7); });
    ok &= check("numerical_hessian", [&] { (void)optim::numerical_hessian(f, x0, 1e-5); });
    ok &= check("gradient_descent", [&] { (void)optim::gradient_descent(f, grad, x0, gd); });
    ok &= check("adam", [&] { (void)optim::adam(f, grad, x0, adam); });
    ok &= check("newton", [&] { (void)optim::newton(f, x0, newton); });
    ok &= check("bfgs", [&] { (void)optim::bfgs(f, grad, x0, bfgs); });
    return ok ? 0 : 1;
}
