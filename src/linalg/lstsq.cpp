#include "tavlex/linalg/lstsq.hpp"

#include <cstddef>

#include "linalg/detail/errors.hpp"
#include "tavlex/linalg/solve.hpp"

namespace Tavlex::linalg {

Vector lstsq(const Matrix& A, const Vector& b) {
    // 1. Shape: one right-hand side per row of A.
    if (A.rows() != b.size()) throw detail::lstsq_size_mismatch();
    const std::size_t m = A.rows();
    const std::size_t n = A.cols();
    // A^T A of a wide A has rank at most m < n, so it is singular in exact
    // arithmetic; with rounding its LU may still find every pivot above the
    // threshold and return a meaningless x. Refuse it up front, with the same
    // error the factorisation gives, before any arithmetic.
    if (m < n) throw detail::singular_pivot();

    // 2-3. The normal matrix A^T A from an explicit transpose, by matmul.
    const Matrix At = A.transpose();
    const Matrix AtA = At.matmul(A);

    // 4. A^T b: each Atb[j] is the running sum over i = 0 .. m-1 of
    // A(i, j) * b[i], from 0.0. Walking A row by row (i outer, j inner) gives
    // every Atb[j] its terms in that same order while reading A contiguously.
    Vector Atb(n, 0.0);
    double* const atb = Atb.data().data();
    const double* a_i = A.data();
    for (std::size_t i = 0; i < m; ++i, a_i += n) {
        const double b_i = b.data()[i];
        for (std::size_t j = 0; j < n; ++j) atb[j] = a_i[j] * b_i + atb[j];
    }

    // 5. Rank deficiency of a tall A surfaces as lu's singularity error.
    return solve(AtA, Atb);
}

}  // namespace Tavlex::linalg
