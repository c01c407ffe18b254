#include "tavlex/linalg/lu.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "core/detail/kernels/storage.hpp"
#include "linalg/detail/elimination.hpp"
#include "linalg/detail/errors.hpp"
#include "linalg/detail/packed_lu.hpp"

namespace Tavlex::linalg {

namespace detail {

namespace {

// Row stride of the working copy of an n x n matrix. Rows a multiple of
// 2 KiB long put the same columns of neighbouring rows into the same few
// cache sets, with the same low address bits, and the elimination's tiles
// of rows slow down by 5 to 20 %; a cache line more per row spreads them.
std::size_t working_stride(std::size_t n) {
    constexpr std::size_t kAliasingDoubles = 256;
    constexpr std::size_t kCacheLineDoubles = 8;
    return n != 0 && n % kAliasingDoubles == 0 ? n + kCacheLineDoubles : n;
}

// The elements of the square matrix A in rows of `stride` elements, zeros
// past column n.
std::vector<double> copy_with_stride(const Matrix& A, std::size_t stride) {
    const std::size_t n = A.rows();
    if (stride == n) return Tavlex::detail::copied_doubles(A.data(), n * n);
    std::vector<double> storage = Tavlex::detail::reserve_doubles(n * stride);
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = A.data() + i * n;
        storage.insert(storage.end(), row, row + n);
        storage.insert(storage.end(), stride - n, 0.0);
    }
    return storage;
}

}  // namespace

PackedLU factor(const Matrix& A) {
    const std::size_t n = A.rows();
    // The elimination works in place on a copy of A, perm starting as the
    // identity permutation; the multipliers take the places of the elements
    // they eliminate. The blocked kernel performs exactly the documented
    // column-by-column arithmetic (see elimination_body.hpp).
    const std::size_t stride = working_stride(n);
    PackedLU f{copy_with_stride(A, stride), stride, std::vector<std::size_t>(n), 1};
    std::iota(f.perm.begin(), f.perm.end(), std::size_t{0});
    if (factor_in_place(best_isa(), n, f.lu.data(), stride, f.perm.data(), &f.sign) != n) {
        throw singular_pivot();
    }
    return f;
}

}  // namespace detail

namespace {

// The first n elements of each of the n rows of the packed factors, as an
// n x n matrix: the storage itself when its rows are n long, else each row
// moved towards the front (never over a row still to move).
Matrix packed_matrix(detail::PackedLU& f) {
    const std::size_t n = f.perm.size();
    std::vector<double> packed = std::move(f.lu);
    if (f.stride != n) {
        for (std::size_t i = 1; i < n; ++i) {
            const auto row = packed.begin() + static_cast<std::ptrdiff_t>(i * f.stride);
            std::copy(row, row + static_cast<std::ptrdiff_t>(n),
                      packed.begin() + static_cast<std::ptrdiff_t>(i * n));
        }
        packed.resize(n * n);
    }
    return Matrix(n, n, std::move(packed));
}

// LAPACK's pivot indices of the permutation perm: piv[k] is the row that was
// interchanged with row k at step k. Replaying the interchanges in order moves
// row perm[k] of A to position k, so piv[k] is where that row sits before
// step k (never above k).
std::vector<std::size_t> pivots_from_permutation(const std::vector<std::size_t>& perm) {
    const std::size_t n = perm.size();
    std::vector<std::size_t> row_at(n);
    std::vector<std::size_t> position_of(n);
    std::iota(row_at.begin(), row_at.end(), std::size_t{0});
    std::iota(position_of.begin(), position_of.end(), std::size_t{0});
    std::vector<std::size_t> piv(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t p = position_of[perm[k]];
        piv[k] = p;
        std::swap(row_at[k], row_at[p]);
        position_of[row_at[k]] = k;
        position_of[row_at[p]] = p;
    }
    return piv;
}

}  // namespace

LUResult lu(const Matrix& A) {
    // Only square matrices have an LU decomposition here.
    if (A.cols() != A.rows()) throw detail::lu_not_square();
    const std::size_t n = A.rows();

    // The elimination; U keeps the packed storage, L starts as the identity.
    detail::PackedLU f = detail::factor(A);
    LUResult r{Matrix::eye(n), packed_matrix(f), std::move(f.perm), f.sign};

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

LUFactors lu_factor(const Matrix& A) {
    if (A.cols() != A.rows()) throw detail::lu_not_square();
    detail::PackedLU f = detail::factor(A);
    std::vector<std::size_t> piv = pivots_from_permutation(f.perm);
    return LUFactors{packed_matrix(f), std::move(piv)};
}

}  // namespace Tavlex::linalg
