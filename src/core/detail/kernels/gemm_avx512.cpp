// AVX-512 variant (eight doubles per vector); x86-64 only.

#include <cstddef>
#include <new>

#include "core/detail/kernels/gemm.hpp"
#include "core/detail/kernels/gemm_blocking.hpp"
#include "core/detail/kernels/scratch.hpp"
#include "core/detail/kernels/target.hpp"

#if TAVLEX_X86_64

// AVX-512F implies FMA instructions in Clang; contraction is off for the whole
// build (-ffp-contract=off) and nothing here asks for a fused multiply-add.
TAVLEX_TARGET_BEGIN("avx512f")

#include "core/detail/kernels/gemm_body.hpp"

namespace Tavlex::detail {

void gemm_avx512(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
                 const double* b, std::size_t ldb, double* c, std::size_t ldc) {
    PackedGemm<Avx512Blocking, FoldedBroadcastMultiply>::run(n, m, p, a, lda, b, ldb, c, ldc);
}

}  // namespace Tavlex::detail

TAVLEX_TARGET_END

#endif  // TAVLEX_X86_64
