// Checks the two public triangular solvers, forward_substitution and
// back_substitution, against their recurrences written out plainly with the
// bounds-checked element accessors: bit for bit on random triangles of sizes
// around the eight-column panel (non-unit diagonals, wider-than-square
// matrices, signed zeros, infinities and NaNs in the right-hand side), the
// same error text when an argument is too short, and small residuals.
//
// Exit status: 0 all equal, 1 a mismatch (described on stderr).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/linalg/substitution.hpp"

namespace {

using Tavlex::Matrix;
using Tavlex::Vector;

// Forward substitution as documented: s = b[i], s = s - L(i, j) * y[j] for
// j < i, y[i] = s / L(i, i).
Vector forward_reference(const Matrix& L, const Vector& b) {
    const std::size_t n = L.rows();
    Vector y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double s = b[i];
        for (std::size_t j = 0; j < i; ++j) s = s - L(i, j) * y[j];
        y[i] = s / L(i, i);
    }
    return y;
}

// Back substitution as documented, from the last row up.
Vector back_reference(const Matrix& U, const Vector& y) {
    const std::size_t n = U.rows();
    Vector x(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        double s = y[i];
        for (std::size_t j = i + 1; j < n; ++j) s = s - U(i, j) * x[j];
        x[i] = s / U(i, i);
    }
    return x;
}

using Solver = std::function<Vector(const Matrix&, const Vector&)>;

// The result, or the text of the std::out_of_range it threw, prefixed so the
// two outcomes never compare equal.
std::string outcome(const Solver& solve, const Matrix& t, const Vector& v) {
    try {
        const Vector x = solve(t, v);
        std::string bits = "x:";
        for (std::size_t i = 0; i < x.size(); ++i) {
            std::uint64_t word;
            const double value = x[i];
            std::memcpy(&word, &value, sizeof word);
            bits += std::to_string(word) + ",";
        }
        return bits;
    } catch (const std::out_of_range& e) {
        return std::string("out_of_range:") + e.what();
    }
}

int failures = 0;

void expect_same(const char* what, std::size_t rows, std::size_t cols, std::size_t length,
                 const Solver& solve, const Solver& reference, const Matrix& t, const Vector& v) {
    const std::string got = outcome(solve, t, v);
    const std::string want = outcome(reference, t, v);
    if (got != want) {
        ++failures;
        std::fprintf(stderr, "%s %zux%zu with %zu values:\n  got  %s\n  want %s\n", what, rows,
                     cols, length, got.c_str(), want.c_str());
    }
}

// A triangle-shaped operand: the wanted triangle random, the diagonal away
// from zero with either sign, the other triangle garbage that must be ignored.
Matrix triangle(std::size_t rows, std::size_t cols, bool lower, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0), size(0.5, 2.0);
    Matrix t(rows, cols, 0.0);
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < cols; ++j) {
            const bool inside = lower ? j < i : j > i;
            t(i, j) = i == j ? (rng() % 2 ? size(rng) : -size(rng)) : inside ? entry(rng) : 1e300;
        }
    }
    return t;
}

// Random values, one of them replaced by specials[special] when there is one.
constexpr std::size_t kNoSpecial = 4;

Vector right_hand_side(std::size_t n, std::mt19937_64& rng, std::size_t special) {
    std::uniform_real_distribution<double> entry(-10.0, 10.0);
    Vector b(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) b[i] = entry(rng);
    const double specials[] = {-0.0, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::signaling_NaN()};
    if (n > 0 && special < kNoSpecial) b[rng() % n] = specials[special];
    return b;
}

// |t x - v| is small against |t| |x| for a finite solve.
void expect_small_residual(const char* what, bool lower, const Matrix& t, const Vector& x,
                           const Vector& v) {
    const std::size_t n = t.rows();
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0, scale = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const bool inside = lower ? j <= i : j >= i;
            if (!inside) continue;
            sum += t(i, j) * x[j];
            scale += std::abs(t(i, j) * x[j]);
        }
        const double eps = std::numeric_limits<double>::epsilon();
        if (!(std::abs(sum - v[i]) <= 4.0 * static_cast<double>(n) * eps * (scale + 1.0))) {
            ++failures;
            std::fprintf(stderr, "%s %zux%zu: residual of row %zu too large\n", what, n, n, i);
        }
    }
}

}  // namespace

int main() {
    std::mt19937_64 rng(20261217);
    const Solver forward = Tavlex::linalg::forward_substitution;
    const Solver back = Tavlex::linalg::back_substitution;
    for (std::size_t n : {0, 1, 2, 3, 7, 8, 9, 16, 17, 33}) {
        for (std::size_t extra_cols : {0, 2}) {
            for (std::size_t special = 0; special <= kNoSpecial; ++special) {
                const std::size_t cols = n + extra_cols;
                const Matrix L = triangle(n, cols, true, rng);
                const Matrix U = triangle(n, cols, false, rng);
                const Vector b = right_hand_side(n + extra_cols, rng, special);
                expect_same("forward", n, cols, b.size(), forward, forward_reference, L, b);
                expect_same("back", n, cols, b.size(), back, back_reference, U, b);
                if (special == kNoSpecial && extra_cols == 0) {
                    expect_small_residual("forward", true, L, forward(L, b), b);
                    expect_small_residual("back", false, U, back(U, b), b);
                }
            }
        }
        // Arguments too short, on either side: the error of the first element
        // the recurrence reads out of range.
        for (std::size_t short_by = 1; short_by <= 2 && short_by <= n; ++short_by) {
            const Matrix L = triangle(n, n, true, rng), U = triangle(n, n, false, rng);
            const Vector b = right_hand_side(n, rng, kNoSpecial);
            const Vector short_b = right_hand_side(n - short_by, rng, kNoSpecial);
            const Matrix narrow_L = triangle(n, n - short_by, true, rng);
            const Matrix narrow_U = triangle(n, n - short_by, false, rng);
            expect_same("forward", n, n, short_b.size(), forward, forward_reference, L, short_b);
            expect_same("back", n, n, short_b.size(), back, back_reference, U, short_b);
            expect_same("forward", n, n - short_by, n, forward, forward_reference, narrow_L, b);
            expect_same("back", n, n - short_by, n, back, back_reference, narrow_U, b);
            expect_same("forward", n, n - short_by, n - short_by, forward, forward_reference,
                        narrow_L, short_b);
            expect_same("back", n, n - short_by, n - short_by, back, back_reference, narrow_U,
                        short_b);
        }
    }
    if (failures == 0) std::puts("forward_substitution and back_substitution match");
    return failures == 0 ? 0 : 1;
}
