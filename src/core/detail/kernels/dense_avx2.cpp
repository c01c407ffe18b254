// AVX2 variant (four doubles per vector); x86-64 only.

#include <cstddef>

#include "core/detail/kernels/dense.hpp"
#include "core/detail/kernels/target.hpp"

#if TAVLEX_X86_64

// AVX2 only: FMA stays disabled, so no multiply-add can be fused even by accident.
TAVLEX_TARGET_BEGIN("avx2")

#include "core/detail/kernels/dense_body.hpp"

namespace Tavlex::detail::dense_avx2 {

double max_value(const double* a, std::size_t n) noexcept {
    return DenseKernels<4>::extreme<Greater>(a, n);
}

double min_value(const double* a, std::size_t n) noexcept {
    return DenseKernels<4>::extreme<Less>(a, n);
}

void matvec_rows(std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept {
    DenseKernels<4>::matvec(rows, cols, a, x, y);
}

}  // namespace Tavlex::detail::dense_avx2

TAVLEX_TARGET_END

#endif  // TAVLEX_X86_64
