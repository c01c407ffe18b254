#include "tavlex/linalg/solve.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "linalg/detail/elimination.hpp"
#include "linalg/detail/errors.hpp"
#include "linalg/detail/packed_lu.hpp"
#include "linalg/detail/triangular.hpp"
#include "tavlex/linalg/lu.hpp"
#include "tavlex/linalg/substitution.hpp"

namespace Tavlex::linalg {

namespace {

bool multipliers_finite(const double* lu, std::size_t ld, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            if (!std::isfinite(lu[i * ld + k])) return false;
        }
    }
    return true;
}

// The inverse by the plain recurrences, for factors with a non-finite
// multiplier: R starts as the permuted unit vectors (the 1.0 of column c in
// the row j with perm[j] == c), and all its columns take one forward and one
// back substitution each, in place.
void inverse_in_full(const detail::PackedLU& f, Matrix& R) {
    const std::size_t n = R.rows();
    const double* const packed = f.lu.data();
    const std::size_t ld = f.stride;
    Matrix L = Matrix::eye(n);
    Matrix U(n, n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            (k < i ? L.data() : U.data())[i * n + k] = packed[i * ld + k];
        }
    }
    double* const x = R.data();
    for (std::size_t j = 0; j < n; ++j) x[j * n + f.perm[j]] = 1.0;
    detail::forward_columns(L.data(), n, n, x, n, n);
    detail::back_columns(U.data(), n, n, x, n, n);
}

// L y = x and U x = y in place on x. `lower` holds the multipliers below its
// diagonal, `upper` U on and above it (for packed factors both are the same
// n x n block), both with row stride ld.
void substitute_in_place(const double* lower, const double* upper, std::size_t ld, std::size_t n,
                         double* x) {
    detail::forward_unit_lower(lower, ld, n, x);
    detail::back_columns(upper, ld, n, x, 1, 1);
}

// solve's substitutions for b: x = P b, then L y = x and U x = y in place.
void substitute(const double* lower, const double* upper, std::size_t ld, const std::size_t* perm,
                std::size_t n, const double* b, double* x) {
    // Row i of P A is row perm[i] of A, so the right-hand side is permuted
    // the same way.
    for (std::size_t i = 0; i < n; ++i) x[i] = b[perm[i]];
    substitute_in_place(lower, upper, ld, n, x);
}

// The same from packed factors: the interchanges of piv replayed on b's
// elements in order move the same elements to the same places as perm does,
// so x enters the substitutions with the bits solve gives it.
void substitute(const LUFactors& f, const double* b, double* x) {
    const std::size_t n = f.piv.size();
    std::copy(b, b + n, x);
    for (std::size_t k = 0; k < n; ++k) std::swap(x[k], x[f.piv[k]]);
    substitute_in_place(f.lu.data(), f.lu.data(), n, n, x);
}

// What lu_solve needs of factors it did not make: n = perm.size(), L and U
// n x n, `rhs_rows` rows on the right, and perm's entries rows of b.
void check_factors(const LUResult& f, std::size_t rhs_rows) {
    const std::size_t n = f.perm.size();
    const bool square_factors =
        f.L.rows() == n && f.L.cols() == n && f.U.rows() == n && f.U.cols() == n;
    const bool rows_in_range =
        std::all_of(f.perm.begin(), f.perm.end(), [n](std::size_t p) { return p < n; });
    if (!square_factors || !rows_in_range || rhs_rows != n) throw detail::solve_size_mismatch();
}

// The one check of packed factors: lu n x n with n = piv.size(), `rhs_rows`
// rows on the right, and every pivot a row index.
void check_factors(const LUFactors& f, std::size_t rhs_rows) {
    const std::size_t n = f.piv.size();
    if (f.lu.rows() != n || f.lu.cols() != n || rhs_rows != n) {
        throw detail::solve_size_mismatch();
    }
    if (!std::all_of(f.piv.begin(), f.piv.end(), [n](std::size_t p) { return p < n; })) {
        throw detail::pivot_not_a_row(n);
    }
}

// X with its columns solved one by one by `solve_column`, each through a
// contiguous copy, so its bits cannot differ from the one-vector form's.
template <typename SolveColumn>
Matrix column_by_column(const Matrix& B, SolveColumn solve_column) {
    const std::size_t n = B.rows();
    const std::size_t k = B.cols();
    Matrix X(n, k, 0.0);
    std::vector<double> column(n);
    std::vector<double> x(n);
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t i = 0; i < n; ++i) column[i] = B.data()[i * k + c];
        solve_column(column.data(), x.data());
        for (std::size_t i = 0; i < n; ++i) X.data()[i * k + c] = x[i];
    }
    return X;
}

}  // namespace

Vector solve(const Matrix& A, const Vector& b) {
    // 1-2. The squareness test comes first, whatever the length of b.
    if (A.rows() != A.cols()) throw detail::solve_not_square();
    if (A.rows() != b.size()) throw detail::solve_size_mismatch();
    const std::size_t n = A.rows();

    // 3. The singularity error of lu passes through unchanged.
    const detail::PackedLU f = detail::factor(A);

    // 4-5. P b, then L y = P b and U x = y, in place in x.
    Vector x(n, 0.0);
    substitute(f.lu.data(), f.lu.data(), f.stride, f.perm.data(), n, b.data().data(),
               x.data().data());
    return x;
}

Vector lu_solve(const LUResult& f, const Vector& b) {
    check_factors(f, b.size());
    const std::size_t n = b.size();
    Vector x(n, 0.0);
    substitute(f.L.data(), f.U.data(), n, f.perm.data(), n, b.data().data(), x.data().data());
    return x;
}

Matrix lu_solve(const LUResult& f, const Matrix& B) {
    check_factors(f, B.rows());
    const std::size_t n = B.rows();
    return column_by_column(B, [&f, n](const double* b, double* x) {
        substitute(f.L.data(), f.U.data(), n, f.perm.data(), n, b, x);
    });
}

Vector lu_solve(const LUFactors& f, const Vector& b) {
    check_factors(f, b.size());
    Vector x(b.size(), 0.0);
    substitute(f, b.data().data(), x.data().data());
    return x;
}

Matrix lu_solve(const LUFactors& f, const Matrix& B) {
    check_factors(f, B.rows());
    return column_by_column(B, [&f](const double* b, double* x) { substitute(f, b, x); });
}

double det(const Matrix& A) {
    if (A.cols() != A.rows()) throw detail::det_not_square();
    const std::size_t n = A.rows();
    try {
        const detail::PackedLU f = detail::factor(A);
        // The product of the pivots, starting from the sign (so 0 x 0 gives 1.0).
        const double* u = f.lu.data();
        const std::size_t ld = f.stride;
        double d = static_cast<double>(f.sign);
        for (std::size_t i = 0; i < n; ++i) d = d * u[i * ld + i];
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
    const detail::PackedLU f = detail::factor(A);

    // 3-4. Every column of R solves A x = e_c through one forward and one back
    // substitution with the same factors. With finite multipliers the kernel
    // solves many columns side by side and skips the zeros of the unit
    // vectors, which is exact; otherwise the plain recurrences run in full.
    Matrix R(n, n, 0.0);
    const double* const lu = f.lu.data();
    if (multipliers_finite(lu, f.stride, n)) {
        detail::inverse_from_factors(detail::best_isa(), n, lu, f.stride, f.perm.data(), R.data());
    } else {
        inverse_in_full(f, R);
    }
    return R;
}

}  // namespace Tavlex::linalg
