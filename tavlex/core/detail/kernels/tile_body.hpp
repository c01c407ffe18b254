// The packed tile product shared by the matrix product (C += A B) and the
// blocked elimination (C -= A B), written once for every instruction set.
//
// Not an ordinary header: gemm_body.hpp and elimination_body.hpp include it,
// and they are themselves included once per <kernel>_<isa>.cpp file after the
// code generation target is switched (see vector_body.hpp for why everything
// here has internal linkage). The including file must have included
// <cstddef>, gemm_blocking.hpp and target.hpp before switching the target.
//
// Order of operations. Each C(i, k) takes its terms A(i, j) * B(j, k) for j in
// increasing order, each product and each sum or difference rounded on its
// own: exactly the i-j-k loop. The blocking never changes that order:
//  - the loop over blocks of j (depth kKc) is sequential and increasing, and
//    between two blocks the running results in C are stored and reloaded;
//  - rows (i) and columns (k) are blocked freely, since distinct elements of C
//    never interact;
//  - the vectors run across k, so each lane is one element's own sequence;
//  - multiplications and additions are separate vector instructions (the
//    build disables contraction, no variant enables FMA instructions, and
//    the one multiplication written as an instruction is a plain vmulpd).
//
// Structure (Goto's algorithm, as in BLIS): a panel of B (kKc rows by up to
// kNc columns) is packed into column strips kNr wide; a block of A (up to kMc
// rows by kKc) is packed into row strips kMr high, transposed so that one
// step of j reads kMr consecutive values. The micro-kernel keeps a kMr x kNr
// tile of C in registers for kKc steps of j: broadcast A(i, j), multiply by
// the packed row segment of B, add into (or subtract from) the tile. Edge
// tiles are padded with zeros in the packed operands and go through a scratch
// tile, so only real elements of C are ever read or written.

#pragma once

#include "tavlex/core/detail/kernels/vector_body.hpp"

namespace Tavlex::detail {
namespace {

/// c = product + c, the sum rounded on its own (the matrix product).
struct MultiplyAdd {
    template <class V>
    __attribute__((always_inline)) static V apply(V c, V product) {
        return product + c;
    }
};

/// c = c - product, the difference rounded on its own (the delayed updates of
/// the elimination).
struct MultiplySubtract {
    template <class V>
    __attribute__((always_inline)) static V apply(V c, V product) {
        return c - product;
    }
};

/// The product of the value at a, broadcast across the lanes, and b; rounded
/// on its own. The compiler loads each value of A once and shares the
/// broadcast between the products of its row.
struct BroadcastMultiply {
    template <class V>
    __attribute__((always_inline)) static V apply(const double* a, V b) {
        return *a * b;
    }
};

#if TAVLEX_X86_64
/// The same product for AVX-512 code, with the broadcast folded into the
/// multiplication (vmulpd with a {1to8} memory operand): one instruction per
/// product instead of a broadcast and a multiplication per row. The same
/// rounded product; but the micro-kernel issues a fifth fewer instructions,
/// which counts when the core's front end is shared with another thread.
/// Compilers fold the broadcast only when it has a single use, hence the
/// instruction is written out. Only for code compiled for AVX-512.
struct FoldedBroadcastMultiply {
    template <class V>
    __attribute__((always_inline)) static V apply(const double* a, V b) {
        static_assert(sizeof(V) == 64, "eight-lane vectors only");
        V product;
        __asm__("vmulpd %[a]%{1to8%}, %[b], %[product]"
                : [product] "=v"(product)
                : [b] "v"(b), [a] "m"(*a));
        return product;
    }
};
#endif

/// The tile product with blocking B (a TileBlocking), the per-element step
/// Op (MultiplyAdd or MultiplySubtract) and the way Multiply forms each
/// product (BroadcastMultiply, or FoldedBroadcastMultiply in AVX-512 code).
template <class B, class Op, class Multiply = BroadcastMultiply>
struct TileProduct {
    using V = typename VectorOf<static_cast<int>(B::kLanes)>::type;
    static constexpr std::size_t kLanes = B::kLanes;
    static constexpr std::size_t kMr = B::kMr;
    static constexpr std::size_t kNv = B::kNv;
    static constexpr std::size_t kNr = B::kNr;

