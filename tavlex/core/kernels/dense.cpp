/*
 * Forwards each dense kernel to its dense_portable or dense_avx2 variant, chosen per call by the
 * Isa argument; nothing is cached between calls.
 */
#include "tavlex/core/kernels/dense.hpp"

namespace Tavlex::detail {

double max_value(Isa isa, const double* a, std::size_t n) noexcept {
    // Any Isa but portable, avx512 included, takes the AVX2 variant.
    return isa == Isa::portable ? dense_portable::max_value(a, n) : dense_avx2::max_value(a, n);
}

double min_value(Isa isa, const double* a, std::size_t n) noexcept {
    return isa == Isa::portable ? dense_portable::min_value(a, n) : dense_avx2::min_value(a, n);
}

void matvec_rows(Isa isa, std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept {
    // Same selection as above: only Isa::portable avoids the AVX2 code.
    if (isa == Isa::portable) {
        dense_portable::matvec_rows(rows, cols, a, x, y);
    } else {
        dense_avx2::matvec_rows(rows, cols, a, x, y);
    }
}

}  // namespace Tavlex::detail
