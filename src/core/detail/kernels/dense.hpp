#pragma once

// Loops over contiguous storage shared by Matrix and Vector: the extreme
// values and the matrix-vector product, each with the exact semantics of the
// plain loop it replaces. Each comes in instruction-set variants (portable,
// and AVX2 on x86-64; AVX-512 processors run the AVX2 code, as these loops
// are bound by memory bandwidth) that give the same bits.

#include <cstddef>

#include "core/detail/kernels/isa.hpp"

namespace Tavlex::detail {

/// The value std::max_element(a, a + n) points to (n >= 1): the first
/// element that no later element exceeds under `<`. So a NaN in position 0
/// is returned, NaNs elsewhere are skipped, and between 0.0 and -0.0 the one
/// met first wins. One pass with independent lanes (plus a second, early-
/// stopping pass when the maximum is a zero, to find the sign met first).
double max_value(Isa isa, const double* a, std::size_t n) noexcept;

/// The value std::min_element(a, a + n) points to (n >= 1), with the same
/// conventions as max_value.
double min_value(Isa isa, const double* a, std::size_t n) noexcept;

/// y[i] = sum over j of A(i, j) * x[j] for the rows x cols row-major A: each
/// y[i] starts at 0.0 and receives A(i, j) * x[j] + y[i] for j in increasing
/// order, the product and the sum rounded separately. Several rows run side
/// by side so that their independent sums overlap in the pipeline.
void matvec_rows(Isa isa, std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept;

/// The variants behind the functions above, one per translation unit.
namespace dense_portable {
double max_value(const double* a, std::size_t n) noexcept;
double min_value(const double* a, std::size_t n) noexcept;
void matvec_rows(std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept;
}  // namespace dense_portable
#if TAVLEX_X86_64
namespace dense_avx2 {
double max_value(const double* a, std::size_t n) noexcept;
double min_value(const double* a, std::size_t n) noexcept;
void matvec_rows(std::size_t rows, std::size_t cols, const double* a, const double* x,
                 double* y) noexcept;
}  // namespace dense_avx2
#endif

}  // namespace Tavlex::detail
