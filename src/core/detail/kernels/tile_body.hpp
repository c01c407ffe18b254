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
//    the instructions written out by hand are plain vmulpd, vaddpd and
//    vsubpd).
//
// Structure (Goto's algorithm, as in BLIS): a panel of B (kKc rows by up to
// kNc columns) is packed into column strips kNr wide; a block of A (up to kMc
// rows by kKc) is packed into row strips kMr high, transposed so that one
// step of j reads kMr consecutive values. The micro-kernel keeps a kMr x kNr
// tile of C in registers for kKc steps of j: broadcast A(i, j), multiply by
// the packed row segment of B, add into (or subtract from) the tile. Edge
// tiles are padded with zeros in the packed operands and go through a scratch
// tile, so only real elements of C are ever read or written. The tiles of a
// block are visited along its rows or down its columns, by where the
// operands come from (OperandsFromMemory, OperandsInWorkingCopy).

#pragma once

#include "core/detail/kernels/vector_body.hpp"

namespace Tavlex::detail {
namespace {

/// c = product + c, the sum rounded on its own (the matrix product).
struct MultiplyAdd {
    static constexpr bool kSubtracts = false;
    template <class V>
    __attribute__((always_inline)) static V apply(V c, V product) {
        return product + c;
    }
};

/// c = c - product, the difference rounded on its own (the delayed updates of
/// the elimination).
struct MultiplySubtract {
    static constexpr bool kSubtracts = true;
    template <class V>
    __attribute__((always_inline)) static V apply(V c, V product) {
        return c - product;
    }
};

/// Steps of j of the micro-kernel left to written-out instructions before its
/// own loop takes the rest: none (see WrittenAvx2Steps for where some are).
struct CompiledSteps {
    template <class Op, class V, std::size_t Mr, std::size_t Nv>
    __attribute__((always_inline)) static std::size_t written_steps(std::size_t, const double*,
                                                                    const double*, V (&)[Mr][Nv]) {
        return 0;
    }
};

/// The product of the value at a, broadcast across the lanes, and b; rounded
/// on its own. The compiler loads each value of A once and shares the
/// broadcast between the products of its row.
struct BroadcastMultiply : CompiledSteps {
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
struct FoldedBroadcastMultiply : CompiledSteps {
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

// One step of j of the AVX2 6 x 8 tile, as AT&T assembly text: the two
// vectors of B, then for each row r the broadcast of A(i0 + r, j), its two
// products and the two sums or differences into the accumulators. The same
// instructions, operand order included, that the compiler makes of the loop
// in TileProduct::micro_kernel; OP is vaddpd or vsubpd, U the step within a
// pass of four.
// clang-format off
#define TAVLEX_AVX2_ROW(OP, U, R, C0, C1)                               \
    "vbroadcastsd " #U "*48+" #R "*8(%[a]), %%ymm14\n\t"                \
    "vmulpd %%ymm12, %%ymm14, %%ymm15\n\t"                              \
    OP " %%ymm15, %[c" #C0 "], %[c" #C0 "]\n\t"                         \
    "vmulpd %%ymm13, %%ymm14, %%ymm15\n\t"                              \
    OP " %%ymm15, %[c" #C1 "], %[c" #C1 "]\n\t"
#define TAVLEX_AVX2_STEP(OP, U)                                         \
    "vmovupd " #U "*64(%[b]), %%ymm12\n\t"                              \
    "vmovupd " #U "*64+32(%[b]), %%ymm13\n\t"                           \
    TAVLEX_AVX2_ROW(OP, U, 0, 0, 1) TAVLEX_AVX2_ROW(OP, U, 1, 2, 3)     \
    TAVLEX_AVX2_ROW(OP, U, 2, 4, 5) TAVLEX_AVX2_ROW(OP, U, 3, 6, 7)     \
    TAVLEX_AVX2_ROW(OP, U, 4, 8, 9) TAVLEX_AVX2_ROW(OP, U, 5, 10, 11)
// The `steps` steps (any number): passes of four while at least four are left
// (`steps` runs four below the steps left, so that the borrow of the
// subtraction ends the loop), then single steps.
#define TAVLEX_AVX2_STEPS(OP)                                                           \
    __asm__("sub $4, %[steps]\n\t"                                                      \
            "jb 2f\n\t"                                                                 \
            "1:\n\t"                                                                    \
            TAVLEX_AVX2_STEP(OP, 0) TAVLEX_AVX2_STEP(OP, 1)                             \
            TAVLEX_AVX2_STEP(OP, 2) TAVLEX_AVX2_STEP(OP, 3)                             \
            "add $192, %[a]\n\t"                                                        \
            "add $256, %[b]\n\t"                                                        \
            "sub $4, %[steps]\n\t"                                                      \
            "jae 1b\n\t"                                                                \
            "2:\n\t"                                                                    \
            "add $4, %[steps]\n\t"                                                      \
            "jz 4f\n\t"                                                                 \
            "3:\n\t"                                                                    \
            TAVLEX_AVX2_STEP(OP, 0)                                                     \
            "add $48, %[a]\n\t"                                                         \
            "add $64, %[b]\n\t"                                                         \
            "sub $1, %[steps]\n\t"                                                      \
            "jnz 3b\n\t"                                                                \
            "4:"                                                                        \
            : [a] "+r"(a), [b] "+r"(b), [steps] "+r"(steps),                            \
              [c0] "+x"(acc[0][0]), [c1] "+x"(acc[0][1]), [c2] "+x"(acc[1][0]),         \
              [c3] "+x"(acc[1][1]), [c4] "+x"(acc[2][0]), [c5] "+x"(acc[2][1]),         \
              [c6] "+x"(acc[3][0]), [c7] "+x"(acc[3][1]), [c8] "+x"(acc[4][0]),         \
              [c9] "+x"(acc[4][1]), [c10] "+x"(acc[5][0]), [c11] "+x"(acc[5][1])        \
            :                                                                           \
            : "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory")
// clang-format on

/// BroadcastMultiply's products, with the steps of the AVX2 6 x 8 tile
/// written out as instructions, four per pass of the loop (the last kc % 4
/// one at a time, so that the accumulators stay in their registers). A step's 12
/// multiplications and 12 additions need 6 cycles of a core with two
/// multiply and two add pipes, and its other instructions (two loads, six
/// broadcasts, the loop's increments and branch) must be dispatched in the
/// same cycles: with six slots a cycle (AMD Zen 2 and 3) the compiler's loop,
/// 35 instructions a step, leaves one. Four steps a pass save two of the
/// three overhead instructions a step. On a Zen 3 core, on operands in L1d:
/// 0.85 of the separate multiply-add peak before, 1.0 after. (Compilers
/// unroll this loop only by spilling accumulators.) Only for code compiled
/// for AVX2.
struct WrittenAvx2Steps : BroadcastMultiply {
    template <class Op, class V, std::size_t Mr, std::size_t Nv>
    __attribute__((always_inline)) static std::size_t written_steps(std::size_t kc, const double* a,
                                                                    const double* b,
                                                                    V (&acc)[Mr][Nv]) {
        static_assert(sizeof(V) == 32 && Mr == 6 && Nv == 2, "the AVX2 6 x 8 tile only");
        std::size_t steps = kc;
        if constexpr (Op::kSubtracts) {
            TAVLEX_AVX2_STEPS("vsubpd");
        } else {
            TAVLEX_AVX2_STEPS("vaddpd");
        }
        return kc;
    }
};
#undef TAVLEX_AVX2_STEPS
#undef TAVLEX_AVX2_STEP
#undef TAVLEX_AVX2_ROW
#endif

/// How the tile product goes through its operands, by where they come from.
///
/// Operands read from memory, each once per panel, in rows of any length (the
/// matrix product):
///  - the tiles of a block of C are visited along its rows: a packed row
///    strip of A stays in L1d while the whole packed panel of B streams by,
///    and the tiles one after another lie side by side. Down a column, the
///    rows of every tile sit a row block apart, so when C's rows are a
///    multiple of 4 KiB long they all share one set of L1d, and loading and
///    prefetching the next tile evicts the current one;
///  - B is packed a few whole rows at a time, read in order as the hardware
///    prefetchers expect. Read down a strip, each line would lie a row stride
///    after the last, and with such strides all in one set of L1d.
/// On a Zen 3 core, the product runs 5 to 7 % faster at n = 512, 1024 and 2048
/// with the tiles along the rows, and level at n = 256 and 1000; B packed by
/// rows takes another 1 to 3 % at n = 512 to 1024.
struct OperandsFromMemory {
    static constexpr bool kTilesAlongRows = true;
    static constexpr bool kPackRowsOfB = true;
};

/// Operands in the elimination's working copy, just updated and in rows
/// padded against the aliasing above, for mostly shallow updates: the tiles
/// down the columns of a block (a packed strip of B stays in L1d while the
/// packed block of A streams from L2), B packed strip by strip. Either of
/// the other choices makes lu of n = 300 1 to 5 % slower.
struct OperandsInWorkingCopy {
    static constexpr bool kTilesAlongRows = false;
    static constexpr bool kPackRowsOfB = false;
};

/// The tile product with blocking B (a TileBlocking), the per-element step
/// Op (MultiplyAdd or MultiplySubtract), the way Multiply forms each
/// product and runs the steps of j (BroadcastMultiply; WrittenAvx2Steps in
/// AVX2 code, FoldedBroadcastMultiply in AVX-512 code), and how it goes
/// through Operands (OperandsFromMemory or OperandsInWorkingCopy).
template <class B, class Op, class Multiply, class Operands>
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
        const std::size_t written = Multiply::template written_steps<Op>(kc, ap, bp, acc);
        ap += written * kMr;
        bp += written * kNr;
        for (std::size_t j = written; j < kc; ++j, ap += kMr, bp += kNr) {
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
        if constexpr (Operands::kPackRowsOfB) {
            k0 = nc / kNr * kNr;
            pack_whole_strips_by_rows(kc, k0, b, ldb, bp);
            bp += k0 * kc;
        } else {
            for (; k0 + kNr <= nc; k0 += kNr, bp += kNr * kc) {
                for (std::size_t j = 0; j < kc; ++j) {
#pragma GCC unroll 16
                    for (std::size_t v = 0; v < kNv; ++v) {
                        store(bp + j * kNr + v * kLanes, load<V>(b + j * ldb + k0 + v * kLanes));
                    }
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

    /// Columns [0, whole) of pack_b, whole a multiple of kNr, four rows of
    /// B at a time along the whole width (then the last kc % 4 one by one).
    static void pack_whole_strips_by_rows(std::size_t kc, std::size_t whole, const double* b,
                                          std::size_t ldb, double* bp) {
        constexpr std::size_t kRowsOfB = 4;
        std::size_t j = 0;
        for (; j + kRowsOfB <= kc; j += kRowsOfB) pack_rows<kRowsOfB>(kc, whole, b, ldb, j, bp);
        for (; j < kc; ++j) pack_rows<1>(kc, whole, b, ldb, j, bp);
    }

    /// Rows [j, j + R) of B, columns [0, whole), into their strips.
    template <std::size_t R>
    __attribute__((always_inline)) static void pack_rows(std::size_t kc, std::size_t whole,
                                                         const double* b, std::size_t ldb,
                                                         std::size_t j, double* bp) {
        const double* const rows = b + j * ldb;
        double* strip_rows = bp + j * kNr;
        for (std::size_t k0 = 0; k0 < whole; k0 += kNr, strip_rows += kNr * kc) {
#pragma GCC unroll 16
            for (std::size_t r = 0; r < R; ++r) {
#pragma GCC unroll 16
                for (std::size_t v = 0; v < kNv; ++v)
                    store(strip_rows + r * kNr + v * kLanes,
                          load<V>(rows + r * ldb + k0 + v * kLanes));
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

    /// The `rows` x `cols` tile of C at c (rows <= kMr, cols <= kNr) takes
    /// kc more steps of j: the micro-kernel itself for a whole tile,
    /// edge_tile for part of one.
    static void update_tile(std::size_t rows, std::size_t cols, std::size_t kc, const double* ap,
                            const double* bp, double* c, std::size_t ldc) {
        if (rows == kMr && cols == kNr) {
            micro_kernel(kc, ap, bp, c, ldc);
        } else {
            edge_tile(rows, cols, kc, ap, bp, c, ldc);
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
                    double* const block = c + ic * ldc + jc;
                    if constexpr (Operands::kTilesAlongRows) {
                        for (std::size_t ir = 0; ir < mc; ir += kMr) {
                            run_row(smaller(kMr, mc - ir), nc, kc, a_pack + ir * kc, b_pack,
                                    block + ir * ldc, ldc);
                        }
                    } else {
                        for (std::size_t jr = 0; jr < nc; jr += kNr) {
                            run_strip(mc, smaller(kNr, nc - jr), kc, a_pack, b_pack + jr * kc,
                                      block + jr, ldc);
                        }
                    }
                }
            }
        }
    }

  private:
    /// One packed row strip of A (`rows` <= kMr) against every strip of the
    /// packed panel of B (`nc` columns): a row of tiles of C.
    static void run_row(std::size_t rows, std::size_t nc, std::size_t kc, const double* a_strip,
                        const double* b_pack, double* c, std::size_t ldc) {
        for (std::size_t jr = 0; jr < nc; jr += kNr) {
            if (rows == kMr && jr + 2 * kNr <= nc) prefetch_tile(c + jr + kNr, kMr, ldc);
            update_tile(rows, smaller(kNr, nc - jr), kc, a_strip, b_pack + jr * kc, c + jr, ldc);
        }
    }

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
            update_tile(rows, cols, kc, a_pack + ir * kc, b_strip, tile, ldc);
        }
    }
};

}  // namespace
}  // namespace Tavlex::detail
