// First steps with the C++ library: a linear solve, an ODE and a minimisation.
// Built and run by the test suite (tests/test_docs_examples.py), which
// compares its output with first_steps.out.
#include <cstdio>
#include <vector>

#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/linalg/linalg.hpp"
#include "tavlex/ode/ode.hpp"
#include "tavlex/optim/optim.hpp"

using Tavlex::Matrix;
using Tavlex::Vector;
using Values = std::vector<double>;

int main() {
    // A x = b through one LU decomposition.
    const Matrix A(2, 2, Values{4.0, 1.0, 2.0, 3.0});
    const Vector b(Values{1.0, 2.0});
    const Vector x = Tavlex::linalg::solve(A, b);
    std::printf("solve: %s\n", x.repr().c_str());
    std::printf("det:   %.4f\n", Tavlex::linalg::det(A));

    // y' = -y from y(0) = 1 with classic Runge-Kutta, dt = 0.1.
    auto decay = [](double, const Vector& y) { return -y; };
    const Tavlex::ode::Odesoln sol = Tavlex::ode::rk4(decay, 0.0, 1.0, Vector(Values{1.0}), 0.1);
    std::printf("rk4:   %zu points, y(1) = %.8f\n", sol.t.size(), sol.y.back()[0]);

    // Minimise (x0 - 1)^2 + 2 (x1 + 3)^2 with BFGS and the default options.
    auto f = [](const Vector& v) { return (v[0] - 1) * (v[0] - 1) + 2 * (v[1] + 3) * (v[1] + 3); };
    auto grad = [](const Vector& v) { return Vector(Values{2 * (v[0] - 1), 4 * (v[1] + 3)}); };
    const Tavlex::optim::OptimResult r =
        Tavlex::optim::bfgs(f, grad, Vector(Values{0.0, 0.0}), Tavlex::optim::BFGSOptions{});
    std::printf("bfgs:  %s after %llu steps, x = %s\n", r.message.c_str(),
                static_cast<unsigned long long>(r.iterations), r.x.repr().c_str());
    return 0;
}
