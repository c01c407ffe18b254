// AVX2 variant (four doubles per vector).

#include <cstddef>
#include <new>

#include "core/kernels/gemm.hpp"

#pragma GCC push_options
// AVX2 only: FMA stays disabled, so no multiply-add can be fused even by accident.
#pragma GCC target("avx2")

#include "core/kernels/gemm_body.hpp"

namespace Tavlex::detail {

void gemm_avx2(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
               const double* b, std::size_t ldb, double* c, std::size_t ldc) {
    // 6 x 8 tile: 12 accumulators, 2 rows of B and a broadcast in 16 registers.
    PackedGemm<Blocking<4, 6, 2, 256, 120, 1024>>::run(n, m, p, a, lda, b, ldb, c, ldc);
}

}  // namespace Tavlex::detail

#pragma GCC pop_options
