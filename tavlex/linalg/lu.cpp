#include "tavlex/linalg/lu.hpp"

#include <numeric>

#include "tavlex/linalg/elimination.hpp"
#include "tavlex/linalg/errors.hpp"

namespace Tavlex::linalg {

LUResult lu(const Matrix& A) {
    // 1. Only square matrices have an LU decomposition here.
    if (A.cols() != A.rows()) throw detail::lu_not_square();
    const std::size_t n = A.rows();

    // 2. U starts as A, L as the identity, perm as the identity permutation.
    LUResult r{Matrix::eye(n), A, std::vector<std::size_t>(n), 1};
    std::iota(r.perm.begin(), r.perm.end(), std::size_t{0});

    // 3. The elimination, in place on U: the multipliers take the places of
    // the elements they eliminate. The blocked kernel performs exactly the
    // documented column-by-column arithmetic (see elimination_body.hpp).
    if (detail::factor_in_place(detail::best_isa(), n, r.U.data(), r.perm.data(), &r.sign) != n) {
        throw detail::singular_pivot();
    }

    // The multipliers move to L (whose unit diagonal and upper zeros are
    // already in place) and U(i, k) below the diagonal is set to exactly 0.0.
    // Both factors are n x n, so the raw storage is indexed directly.
    double* const u = r.U.data();
    double* const l = r.L.data();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            l[i * n + k] = u[i * n + k];
            u[i * n + k] = 0.0;
        }
    }
    return r;
}

}  // namespace Tavlex::linalg
