#pragma once

// The blocked elimination behind lu, solve, det and inv: an in-place LU
// factorization and the inverse from its factors, each in one variant per
// instruction set. Every variant gives the bits of the plain column-by-column
// loops; see elimination_body.hpp for why.

#include <cstddef>

#include "linalg/detail/elimination_blocking.hpp"
#include "linalg/detail/isa.hpp"

namespace Tavlex::linalg::detail {

/// P A = L U in place. `a` is n x n, row-major, row stride ld >= n; on return its
/// strict lower triangle holds the multipliers (L without its unit diagonal)
/// and the rest holds U; perm (n entries, the identity on entry) and *sign
/// (+1 on entry) record the interchanges. The arithmetic is that of lu's
/// documented column-by-column elimination, bit for bit. Returns n, or the
/// first column whose largest candidate pivot is below kPivotThreshold (the
/// matrix is then left part-way). `isa` must be supported. Cost: about n^3/3
/// multiply-subtract pairs; scratch of a few MiB at most (plus 8 n doubles).
std::size_t factor_in_place(Isa isa, std::size_t n, double* a, std::size_t ld, std::size_t* perm,
                            int* sign);

/// The inverse from factor_in_place's output (row stride ld) into the n x n
/// row-major r (row stride n):
/// column c of r is bit for bit what back_substitution(U,
/// forward_substitution(L, e)) gives for the c-th unit vector permuted by
/// perm. Requires every multiplier to be finite (the zeros of the unit
/// vectors are skipped, which is exact only then). Cost: about 2 n^3 / 3
/// multiply-subtract pairs; scratch of n x 64 doubles at most.
void inverse_from_factors(Isa isa, std::size_t n, const double* lu, std::size_t ld,
                          const std::size_t* perm, double* r);

/// The variants behind the two functions above, one per translation unit,
/// each with caller-provided scratch (sizes in elimination_blocking.hpp).
std::size_t factor_portable(std::size_t n, double* a, std::size_t ld, std::size_t* perm, int* sign,
                            const Workspace& work);
void inverse_portable(std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                      double* r, double* strip);
#if TAVLEX_X86_64
std::size_t factor_avx2(std::size_t n, double* a, std::size_t ld, std::size_t* perm, int* sign,
                        const Workspace& work);
std::size_t factor_avx512(std::size_t n, double* a, std::size_t ld, std::size_t* perm, int* sign,
                          const Workspace& work);
void inverse_avx2(std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                  double* r, double* strip);
void inverse_avx512(std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                    double* r, double* strip);
#endif

}  // namespace Tavlex::linalg::detail
