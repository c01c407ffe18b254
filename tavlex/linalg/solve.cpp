#include "tavlex/linalg/solve.hpp"

#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "tavlex/core/errors.hpp"
#include "tavlex/linalg/elimination.hpp"
#include "tavlex/linalg/errors.hpp"
#include "tavlex/linalg/lu.hpp"

namespace Tavlex::linalg {

namespace {

// Right-hand sides of the inverse solved side by side: eight running sums stay
// in registers (four SSE2 vectors) through the whole inner loop of a row.
constexpr std::size_t kInversePanel = 8;

// The two substitutions for W right-hand sides at once, in place: `x` holds
// the n x W block of right-hand sides (row stride `ldx`) and receives the
// solutions; `t` is the n-row triangle (row stride `ldt`). Every column goes
// through exactly the documented recurrence: s starts at its right-hand side,
// subtracts t(i, j) * x(j) in increasing j (product and difference rounded
// separately), and is divided by t(i, i) even when that is 1. Only the loops
// are arranged so that W independent sums advance together; with W = 1 this
// is the plain dot-product form.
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

// L y = b in place for the unit lower triangle stored below the diagonal of
// `lu` (row stride n): y[i] = (b[i] - L(i, 0) y[0] - ... - L(i, i-1) y[i-1]) /
// L(i, i), the division by the diagonal 1.0 included. The divisor is read
// through a volatile so that the compiler cannot fold x / 1.0 into x: the
// division turns a signaling NaN from b into a quiet one, as the recurrence on
// separate factors does.
//
// Each row's sum is one chain of dependent subtractions. kForwardRows rows
// advance side by side over the solved part, then finish one after another
// inside their block: every row still subtracts in increasing j, but the
// chains of different rows overlap.
constexpr std::size_t kForwardRows = 4;

void forward_unit_lower(const double* lu, std::size_t n, double* y) {
    volatile double unit_diagonal = 1.0;
    const double one = unit_diagonal;
    std::size_t i0 = 0;
    for (; i0 + kForwardRows <= n; i0 += kForwardRows) {
        double s[kForwardRows];
        for (std::size_t r = 0; r < kForwardRows; ++r) s[r] = y[i0 + r];
        for (std::size_t j = 0; j < i0; ++j) {
            const double y_j = y[j];
            for (std::size_t r = 0; r < kForwardRows; ++r) s[r] = s[r] - lu[(i0 + r) * n + j] * y_j;
        }
        for (std::size_t r = 0; r < kForwardRows; ++r) {
            const double* l_i = lu + (i0 + r) * n;
            for (std::size_t j = i0; j < i0 + r; ++j) s[r] = s[r] - l_i[j] * y[j];
            y[i0 + r] = s[r] / one;
        }
    }
    for (std::size_t i = i0; i < n; ++i) {
        const double* l_i = lu + i * n;
        double s = y[i];
        for (std::size_t j = 0; j < i; ++j) s = s - l_i[j] * y[j];
        y[i] = s / one;
    }
}

// The factors of A in the storage of one matrix: multipliers below the
// diagonal, U on and above it.
struct Factors {
    std::vector<double> lu;
    std::vector<std::size_t> perm;
    int sign;
};

// lu(A) without separating the factors; throws its SingularMatrixError.
Factors factor(const Matrix& A) {
    const std::size_t n = A.rows();
    Factors f{std::vector<double>(A.data(), A.data() + n * n), std::vector<std::size_t>(n), 1};
    std::iota(f.perm.begin(), f.perm.end(), std::size_t{0});
    if (detail::factor_in_place(detail::best_isa(), n, f.lu.data(), f.perm.data(), &f.sign) != n) {
        throw detail::singular_pivot();
    }
    return f;
}

bool multipliers_finite(const double* lu, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            if (!std::isfinite(lu[i * n + k])) return false;
        }
    }
    return true;
}

