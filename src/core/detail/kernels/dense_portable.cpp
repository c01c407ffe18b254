// Portable variant (two doubles per vector), compiled for the build's own
// baseline: SSE2 on x86-64, NEON on AArch64; runs on every processor of the
// family.

#include <cstddef>

#include "core/detail/kernels/dense.hpp"

#include "core/detail/kernels/dense_body.hpp"

namespace Tavlex::detail::dense_portable {

double max_value(const double* a, std::size_t n) noexcept {
    return DenseKernels<2>::extreme<Greater>(a, n);
}

double min_value(const double* a, std::size_t n) noexcept {
    return DenseKernels<2>::extreme<Less>(a, n);
}

void matvec_rows(std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept {
    DenseKernels<2>::matvec(rows, cols, a, x, y);
}

}  // namespace Tavlex::detail::dense_portable
