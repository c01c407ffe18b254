// AVX2 variant (four doubles per vector); x86-64 only.

#include <cstddef>
#include <new>

#include "core/detail/kernels/gemm.hpp"
#include "core/detail/kernels/gemm_blocking.hpp"
#include "core/detail/kernels/scratch.hpp"
#include "core/detail/kernels/target.hpp"

#if TAVLEX_X86_64

// AVX2 only: FMA stays disabled, so no multiply-add can be fused even by accident.
TAVLEX_TARGET_BEGIN("avx2")

#include "core/detail/kernels/gemm_body.hpp"

namespace Tavlex::detail {

void gemm_avx2(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
               const double* b, std::size_t ldb, double* c, std::size_t ldc) {
    PackedGemm<Avx2Blocking, WrittenAvx2Steps>::run(n, m, p, a, lda, b, ldb, c, ldc);
}

}  // namespace Tavlex::detail

TAVLEX_TARGET_END

#endif  // TAVLEX_X86_64