// The inverse by the plain recurrences, for factors with a non-finite
// multiplier: R starts as the permuted unit vectors (the 1.0 of column c in
// the row j with perm[j] == c), and panels of its columns take one forward and
// one back substitution each, in place.
void inverse_in_full(const Factors& f, Matrix& R) {
    const std::size_t n = R.rows();
    Matrix L = Matrix::eye(n);
    Matrix U(n, n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            (k < i ? L.data() : U.data())[i * n + k] = f.lu[i * n + k];
        }
    }
    double* const x = R.data();
    for (std::size_t j = 0; j < n; ++j) x[j * n + f.perm[j]] = 1.0;
    std::size_t c = 0;
    for (; c + kInversePanel <= n; c += kInversePanel) {
        forward_panel<kInversePanel>(L.data(), n, n, x + c, n);
        back_panel<kInversePanel>(U.data(), n, n, x + c, n);
    }
    for (; c < n; ++c) {
        forward_panel<1>(L.data(), n, n, x + c, n);
        back_panel<1>(U.data(), n, n, x + c, n);
    }
}

// The first n elements of v, as the starting right-hand side of a substitution.
Vector head(const Vector& v, std::size_t n) {
    const auto first = v.data().begin();
    return Vector(std::vector<double>(first, first + static_cast<std::ptrdiff_t>(n)));
}

}  // namespace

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
    forward_panel<1>(L.data(), L.cols(), n, y.data().data(), 1);
    return y;
}

Vector back_substitution(const Matrix& U, const Vector& y) {
    const std::size_t n = U.rows();
    // The recurrence starts at row n-1 with y[n-1], then U(n-1, n-1): the only
    // places where a short argument can fail, checked here up front.
    if (n > 0 && y.size() < n) throw Tavlex::detail::vector_index_error(n - 1);
    if (n > 0 && U.cols() < n) throw Tavlex::detail::matrix_index_error(n - 1, n - 1, n, U.cols());

    Vector x = head(y, n);
    back_panel<1>(U.data(), U.cols(), n, x.data().data(), 1);
    return x;
}

Vector solve(const Matrix& A, const Vector& b) {
    // 1-2. The squareness test comes first, whatever the length of b.
    if (A.rows() != A.cols()) throw detail::solve_not_square();
    if (A.rows() != b.size()) throw detail::solve_size_mismatch();
    const std::size_t n = A.rows();

    // 3. The singularity error of lu passes through unchanged.
    const Factors f = factor(A);

    // 4. Row i of P A is row perm[i] of A, so the right-hand side is permuted
    // the same way.
    Vector x(n, 0.0);
    double* const v = x.data().data();
    for (std::size_t i = 0; i < n; ++i) v[i] = b.data()[f.perm[i]];

    // 5. L y = P b, then U x = y, in place in x.
    forward_unit_lower(f.lu.data(), n, v);
    back_panel<1>(f.lu.data(), n, n, v, 1);
    return x;
}

double det(const Matrix& A) {
    if (A.cols() != A.rows()) throw detail::det_not_square();
    const std::size_t n = A.rows();
    try {
        const Factors f = factor(A);
        // The product of the pivots, starting from the sign (so 0 x 0 gives 1.0).
        const double* u = f.lu.data();
        double d = static_cast<double>(f.sign);
        for (std::size_t i = 0; i < n; ++i) d = d * u[i * n + i];
        return d;
    } catch (const SingularMatrixError&) {
        // A pivot below the absolute threshold means determinant zero; any
        // other failure (e.g. std::bad_alloc) is not a statement about A.
        return 0.0;
    }
}

Matrix inv(const Matrix& A) {
    if (A.rows() != A.cols()) throw detail::inv_not_square();
    const std::size_t n = A.rows();

    // 2. One decomposition for all columns; singularity passes through.
    const Factors f = factor(A);

    // 3-4. Every column of R solves A x = e_c through one forward and one back
    // substitution with the same factors. With finite multipliers the kernel
    // solves many columns side by side and skips the zeros of the unit
    // vectors, which is exact; otherwise the plain recurrences run in full.
    Matrix R(n, n, 0.0);
    const double* const lu = f.lu.data();
    if (multipliers_finite(lu, n)) {
        detail::inverse_from_factors(detail::best_isa(), n, lu, f.perm.data(), R.data());
    } else {
        inverse_in_full(f, R);
    }
    return R;
}

}  // namespace Tavlex::linalg
