// AVX2 variant (four doubles per vector).

#include <cstddef>
#include <new>

#include "tavlex/core/kernels/gemm.hpp"
#include "tavlex/core/kernels/gemm_blocking.hpp"
#include "tavlex/core/kernels/scratch.hpp"

#pragma GCC push_options
// AVX2 only: FMA stays disabled, so no multiply-add can be fused even by accident.
#pragma GCC target("avx2")

#include "tavlex/core/kernels/gemm_body.hpp"

namespace Tavlex::detail {

void gemm_avx2(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
               const double* b, std::size_t ldb, double* c, std::size_t ldc) {
    PackedGemm<Avx2Blocking>::run(n, m, p, a, lda, b, ldb, c, ldc);
}

}  // namespace Tavlex::detail

#pragma GCC pop_options
