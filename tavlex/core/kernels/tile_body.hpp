// Vector types, packing and edge tiles shared by the blocked kernels (the
// matrix product and the blocked elimination), written once for every
// instruction set.
//
// Not an ordinary header: gemm_body.hpp and elimination_body.hpp include it,
// and they are themselves included once per <isa>.cpp file after the code
// generation target is switched. Everything here has internal linkage, so each
// inclusion compiles its own copy for its own target.

#pragma once

namespace Tavlex::detail {
namespace {

/// A vector of `Lanes` doubles in GCC's generic vector extension: the same
/// source becomes SSE2, AVX2 or AVX-512 code depending on the active target.
/// `mask` is the matching lane selector (all bits set where a lane is taken).
template <int Lanes>
struct VectorOf;
template <>
struct VectorOf<2> {
    typedef double type __attribute__((vector_size(16)));
    typedef long long mask __attribute__((vector_size(16)));
};
template <>
struct VectorOf<4> {
    typedef double type __attribute__((vector_size(32)));
    typedef long long mask __attribute__((vector_size(32)));
};
template <>
struct VectorOf<8> {
    typedef double type __attribute__((vector_size(64)));
    typedef long long mask __attribute__((vector_size(64)));
};

inline std::size_t smaller(std::size_t x, std::size_t y) {
    return x < y ? x : y;
}

inline std::size_t round_up(std::size_t x, std::size_t step) {
    return (x + step - 1) / step * step;
}

/// Goto's packing for a register tile kernel K: K::kMr rows by K::kNr
/// columns (K::kNv vectors of K::kLanes), with K::load, K::store and
/// K::micro_kernel(kc, ap, bp, c, ldc) continuing a full tile over kc steps.
/// Packing only moves values, so it is the same for every tile operation.
template <class K>
struct TilePacking {
    /// Packs rows [0, mc) and columns [0, kc) of A into strips of kMr rows;
    /// within a strip, step j holds A(i0 .. i0 + kMr - 1, j). Rows past mc
    /// are zeros (their results land in the scratch tile and are dropped).
    static void pack_a(std::size_t mc, std::size_t kc, const double* a, std::size_t lda,
                       double* ap) {
        constexpr std::size_t kMr = K::kMr;
        std::size_t i0 = 0;
        for (; i0 + kMr <= mc; i0 += kMr, ap += kMr * kc) {
            const double* rows[kMr];
#pragma GCC unroll 16
            for (std::size_t r = 0; r < kMr; ++r) rows[r] = a + (i0 + r) * lda;
            for (std::size_t j = 0; j < kc; ++j) {
#pragma GCC unroll 16
                for (std::size_t r = 0; r < kMr; ++r) ap[j * kMr + r] = rows[r][j];
            }
        }
        if (i0 == mc) return;
        const std::size_t rows = mc - i0;
        for (std::size_t j = 0; j < kc; ++j) {
            for (std::size_t r = 0; r < kMr; ++r) {
                ap[j * kMr + r] = r < rows ? a[(i0 + r) * lda + j] : 0.0;
            }
        }
    }

    /// Packs rows [0, kc) and columns [0, nc) of B into strips kNr wide;
    /// within a strip, row j is contiguous. Columns past nc are zeros.
    static void pack_b(std::size_t kc, std::size_t nc, const double* b, std::size_t ldb,
                       double* bp) {
        constexpr std::size_t kNr = K::kNr, kNv = K::kNv, kLanes = K::kLanes;
        std::size_t k0 = 0;
        for (; k0 + kNr <= nc; k0 += kNr, bp += kNr * kc) {
            for (std::size_t j = 0; j < kc; ++j) {
#pragma GCC unroll 16
                for (std::size_t v = 0; v < kNv; ++v) {
                    K::store(bp + j * kNr + v * kLanes, K::load(b + j * ldb + k0 + v * kLanes));
                }
            }
        }
        if (k0 == nc) return;
        const std::size_t cols = nc - k0;
        for (std::size_t j = 0; j < kc; ++j) {
            for (std::size_t k = 0; k < kNr; ++k) {
                bp[j * kNr + k] = k < cols ? b[j * ldb + k0 + k] : 0.0;
            }
        }
    }

    /// An edge tile (rows < kMr or cols < kNr): run the micro-kernel on a
    /// zero-padded copy, then write back only the real elements.
    static void edge_tile(std::size_t rows, std::size_t cols, std::size_t kc, const double* ap,
                          const double* bp, double* c, std::size_t ldc) {
        constexpr std::size_t kMr = K::kMr, kNr = K::kNr;
        alignas(64) double tile[kMr * kNr];
        for (std::size_t r = 0; r < kMr; ++r) {
            for (std::size_t k = 0; k < kNr; ++k) {
                tile[r * kNr + k] = (r < rows && k < cols) ? c[r * ldc + k] : 0.0;
            }
        }
        K::micro_kernel(kc, ap, bp, tile, kNr);
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t k = 0; k < cols; ++k) c[r * ldc + k] = tile[r * kNr + k];
        }
    }
};

}  // namespace
}  // namespace Tavlex::detail
