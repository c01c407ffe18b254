// Portable variant (two doubles per vector), compiled for the build's own
// baseline: SSE2 on x86-64, NEON on AArch64; runs on every processor of the
// family.

#include <cstddef>
#include <new>

#include "core/detail/kernels/gemm.hpp"
#include "core/detail/kernels/gemm_blocking.hpp"
#include "core/detail/kernels/scratch.hpp"

// The baseline target: no switch needed.
#include "core/detail/kernels/gemm_body.hpp"

namespace Tavlex::detail {

void gemm_portable(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
                   const double* b, std::size_t ldb, double* c, std::size_t ldc) {
    PackedGemm<PortableBlocking>::run(n, m, p, a, lda, b, ldb, c, ldc);
}

}  // namespace Tavlex::detail
