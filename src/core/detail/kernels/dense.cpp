/*
 * Sends each dense kernel call to the instruction-set variant chosen by `isa`. Three tables of
 * function pointers, fixed at compile time, hold the portable loop and, in the wide slots, the
 * AVX2 loop. `pick` selects one entry, and each wrapper forwards its arguments to it unchanged.
 */
#include "core/detail/kernels/dense.hpp"

namespace Tavlex::detail {

namespace {

using Extreme = double (*)(const double*, std::size_t) noexcept;
using MatvecRows = void (*)(std::size_t, std::size_t, const double*, const double*,
                            double*) noexcept;

// AVX-512 processors run the AVX2 loops: these are bound by memory bandwidth.
constexpr IsaVariants<Extreme> kMaxValue{
    dense_portable::max_value TAVLEX_WIDE_VARIANTS(dense_avx2::max_value, dense_avx2::max_value)};
constexpr IsaVariants<Extreme> kMinValue{
    dense_portable::min_value TAVLEX_WIDE_VARIANTS(dense_avx2::min_value, dense_avx2::min_value)};
constexpr IsaVariants<MatvecRows> kMatvecRows{dense_portable::matvec_rows TAVLEX_WIDE_VARIANTS(
    dense_avx2::matvec_rows, dense_avx2::matvec_rows)};

}  // namespace

double max_value(Isa isa, const double* a, std::size_t n) noexcept {
    return pick(isa, kMaxValue)(a, n);
}

double min_value(Isa isa, const double* a, std::size_t n) noexcept {
    return pick(isa, kMinValue)(a, n);
}

// The variants differ only in how many rows run side by side. Each keeps a single running sum per
// row in column order, so `y` gets the same bits whichever variant is picked.
void matvec_rows(Isa isa, std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept {
    pick(isa, kMatvecRows)(rows, cols, a, x, y);
}

}  // namespace Tavlex::detail
