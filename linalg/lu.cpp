#include "linalg/lu.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "linalg/errors.hpp"

namespace Tavlex::linalg {

// Unblocked, right-looking elimination, one column at a time. A blocked
// version can keep every bit provided that each U(i, j) still receives its
// updates U(i, j) - f * U(k, j) one by one in increasing k (each product and
// difference rounded on its own, never fused or summed first), and that the
// pivot search of column k sees that column with all k earlier updates made.
LUResult lu(const Matrix& A) {
    // 1. Only square matrices have an LU decomposition here.
    if (A.cols() != A.rows()) throw detail::lu_not_square();
    const std::size_t n = A.rows();

    // 2. U starts as A, L as the identity, perm as the identity permutation.
    LUResult r{Matrix::eye(n), A, std::vector<std::size_t>(n), 1};
    std::iota(r.perm.begin(), r.perm.end(), std::size_t{0});

    // Both factors are n x n, so every index below (row i, column j < n) is in
    // range and the raw row-major storage is read directly.
    double* const u = r.U.data();
    double* const l = r.L.data();

    for (std::size_t k = 0; k < n; ++k) {
        double* const u_k = u + k * n;

        // 3.1 Pivot search down column k. Only a strictly larger magnitude
        // replaces the candidate, so ties keep the upper row, and a NaN (whose
        // comparisons are all false) is never picked by the search.
        std::size_t p = k;
        double best = std::fabs(u_k[k]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double candidate = std::fabs(u[i * n + k]);
            if (candidate > best) {
                best = candidate;
                p = i;
            }
        }

        // 3.2 Absolute, strict threshold; `best < threshold` is false for NaN,
        // which therefore passes and propagates.
        if (best < kPivotThreshold) throw detail::singular_pivot();

        // 3.3 Row interchange. Whole rows of U move; in L only the multipliers
        // found so far (columns 0 .. k-1) move with their rows, the unit
        // diagonal and the zeros right of it stay put.
        if (p != k) {
            std::swap_ranges(u_k, u_k + n, u + p * n);
            std::swap_ranges(l + k * n, l + k * n + k, l + p * n);
            std::swap(r.perm[k], r.perm[p]);
            r.sign = -r.sign;
        }

        // 3.4 Eliminate column k below the pivot. The multiplier is one
        // rounded division per row; U(i, k) is set to 0.0 rather than computed
        // (the computed value could be a tiny residue or -0.0). The update is
        // never skipped for f == 0.0: 0 * inf and the sign of zero must come
        // out as the plain loop gives them.
        const double pivot = u_k[k];
        for (std::size_t i = k + 1; i < n; ++i) {
            double* const u_i = u + i * n;
            const double f = u_i[k] / pivot;
            l[i * n + k] = f;
            u_i[k] = 0.0;
            for (std::size_t j = k + 1; j < n; ++j) u_i[j] = u_i[j] - f * u_k[j];
        }
    }
    return r;
}

}  // namespace Tavlex::linalg
