#include "tavlex/linalg/lu.hpp"

#include <numeric>
#include <utility>

#include "tavlex/linalg/detail/elimination.hpp"
#include "tavlex/linalg/detail/errors.hpp"
#include "tavlex/linalg/detail/packed_lu.hpp"

namespace Tavlex::linalg {

namespace detail {

PackedLU factor(const Matrix& A) {
    const std::size_t n = A.rows();
    // The elimination works in place on a copy of A, perm starting as the
    // identity permutation; the multipliers take the places of the elements
    // they eliminate. The blocked kernel performs exactly the documented
    // column-by-column arithmetic (see elimination_body.hpp).
    PackedLU f{A, std::vector<std::size_t>(n), 1};
    std::iota(f.perm.begin(), f.perm.end(), std::size_t{0});
    if (factor_in_place(best_isa(), n, f.lu.data(), f.perm.data(), &f.sign) != n) {
        throw singular_pivot();
    }
    return f;
}

}  // namespace detail

LUResult lu(const Matrix& A) {
    // 1. Only square matrices have an LU decomposition here.
    if (A.cols() != A.rows()) throw detail::lu_not_square();
    const std::size_t n = A.rows();

    // 2. The elimination; U keeps the packed storage, L starts as the identity.
    detail::PackedLU f = detail::factor(A);
    LUResult r{Matrix::eye(n), std::move(f.lu), std::move(f.perm), f.sign};

    // 3. The multipliers move to L (whose unit diagonal and upper zeros are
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
