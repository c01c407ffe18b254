// The packed matrix product, written once for every instruction set.
//
// Not an ordinary header: each gemm_<isa>.cpp includes it exactly once, after
// switching the code generation target with `#pragma GCC target`. Everything
// here has internal linkage (anonymous namespace) and uses no standard-library
// template, so each inclusion compiles its own copy for its own target and the
// linker can never hand a wide-vector copy to code that runs on an older
// processor. The including file must have included <cstddef>, <new> and
// gemm_blocking.hpp before switching the target.
//
// Order of operations. Each C(i, k) receives A(i, j) * B(j, k) + C(i, k) for
// j in increasing order, the product and the sum rounded separately: exactly
// the i-j-k loop. The blocking below never changes that order:
//  - the loop over blocks of j (depth kKc) is sequential and increasing, and
//    between two blocks the running sums of C are stored and reloaded;
//  - rows (i) and columns (k) are blocked freely, since distinct elements of C
//    never interact;
//  - the vectors run across k, so each lane is one element's own running sum;
//  - multiplications and additions are separate vector instructions (the
//    build disables contraction and no variant enables FMA instructions).
//
// Structure (Goto's algorithm, as in BLIS): a panel of B (kKc rows by up to
// kNc columns) is packed into column strips kNr wide; a block of A (up to kMc
// rows by kKc) is packed into row strips kMr high, transposed so that one
// step of j reads kMr consecutive values. The micro-kernel keeps a kMr x kNr
// tile of C in registers for kKc steps of j: broadcast A(i, j), multiply by
// the packed row segment of B, add into the tile. Edge tiles are padded with
// zeros in the packed operands and go through a scratch tile, so only real
// elements of C are ever read or written.

#include "tavlex/core/kernels/tile_body.hpp"

namespace Tavlex::detail {
namespace {

/// Scratch storage aligned to a cache line; freed on every exit path.
class AlignedBuffer {
  public:
    explicit AlignedBuffer(std::size_t count)
        : data_(static_cast<double*>(::operator new(count * sizeof(double), kAlign))) {}
    ~AlignedBuffer() { ::operator delete(data_, kAlign); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    double* get() const { return data_; }

  private:
    static constexpr std::align_val_t kAlign{64};
    double* data_;
};

template <class B>
class PackedGemm {
    friend struct TilePacking<PackedGemm>;
    using Packing = TilePacking<PackedGemm>;

    using V = typename VectorOf<B::kLanes>::type;
    static constexpr std::size_t kLanes = static_cast<std::size_t>(B::kLanes);
    static constexpr std::size_t kMr = static_cast<std::size_t>(B::kMr);
    static constexpr std::size_t kNv = static_cast<std::size_t>(B::kNv);
    static constexpr std::size_t kNr = B::kNr;

    static V load(const double* p) {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(double* p, const V& v) { __builtin_memcpy(p, &v, sizeof v); }

    /// The kMr x kNr tile at c (row stride ldc) continues its sums over kc
    /// steps of j. ap: kc groups of kMr values of A; bp: kc rows of kNr of B.
    static void micro_kernel(std::size_t kc, const double* ap, const double* bp, double* c,
                             std::size_t ldc) {
        V acc[kMr][kNv];
#pragma GCC unroll 16
        for (std::size_t r = 0; r < kMr; ++r) {
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) acc[r][v] = load(c + r * ldc + v * kLanes);
        }
        for (std::size_t j = 0; j < kc; ++j, ap += kMr, bp += kNr) {
            V b[kNv];
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) b[v] = load(bp + v * kLanes);
#pragma GCC unroll 16
            for (std::size_t r = 0; r < kMr; ++r) {
                const double a = ap[r];  // broadcast across the lanes
#pragma GCC unroll 16
                for (std::size_t v = 0; v < kNv; ++v) acc[r][v] = a * b[v] + acc[r][v];
            }
        }
#pragma GCC unroll 16
        for (std::size_t r = 0; r < kMr; ++r) {
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) store(c + r * ldc + v * kLanes, acc[r][v]);
        }
    }

    /// Asks for `rows` rows of a C tile to be brought to cache: the
    /// micro-kernel's first additions wait on its loads, and a tile read from
    /// memory would otherwise stall the start of every call.
    static void prefetch_tile(const double* c, std::size_t rows, std::size_t ldc) {
        for (std::size_t r = 0; r < rows; ++r) {
            __builtin_prefetch(c + r * ldc, 1, 3);
            __builtin_prefetch(c + r * ldc + kNr - 1, 1, 3);
        }
    }

  public:
    static void run(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
                    const double* b, std::size_t ldb, double* c, std::size_t ldc) {
        if (n == 0 || m == 0 || p == 0) return;
        // One allocation for both packed operands, sized to the operands when
        // they are smaller than a block. (Two separate blocks of this size can
        // make the C library return memory to the system after every call,
        // and fault it in again on the next.)
        const std::size_t kc_max = smaller(B::kKc, m);
        const std::size_t a_size = round_up(round_up(smaller(B::kMc, n), kMr) * kc_max, 8);
        const std::size_t b_size = round_up(smaller(B::kNc, p), kNr) * kc_max;
        AlignedBuffer packs(a_size + b_size);
        double* const ap = packs.get();
        double* const bp = ap + a_size;

        for (std::size_t jc = 0; jc < p; jc += B::kNc) {
            const std::size_t nc = smaller(B::kNc, p - jc);
            // Blocks of j strictly in increasing order: C holds the running
            // sums over all earlier j when the next block starts.
            for (std::size_t pc = 0; pc < m; pc += B::kKc) {
                const std::size_t kc = smaller(B::kKc, m - pc);
                Packing::pack_b(kc, nc, b + pc * ldb + jc, ldb, bp);
                for (std::size_t ic = 0; ic < n; ic += B::kMc) {
                    const std::size_t mc = smaller(B::kMc, n - ic);
                    Packing::pack_a(mc, kc, a + ic * lda + pc, lda, ap);
                    for (std::size_t jr = 0; jr < nc; jr += kNr) {
                        const std::size_t cols = smaller(kNr, nc - jr);
                        const double* b_strip = bp + jr * kc;
                        for (std::size_t ir = 0; ir < mc; ir += kMr) {
                            const std::size_t rows = smaller(kMr, mc - ir);
                            double* tile = c + (ic + ir) * ldc + jc + jr;
                            if (ir + kMr < mc && cols == kNr) {
                                prefetch_tile(tile + kMr * ldc, smaller(kMr, mc - ir - kMr), ldc);
                            }
                            const double* a_strip = ap + ir * kc;
                            if (rows == kMr && cols == kNr) {
                                micro_kernel(kc, a_strip, b_strip, tile, ldc);
                            } else {
                                Packing::edge_tile(rows, cols, kc, a_strip, b_strip, tile, ldc);
                            }
                        }
                    }
                }
            }
        }
    }
};

}  // namespace
}  // namespace Tavlex::detail
