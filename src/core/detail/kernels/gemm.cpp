/*
 * Sends the matrix product to the portable, AVX2 or AVX-512 packed kernel named by `isa`, through
 * a function-pointer table fixed at compile time.
 */
#include "core/detail/kernels/gemm.hpp"

namespace Tavlex::detail {

namespace {

using Gemm = void (*)(std::size_t, std::size_t, std::size_t, const double*, std::size_t,
                      const double*, std::size_t, double*, std::size_t);

constexpr IsaVariants<Gemm> kGemm{gemm_portable TAVLEX_WIDE_VARIANTS(gemm_avx2, gemm_avx512)};

}  // namespace

// When any of n, m or p is zero, each variant returns before allocating scratch or touching `c`.
void gemm(Isa isa, std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
          const double* b, std::size_t ldb, double* c, std::size_t ldc) {
    pick(isa, kGemm)(n, m, p, a, lda, b, ldb, c, ldc);
}

}  // namespace Tavlex::detail
