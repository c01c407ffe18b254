#include "linalg/solve.hpp"

#include <algorithm>
#include <cstddef>

#include "core/errors.hpp"
#include "linalg/errors.hpp"
#include "linalg/lu.hpp"

namespace Tavlex::linalg {

namespace {

// Columns of the inverse solved together: n rows of this many doubles stay in
// the L2 cache while the substitutions sweep over them again and again.
constexpr std::size_t kInverseColumnBlock = 64;

// The two substitutions on raw row-major storage, in dot-product form: `t` is
// an n-row triangle with row stride `ld`, `in` and `out` hold n doubles. Each
// s starts at its right-hand side and subtracts the products in increasing j;
// the diagonal is divided by even when it is 1.
void forward_kernel(const double* t, std::size_t n, std::size_t ld, const double* in, double* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const double* t_i = t + i * ld;
        double s = in[i];
        for (std::size_t j = 0; j < i; ++j) s = s - t_i[j] * out[j];
        out[i] = s / t_i[i];
    }
}

void back_kernel(const double* t, std::size_t n, std::size_t ld, const double* in, double* out) {
    for (std::size_t i = n; i-- > 0;) {
        const double* t_i = t + i * ld;
        double s = in[i];
        for (std::size_t j = i + 1; j < n; ++j) s = s - t_i[j] * out[j];
        out[i] = s / t_i[i];
    }
}

// The same recurrences for `width` right-hand sides at once, solved in place
// in the columns of the n x width block `x` (row stride `ldx`); `t` is n x n.
// Every column goes through exactly the operations of forward_kernel in the
// same order (its element i starts at the right-hand side, subtracts
// t(i, j) * x(j) for increasing j, then is divided by t(i, i)); only the
// loops are arranged so that the innermost one runs across the independent
// columns, contiguous in memory, instead of along one serial sum.
void forward_columns(const double* t, std::size_t n, double* x, std::size_t ldx,
                     std::size_t width) {
    for (std::size_t i = 0; i < n; ++i) {
        const double* t_i = t + i * n;
        double* x_i = x + i * ldx;
        for (std::size_t j = 0; j < i; ++j) {
            const double t_ij = t_i[j];
            const double* x_j = x + j * ldx;
            for (std::size_t c = 0; c < width; ++c) x_i[c] = x_i[c] - t_ij * x_j[c];
        }
        const double d = t_i[i];
        for (std::size_t c = 0; c < width; ++c) x_i[c] = x_i[c] / d;
    }
}

// back_kernel for `width` columns at once, arranged as forward_columns.
void back_columns(const double* t, std::size_t n, double* x, std::size_t ldx, std::size_t width) {
    for (std::size_t i = n; i-- > 0;) {
        const double* t_i = t + i * n;
        double* x_i = x + i * ldx;
        for (std::size_t j = i + 1; j < n; ++j) {
            const double t_ij = t_i[j];
            const double* x_j = x + j * ldx;
            for (std::size_t c = 0; c < width; ++c) x_i[c] = x_i[c] - t_ij * x_j[c];
        }
        const double d = t_i[i];
        for (std::size_t c = 0; c < width; ++c) x_i[c] = x_i[c] / d;
    }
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

    Vector y(n, 0.0);
    forward_kernel(L.data(), n, L.cols(), b.data().data(), y.data().data());
    return y;
}

Vector back_substitution(const Matrix& U, const Vector& y) {
    const std::size_t n = U.rows();
    // The recurrence starts at row n-1 with y[n-1], then U(n-1, n-1): the only
    // places where a short argument can fail, checked here up front.
    if (n > 0 && y.size() < n) throw Tavlex::detail::vector_index_error(n - 1);
    if (n > 0 && U.cols() < n) throw Tavlex::detail::matrix_index_error(n - 1, n - 1, n, U.cols());

    Vector x(n, 0.0);
    back_kernel(U.data(), n, U.cols(), y.data().data(), x.data().data());
    return x;
}

Vector solve(const Matrix& A, const Vector& b) {
    // 1-2. The squareness test comes first, whatever the length of b.
    if (A.rows() != A.cols()) throw detail::solve_not_square();
    if (A.rows() != b.size()) throw detail::solve_size_mismatch();
    const std::size_t n = A.rows();

    // 3. The singularity error of lu passes through unchanged.
    const LUResult r = lu(A);

    // 4. Row i of P A is row perm[i] of A, so the right-hand side is permuted
    // the same way.
    Vector pb(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) pb.data()[i] = b.data()[r.perm[i]];

    // 5. L y = P b, then U x = y.
    const Vector y = forward_substitution(r.L, pb);
    return back_substitution(r.U, y);
}

double det(const Matrix& A) {
    if (A.cols() != A.rows()) throw detail::det_not_square();
    const std::size_t n = A.rows();
    try {
        const LUResult r = lu(A);
        // The product of the pivots, starting from the sign (so 0 x 0 gives 1.0).
        const double* u = r.U.data();
        double d = static_cast<double>(r.sign);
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
    const LUResult r = lu(A);

    // 3-4.1 R starts as the right-hand sides: column c is the unit vector e_c
    // permuted as solve permutes b, i.e. its 1.0 sits in the row j with
    // perm[j] == c. perm is a permutation, so that is one 1.0 per row j, in
    // column perm[j].
    Matrix R(n, n, 0.0);
    double* const x = R.data();
    for (std::size_t j = 0; j < n; ++j) x[j * n + r.perm[j]] = 1.0;

    // 4.2-4.3 One forward and one back substitution per column, in place, so
    // column c of R ends up holding the solution x. Blocks of columns are
    // solved side by side; each column's arithmetic is that of solve.
    for (std::size_t c0 = 0; c0 < n; c0 += kInverseColumnBlock) {
        const std::size_t width = std::min(kInverseColumnBlock, n - c0);
        forward_columns(r.L.data(), n, x + c0, n, width);
        back_columns(r.U.data(), n, x + c0, n, width);
    }
    return R;
}

}  // namespace Tavlex::linalg
