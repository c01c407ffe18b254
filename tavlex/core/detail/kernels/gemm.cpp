/*
 * Routes the matrix product to the kernel built for the given instruction set; each wide case
 * returns at once, and the portable case, the only one on non-x86-64 builds, breaks to the
 * portable kernel after the switch.
 */
#include "tavlex/core/detail/kernels/gemm.hpp"

namespace Tavlex::detail {

void gemm(Isa isa, std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
          const double* b, std::size_t ldb, double* c, std::size_t ldc) {
    switch (isa) {
#if TAVLEX_X86_64
        case Isa::avx512:
            gemm_avx512(n, m, p, a, lda, b, ldb, c, ldc);
            return;
        case Isa::avx2:
            gemm_avx2(n, m, p, a, lda, b, ldb, c, ldc);
            return;
#endif
        case Isa::portable:
            break;
    }
    gemm_portable(n, m, p, a, lda, b, ldb, c, ldc);
}

}  // namespace Tavlex::detail
