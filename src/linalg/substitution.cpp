#include "tavlex/linalg/substitution.hpp"

#include <cstddef>
#include <vector>

#include "core/detail/errors.hpp"
#include "linalg/detail/triangular.hpp"

namespace Tavlex::linalg {

namespace {

// Right-hand sides solved side by side: eight running sums stay in registers
// (four SSE2 vectors) through the whole inner loop of a row.
constexpr std::size_t kPanel = 8;

// forward_columns for exactly W columns: W independent sums advance together;
// with W = 1 this is the plain dot-product form.
template <std::size_t W>
void forward_panel(const double* t, std::size_t ldt, std::size_t n, double* x, std::size_t ldx) {
    for (std::size_t i = 0; i < n; ++i) {
        const double* t_i = t + i * ldt;
        double* x_i = x + i * ldx;
        double s[W];
        for (std::size_t c = 0; c < W; ++c) s[c] = x_i[c];
        for (std::size_t j = 0; j < i; ++j) {
            const double t_ij = t_i[j];
            const double* x_j = x + j * ldx;
            for (std::size_t c = 0; c < W; ++c) s[c] = s[c] - t_ij * x_j[c];
        }
        const double d = t_i[i];
        for (std::size_t c = 0; c < W; ++c) x_i[c] = s[c] / d;
    }
}

// Back substitution, from the last row up, arranged as forward_panel.
template <std::size_t W>
void back_panel(const double* t, std::size_t ldt, std::size_t n, double* x, std::size_t ldx) {
    for (std::size_t i = n; i-- > 0;) {
        const double* t_i = t + i * ldt;
        double* x_i = x + i * ldx;
        double s[W];
        for (std::size_t c = 0; c < W; ++c) s[c] = x_i[c];
        for (std::size_t j = i + 1; j < n; ++j) {
            const double t_ij = t_i[j];
            const double* x_j = x + j * ldx;
            for (std::size_t c = 0; c < W; ++c) s[c] = s[c] - t_ij * x_j[c];
        }
        const double d = t_i[i];
        for (std::size_t c = 0; c < W; ++c) x_i[c] = s[c] / d;
    }
}

// Each row's sum in forward_unit_lower is one chain of dependent
// subtractions. This many rows advance side by side over the solved part,
// then finish one after another inside their block: every row still
// subtracts in increasing j, but the chains of different rows overlap.
constexpr std::size_t kForwardRows = 4;

// The first n elements of v, as the starting right-hand side of a substitution.
Vector head(const Vector& v, std::size_t n) {
    const auto first = v.data().begin();
    return Vector(std::vector<double>(first, first + static_cast<std::ptrdiff_t>(n)));
}

}  // namespace

namespace detail {

void forward_columns(const double* t, std::size_t ldt, std::size_t n, double* x, std::size_t ldx,
                     std::size_t width) {
    std::size_t c = 0;
    for (; c + kPanel <= width; c += kPanel) forward_panel<kPanel>(t, ldt, n, x + c, ldx);
    for (; c < width; ++c) forward_panel<1>(t, ldt, n, x + c, ldx);
}

void back_columns(const double* t, std::size_t ldt, std::size_t n, double* x, std::size_t ldx,
                  std::size_t width) {
    std::size_t c = 0;
    for (; c + kPanel <= width; c += kPanel) back_panel<kPanel>(t, ldt, n, x + c, ldx);
    for (; c < width; ++c) back_panel<1>(t, ldt, n, x + c, ldx);
}

void forward_unit_lower(const double* lu, std::size_t ld, std::size_t n, double* y) {
    // Read through a volatile so that the compiler cannot fold x / 1.0 into x.
    volatile double unit_diagonal = 1.0;
    const double one = unit_diagonal;
    std::size_t i0 = 0;
    for (; i0 + kForwardRows <= n; i0 += kForwardRows) {
        double s[kForwardRows];
        for (std::size_t r = 0; r < kForwardRows; ++r) s[r] = y[i0 + r];
        for (std::size_t j = 0; j < i0; ++j) {
            const double y_j = y[j];
            for (std::size_t r = 0; r < kForwardRows; ++r)
                s[r] = s[r] - lu[(i0 + r) * ld + j] * y_j;
        }
        for (std::size_t r = 0; r < kForwardRows; ++r) {
            const double* l_i = lu + (i0 + r) * ld;
            for (std::size_t j = i0; j < i0 + r; ++j) s[r] = s[r] - l_i[j] * y[j];
            y[i0 + r] = s[r] / one;
        }
    }
    for (std::size_t i = i0; i < n; ++i) {
        const double* l_i = lu + i * ld;
        double s = y[i];
        for (std::size_t j = 0; j < i; ++j) s = s - l_i[j] * y[j];
        y[i] = s / one;
    }
}

}  // namespace detail

Vector forward_substitution(const Matrix& L, const Vector& b) {
    const std::size_t n = L.rows();
    // Row i reads b[i] first, then L(i, 0 .. i). Too short an argument makes
    // the recurrence fail at the first row that reaches past it; that error is
    // raised here, before the unchecked loop, with the same index and text.
    const std::size_t b_end = b.size();
    const std::size_t l_end = L.cols();
    if (b_end < n && b_end <= l_end) throw Tavlex::detail::vector_index_error(b_end);
    if (l_end < n) throw Tavlex::detail::matrix_index_error(l_end, l_end, n, l_end);

    Vector y = head(b, n);
    detail::forward_columns(L.data(), L.cols(), n, y.data().data(), 1, 1);
    return y;
}

Vector back_substitution(const Matrix& U, const Vector& y) {
    const std::size_t n = U.rows();
    // The recurrence starts at row n-1 with y[n-1], then U(n-1, n-1): the only
    // places where a short argument can fail, checked here up front.
    if (n > 0 && y.size() < n) throw Tavlex::detail::vector_index_error(n - 1);
    if (n > 0 && U.cols() < n) throw Tavlex::detail::matrix_index_error(n - 1, n - 1, n, U.cols());

    Vector x = head(y, n);
    detail::back_columns(U.data(), U.cols(), n, x.data().data(), 1, 1);
    return x;
}

}  // namespace Tavlex::linalg
