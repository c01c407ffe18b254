// The library's texts that carry numbers (error messages with sizes and
// indices beyond 32 bits, the text forms of matrices and vectors, a message
// with doubles), printed one after another through the public interface.
// The tests compare the output with the texts of the Python module: a
// platform whose `long` is 32 bits, or whose C library prints doubles its own
// way, must still produce the same characters.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <tavlex/tavlex.hpp>

namespace {

using Tavlex::Matrix;
using Tavlex::Vector;

// Beyond what 32 bits hold: a truncated size would print differently.
constexpr std::size_t kHuge = (std::size_t{1} << 33) + 5;
// Doubles whose decimal forms differ between C libraries: a long exact
// integer part, a negative zero, a small fraction, the infinities.
const std::vector<double> kSamples = {1e23, -0.0, 2.5e-5, -INFINITY, INFINITY, 0.1};

void print(const char* label, const std::string& text) {
    std::printf("%s: %s\n", label, text.c_str());
}

/// Runs `action`, which must throw, and prints the message it throws.
template <class Action>
void print_failure(const char* label, Action action) {
    try {
        action();
        print(label, "(no exception)");
    } catch (const std::exception& error) {
        print(label, error.what());
    }
}

}  // namespace

int main() {
    print("matrix", Matrix(2, 3, kSamples).repr());
    print("vector", Vector(kSamples).repr());
    print_failure("overflow", [] { static_cast<void>(Matrix(kHuge, kHuge)); });
    print_failure("matrix index", [] { static_cast<void>(Matrix(2, 3)(kHuge, 1)); });
    print_failure("vector index", [] { static_cast<void>(Vector(3)[kHuge]); });
    print_failure("size mismatch", [] { Vector(3) + Vector(2); });
    print_failure("data size", [] { Matrix(2, 3, std::vector<double>(5)); });
    print_failure("stalled", [] {
        const auto rhs = [](double, const Vector& y) { return y; };
        Tavlex::ode::euler(rhs, 1e20, 2e20, Vector(1), 1.0);
    });
    return 0;
}
