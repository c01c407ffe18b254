// Tavlex from C++: a linear system and its determinant, an ODE and a
// minimisation, with the library's own types and a C++ lambda for every
// function the solvers call back.
//
// Build it against an installed Tavlex with the CMakeLists.txt beside it, or
// with pkg-config:
//   c++ -std=c++17 tour.cpp $(pkg-config --cflags --libs tavlex) -o tour
//
// Each line shows one result: a label, the 64-bit pattern of each double in
// hexadecimal, then after '#' the values in decimal. Tavlex fixes the order
// of every floating-point operation, so the patterns are the ones the Python
// module _Tavlex gives for the same inputs, whatever the optimisation level.
// The callbacks below do their arithmetic with Tavlex operations only, so
// they too compute exactly what their Python twins compute.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <tavlex/tavlex.hpp>

namespace {

using Tavlex::Matrix;
using Tavlex::Vector;

std::uint64_t bit_pattern(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// "label  bits bits ...  # value value ..."
void print_doubles(const char* label, const std::vector<double>& values) {
    std::printf("%-16s", label);
    for (double v : values) {
        std::printf(" %016llx", static_cast<unsigned long long>(bit_pattern(v)));
    }
    std::printf("  #");
    for (double v : values) {
        std::printf(" %.17g", v);
    }
    std::printf("\n");
}

void print_text(const char* label, const std::string& text) {
    std::printf("%-16s %s\n", label, text.c_str());
}

void linear_system() {
    // A x = b with the solution (1, -2, -2) in exact arithmetic; the computed
    // one is within a few units in the last place of it.
    const Matrix A(3, 3, {3.0, 2.0, -1.0, 2.0, -2.0, 4.0, -1.0, 0.5, -1.0});
    const Vector b(std::vector<double>{1.0, -2.0, 0.0});
    print_doubles("solve", Tavlex::linalg::solve(A, b).data());
    print_doubles("det", {Tavlex::linalg::det(A)});

    // A singular matrix: solve throws, det returns exactly 0.0.
    const Matrix singular(2, 2, {1.0, 2.0, 2.0, 4.0});
    try {
        Tavlex::linalg::solve(singular, Vector(2, 1.0));
    } catch (const Tavlex::linalg::SingularMatrixError& error) {
        print_text("singular", error.what());
    }
}

void decay() {
    // y' = -y from t = 0 to 1: y(1) = y(0) / e.
    auto rhs = [](double /*t*/, const Vector& y) { return -y; };
    Tavlex::ode::RK45Option opts;
    opts.rtol = 1e-9;
    opts.atol = 1e-12;
    const Tavlex::ode::Odesoln sol =
        Tavlex::ode::rk45(rhs, 0.0, 1.0, Vector(std::vector<double>{1.0, 2.0}), opts);
    print_text("rk45.points", std::to_string(sol.t.size()));
    print_doubles("rk45.t_end", {sol.t.back()});
    print_doubles("rk45.y_end", sol.y.back().data());
}

void quadratic() {
    // f(x) = (x - c) . Q (x - c), gradient 2 Q (x - c); minimum at x = c.
    const Matrix Q(2, 2, {3.0, 1.0, 1.0, 2.0});
    const Vector c(std::vector<double>{1.0, -2.0});
    auto f = [&](const Vector& x) {
        const Vector d = x - c;
        return d.dot(Tavlex::matvec(Q, d));
    };
    auto grad = [&](const Vector& x) { return Tavlex::matvec(Q, x - c) * 2.0; };
    Tavlex::optim::BFGSOptions opts;
    opts.tol = 1e-10;
    const Tavlex::optim::OptimResult result = Tavlex::optim::bfgs(f, grad, Vector(2), opts);
    print_doubles("bfgs.x", result.x.data());
    print_doubles("bfgs.f_val", {result.f_val});
    print_text("bfgs.iterations", std::to_string(result.iterations));
    print_text("bfgs.message", result.message);
}

}  // namespace

int main() {
    linear_system();
    decay();
    quadratic();
    return 0;
}
