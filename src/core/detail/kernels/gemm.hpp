#pragma once

// The matrix product kernel behind Matrix::matmul: a packed, register-tiled
// product that keeps the i-j-k order of operations bit for bit.

#include <cstddef>

#include "core/detail/kernels/isa.hpp"

namespace Tavlex::detail {

/// Continues the i-j-k accumulation of the product A B into C: for every
/// i < n and k < p, for j = 0, 1, ..., m - 1 in turn,
///
///     C(i, k) = A(i, j) * B(j, k) + C(i, k),
///
/// the product and the sum each rounded (never fused). Starting from C = 0
/// this is exactly the plain triple loop; starting from partial sums it
/// continues them. Storage is row-major with leading dimensions lda, ldb and
/// ldc (elements between the starts of two rows); C must not overlap A or B.
///
/// Cost: 2 n m p flops; memory beyond the operands is one packed block of A
/// (at most 240 KiB) and one packed panel of B (at most 2 MiB),
/// both sized to the operands when they are smaller. `isa` must be supported
/// (see isa_supported); every supported `isa` gives the same bits.
void gemm(Isa isa, std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
          const double* b, std::size_t ldb, double* c, std::size_t ldc);

/// The instruction-set variants behind gemm, one per translation unit.
void gemm_portable(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
                   const double* b, std::size_t ldb, double* c, std::size_t ldc);
#if TAVLEX_X86_64
void gemm_avx2(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
               const double* b, std::size_t ldb, double* c, std::size_t ldc);
void gemm_avx512(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
                 const double* b, std::size_t ldb, double* c, std::size_t ldc);
#endif

}  // namespace Tavlex::detail
