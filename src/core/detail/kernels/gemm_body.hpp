// The packed matrix product, written once for every instruction set.
//
// Not an ordinary header: each gemm_<isa>.cpp includes it exactly once, after
// switching the code generation target with TAVLEX_TARGET_BEGIN (see
// vector_body.hpp for why everything here has internal linkage). The
// including file must have included <cstddef>, <new>, gemm_blocking.hpp and
// scratch.hpp before switching the target.
//
// C(i, k) = A(i, j) * B(j, k) + C(i, k) for j in increasing order: the tile
// product of tile_body.hpp with MultiplyAdd, which keeps exactly the i-j-k
// loop's order of operations.

#include "core/detail/kernels/tile_body.hpp"

namespace Tavlex::detail {
namespace {

/// The product with blocking B; Multiply forms each product of the
/// micro-kernel (see TileProduct).
template <class B, class Multiply = BroadcastMultiply>
struct PackedGemm {
    static void run(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
                    const double* b, std::size_t ldb, double* c, std::size_t ldc) {
        if (n == 0 || m == 0 || p == 0) return;
        // One allocation for both packed operands, sized to the operands when
        // they are smaller than a block. (Two separate blocks of this size can
        // make the C library return memory to the system after every call,
        // and fault it in again on the next.)
        const std::size_t a_size = packed_a_size<B>(n, m);
        AlignedScratch packs(a_size + packed_b_size<B>(m, p));
        TileProduct<B, MultiplyAdd, Multiply, OperandsFromMemory>::run(
            n, p, m, a, lda, b, ldb, c, ldc, packs.get(), packs.get() + a_size);
    }
};

}  // namespace
}  // namespace Tavlex::detail
