#include "core/kernels/dense.hpp"

namespace Tavlex::detail {

namespace {

// Independent running extremes in the first pass: enough to fill the vector
// lanes and hide the latency of the compare-and-select.
constexpr std::size_t kExtremeLanes = 8;

// Rows of A whose dot products with x run side by side in matvec_rows.
constexpr std::size_t kMatvecRows = 4;

// One step of std::max_element: a later value replaces the current one only
// when strictly greater (never a NaN, never an equal zero of the other sign).
struct Greater {
    static bool better(double x, double current) { return current < x; }
};
// One step of std::min_element.
struct Less {
    static bool better(double x, double current) { return x < current; }
};

template <class Order>
double extreme_value(const double* a, std::size_t n) {
    const double first = a[0];
    // Every lane starts at a[0]: if a[0] is a NaN nothing ever replaces it
    // (all comparisons with it are false), exactly as in the sequential scan.
    double lane[kExtremeLanes];
    for (std::size_t l = 0; l < kExtremeLanes; ++l) lane[l] = first;
    std::size_t i = 1;
    for (; i + kExtremeLanes <= n; i += kExtremeLanes) {
        for (std::size_t l = 0; l < kExtremeLanes; ++l) {
            const double x = a[i + l];
            lane[l] = Order::better(x, lane[l]) ? x : lane[l];
        }
    }
    double best = lane[0];
    for (std::size_t l = 1; l < kExtremeLanes; ++l) {
        best = Order::better(lane[l], best) ? lane[l] : best;
    }
    for (; i < n; ++i) best = Order::better(a[i], best) ? a[i] : best;
    // Equal non-zero doubles have equal bits, so `best` is the element the
    // sequential scan returns, except that 0.0 and -0.0 compare equal: then
    // the scan keeps the first zero it meets.
    if (best == 0.0) {
        for (std::size_t k = 0; k < n; ++k) {
            if (a[k] == 0.0) return a[k];
        }
    }
    return best;
}

}  // namespace

double max_value(const double* a, std::size_t n) noexcept {
    return extreme_value<Greater>(a, n);
}

double min_value(const double* a, std::size_t n) noexcept {
    return extreme_value<Less>(a, n);
}

void matvec_rows(std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept {
    // Each row keeps a single running sum in column order (the definition of
    // the product); the speed comes from running independent rows together,
    // never from splitting one row's sum.
    std::size_t i = 0;
    for (; i + kMatvecRows <= rows; i += kMatvecRows) {
        const double* r0 = a + i * cols;
        const double* r1 = r0 + cols;
        const double* r2 = r1 + cols;
        const double* r3 = r2 + cols;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (std::size_t j = 0; j < cols; ++j) {
            const double xj = x[j];
            s0 = r0[j] * xj + s0;
            s1 = r1[j] * xj + s1;
            s2 = r2[j] * xj + s2;
            s3 = r3[j] * xj + s3;
        }
        y[i] = s0;
        y[i + 1] = s1;
        y[i + 2] = s2;
        y[i + 3] = s3;
    }
    for (; i < rows; ++i) {
        const double* row = a + i * cols;
        double s = 0.0;
        for (std::size_t j = 0; j < cols; ++j) s = row[j] * x[j] + s;
        y[i] = s;
    }
}

}  // namespace Tavlex::detail
