/*
 * Sends the largest-element and smallest-element reductions and the row-by-row matrix-vector
 * product to the kernel built for the given instruction set. On x86-64 builds both wide sets reach
 * the AVX2 code; the portable case breaks out of the switch to the portable call after it, the
 * only path on other builds, where the enum has no other value.
 */
#include "tavlex/core/detail/kernels/dense.hpp"

namespace Tavlex::detail {

// AVX-512 processors run the AVX2 loops: these are bound by memory bandwidth.

double max_value(Isa isa, const double* a, std::size_t n) noexcept {
    switch (isa) {
#if TAVLEX_X86_64
        case Isa::avx512:
        case Isa::avx2:
            return dense_avx2::max_value(a, n);
#endif
        case Isa::portable:
            break;
    }
    return dense_portable::max_value(a, n);
}

double min_value(Isa isa, const double* a, std::size_t n) noexcept {
    switch (isa) {
#if TAVLEX_X86_64
        case Isa::avx512:
        case Isa::avx2:
            return dense_avx2::min_value(a, n);
#endif
        case Isa::portable:
            break;
    }
    return dense_portable::min_value(a, n);
}

void matvec_rows(Isa isa, std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept {
    switch (isa) {
#if TAVLEX_X86_64
        case Isa::avx512:
        case Isa::avx2:
            // Returning the void call ends the function here, so the portable call below does not
            // run as well.
            return dense_avx2::matvec_rows(rows, cols, a, x, y);
#endif
        case Isa::portable:
            break;
    }
    dense_portable::matvec_rows(rows, cols, a, x, y);
}

}  // namespace Tavlex::detail