    /// The kMr x kNr tile at c (row stride ldc) takes kc more steps of j. ap:
    /// kc groups of kMr values of A; bp: kc rows of kNr values of B. Never
    /// inlined: on its own, the tile gets the whole register file, where
    /// inlined into the loop nest some accumulators would live on the stack.
    __attribute__((noinline)) static void micro_kernel(std::size_t kc, const double* ap,
                                                       const double* bp, double* c,
                                                       std::size_t ldc) {
        V acc[kMr][kNv];
#pragma GCC unroll 16
        for (std::size_t r = 0; r < kMr; ++r) {
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) acc[r][v] = load<V>(c + r * ldc + v * kLanes);
        }
        for (std::size_t j = 0; j < kc; ++j, ap += kMr, bp += kNr) {
            V b[kNv];
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) b[v] = load<V>(bp + v * kLanes);
#pragma GCC unroll 16
            for (std::size_t r = 0; r < kMr; ++r) {
#pragma GCC unroll 16
                for (std::size_t v = 0; v < kNv; ++v) {
                    acc[r][v] = Op::apply(acc[r][v], Multiply::apply(ap + r, b[v]));
                }
            }
        }
#pragma GCC unroll 16
        for (std::size_t r = 0; r < kMr; ++r) {
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) store(c + r * ldc + v * kLanes, acc[r][v]);
        }
    }

    /// Packs rows [0, mc) and columns [0, kc) of A into strips of kMr rows;
    /// within a strip, step j holds A(i0 .. i0 + kMr - 1, j). Rows past mc
    /// are zeros (their results land in the scratch tile and are dropped).
    static void pack_a(std::size_t mc, std::size_t kc, const double* a, std::size_t lda,
                       double* ap) {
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
        std::size_t k0 = 0;
        for (; k0 + kNr <= nc; k0 += kNr, bp += kNr * kc) {
            for (std::size_t j = 0; j < kc; ++j) {
#pragma GCC unroll 16
                for (std::size_t v = 0; v < kNv; ++v) {
                    store(bp + j * kNr + v * kLanes, load<V>(b + j * ldb + k0 + v * kLanes));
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
        alignas(64) double tile[kMr * kNr];
        for (std::size_t r = 0; r < kMr; ++r) {
            for (std::size_t k = 0; k < kNr; ++k) {
                tile[r * kNr + k] = (r < rows && k < cols) ? c[r * ldc + k] : 0.0;
            }
        }
        micro_kernel(kc, ap, bp, tile, kNr);
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t k = 0; k < cols; ++k) c[r * ldc + k] = tile[r * kNr + k];
        }
    }

    /// Asks for `rows` rows of a C tile to be brought to cache: the
    /// micro-kernel's first steps wait on its loads, and a tile read from
    /// memory would otherwise stall the start of every call.
    static void prefetch_tile(const double* c, std::size_t rows, std::size_t ldc) {
        for (std::size_t r = 0; r < rows; ++r) {
            __builtin_prefetch(c + r * ldc, 1, 3);
            __builtin_prefetch(c + r * ldc + kNr - 1, 1, 3);
        }
    }

    /// For every i < m and k < p, C(i, k) takes Op with A(i, j) and B(j, k)
    /// for j = 0 .. depth-1 in turn. a_pack and b_pack hold packed_a_size(m,
    /// depth) and packed_b_size(depth, p) doubles, aligned to a cache line.
    static void run(std::size_t m, std::size_t p, std::size_t depth, const double* a,
                    std::size_t lda, const double* b, std::size_t ldb, double* c, std::size_t ldc,
                    double* a_pack, double* b_pack) {
        if (m == 0 || p == 0 || depth == 0) return;
        for (std::size_t jc = 0; jc < p; jc += B::kNc) {
            const std::size_t nc = smaller(B::kNc, p - jc);
            // Blocks of j strictly in increasing order: C holds the running
            // results over all earlier j when the next block starts.
            for (std::size_t pc = 0; pc < depth; pc += B::kKc) {
                const std::size_t kc = smaller(B::kKc, depth - pc);
                pack_b(kc, nc, b + pc * ldb + jc, ldb, b_pack);
                for (std::size_t ic = 0; ic < m; ic += B::kMc) {
                    const std::size_t mc = smaller(B::kMc, m - ic);
                    pack_a(mc, kc, a + ic * lda + pc, lda, a_pack);
                    for (std::size_t jr = 0; jr < nc; jr += kNr) {
                        run_strip(mc, smaller(kNr, nc - jr), kc, a_pack, b_pack + jr * kc,
                                  c + ic * ldc + jc + jr, ldc);
                    }
                }
            }
        }
    }

  private:
    /// One packed strip of B (`cols` <= kNr wide) against every row strip of
    /// the packed block of A (`mc` rows): a column of tiles of C.
    static void run_strip(std::size_t mc, std::size_t cols, std::size_t kc, const double* a_pack,
                          const double* b_strip, double* c, std::size_t ldc) {
        for (std::size_t ir = 0; ir < mc; ir += kMr) {
            const std::size_t rows = smaller(kMr, mc - ir);
            double* tile = c + ir * ldc;
            if (ir + kMr < mc && cols == kNr) {
                prefetch_tile(tile + kMr * ldc, smaller(kMr, mc - ir - kMr), ldc);
            }
            const double* a_strip = a_pack + ir * kc;
            if (rows == kMr && cols == kNr) {
                micro_kernel(kc, a_strip, b_strip, tile, ldc);
            } else {
                edge_tile(rows, cols, kc, a_strip, b_strip, tile, ldc);
            }
        }
    }
};

}  // namespace
}  // namespace Tavlex::detail
