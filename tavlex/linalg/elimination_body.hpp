// The blocked elimination kernels, written once for every instruction set.
//
// Not an ordinary header: each elimination_<isa>.cpp includes it exactly once,
// after switching the code generation target with `#pragma GCC target`.
// Everything here has internal linkage (anonymous namespace) and calls no
// standard-library template or inline function, so each inclusion compiles its
// own copy for its own target and the linker can never hand a wide-vector copy
// to code running on an older processor. The including file must include
// <cstddef>, linalg/lu.hpp and linalg/elimination_blocking.hpp before switching
// the target.
//
// Order of operations. The unblocked elimination gives every element U(i, j)
// the updates U(i, j) = U(i, j) - f(i, k) * U(k, j) for k = 0, 1, ... in
// increasing order, each product and difference rounded on its own. The
// recursion below delays updates and applies them later, but never changes
// that sequence for any element:
//  - a panel of columns is split in two; the left part is factored first
//    (recursively), then its updates of the right part are applied: to the
//    left part's pivot rows by a unit lower-triangular update (itself split
//    the same way), to the rows below by the blocked product; then the right
//    part is factored. Every element of the right part thus takes the left
//    part's updates in increasing k before any of its own;
//  - a pivot search runs at the leaves, on a column that has taken all the
//    updates of the earlier columns, exactly as in the unblocked loop;
//  - row interchanges swap whole rows at once, including the parts whose
//    updates are still pending: those are functions of the row's own
//    elements and multipliers, which move with it, and of pivot rows above,
//    which never move again;
//  - in the blocked product each lane of a vector is one element's own
//    sequence; blocks over the depth run in increasing order with the partial
//    results stored and reloaded; multiplications and subtractions are
//    separate vector instructions (the build disables contraction, and no
//    code here asks for a fused multiply-add).
//
// Storage: the n x n matrix is row-major with row stride n and is factored in
// place, the multipliers f(i, k) taking the place of the eliminated U(i, k).

#include "tavlex/core/kernels/tile_body.hpp"

namespace Tavlex::linalg::detail {
namespace {

using Tavlex::detail::smaller;
using Tavlex::detail::TilePacking;
using Tavlex::detail::VectorOf;

template <class B>
struct Elimination {
    using Packing = TilePacking<Elimination>;
    using V = typename VectorOf<B::kLanes>::type;
    /// Lane selector: all bits set where a lane takes the new value.
    using Mask = typename VectorOf<B::kLanes>::mask;
    static constexpr std::size_t kLanes = static_cast<std::size_t>(B::kLanes);
    static constexpr std::size_t kMr = static_cast<std::size_t>(B::kMr);
    static constexpr std::size_t kNv = static_cast<std::size_t>(B::kNv);
    static constexpr std::size_t kNr = B::kNr;
    /// Largest strip of the inverse solved with kStrip columns.
    static constexpr std::size_t kNarrowStripBytes = 64 * 1024;
    /// Vectors of one row updated side by side in the triangular leaves.
    static constexpr std::size_t kRowVectors = 4;
    /// Vectors of one row of a leaf panel.
    static constexpr std::size_t kPanelVectors = B::kLeaf / kLanes;
    static_assert(B::kLeaf % kLanes == 0, "a leaf row is whole vectors");

    /// Where a panel of `w` columns (or a triangle of `w` rows) is split: the
    /// left part a multiple of the leaf width, about half.
    static std::size_t split_point(std::size_t w) {
        const std::size_t half = w / 2 / B::kLeaf * B::kLeaf;
        return half > B::kLeaf ? half : B::kLeaf;
    }

    // Always inlined: a vector passed by value to a real call would need the
    // calling convention of the widest target, which a variant compiled for
    // a narrower one (the AVX-512 tiling checked with AVX2) does not have.
    __attribute__((always_inline)) static V load(const double* p) {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    __attribute__((always_inline)) static void store(double* p, const V& v) {
        __builtin_memcpy(p, &v, sizeof v);
    }

    // ---- The delayed updates: C = C - A B, one product at a time per element.

    /// The kMr x kNr tile at c (row stride ldc) takes kc more updates. ap: kc
    /// groups of kMr multipliers; bp: kc pivot-row segments of kNr.
    static void micro_kernel(std::size_t kc, const double* ap, const double* bp, double* c,
                             std::size_t ldc) {
        V acc[kMr][kNv];
#pragma GCC unroll 16
        for (std::size_t r = 0; r < kMr; ++r) {
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) acc[r][v] = load(c + r * ldc + v * kLanes);
        }
        for (std::size_t k = 0; k < kc; ++k, ap += kMr, bp += kNr) {
            V b[kNv];
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) b[v] = load(bp + v * kLanes);
#pragma GCC unroll 16
            for (std::size_t r = 0; r < kMr; ++r) {
                const double f = ap[r];  // broadcast across the lanes
#pragma GCC unroll 16
                for (std::size_t v = 0; v < kNv; ++v) acc[r][v] = acc[r][v] - f * b[v];
            }
        }
#pragma GCC unroll 16
        for (std::size_t r = 0; r < kMr; ++r) {
#pragma GCC unroll 16
            for (std::size_t v = 0; v < kNv; ++v) store(c + r * ldc + v * kLanes, acc[r][v]);
        }
    }

    /// Asks for the kMr x kNr tile at c to be brought to cache: the
    /// micro-kernel's first subtractions wait on its loads, and a tile read
    /// from memory would otherwise stall the start of every call.
    static void prefetch_tile(const double* c, std::size_t ldc) {
        for (std::size_t r = 0; r < kMr; ++r) {
            __builtin_prefetch(c + r * ldc, 1, 3);
            __builtin_prefetch(c + r * ldc + kNr - 1, 1, 3);
        }
    }

    /// C(i, j) = C(i, j) - A(i, k) * B(k, j) for k = 0 .. depth-1 in turn, for
    /// every i < m and j < nn (Goto's blocking: packed panels of B, packed
    /// blocks of A, register tiles of C). a_pack and b_pack hold
    /// multiplier_pack_size and pivot_row_pack_size doubles for an n >= m,
    /// nn, depth.
    static void update(std::size_t m, std::size_t nn, std::size_t depth, const double* a,
                       std::size_t lda, const double* b, std::size_t ldb, double* c,
                       std::size_t ldc, double* a_pack, double* b_pack) {
        if (m == 0 || nn == 0 || depth == 0) return;
        for (std::size_t jc = 0; jc < nn; jc += B::kNc) {
            const std::size_t nc = smaller(B::kNc, nn - jc);
            // Blocks of the depth in increasing order: each element's updates
            // keep their sequence across blocks.
            for (std::size_t pc = 0; pc < depth; pc += B::kKc) {
                const std::size_t kc = smaller(B::kKc, depth - pc);
                Packing::pack_b(kc, nc, b + pc * ldb + jc, ldb, b_pack);
                for (std::size_t ic = 0; ic < m; ic += B::kMc) {
                    const std::size_t mc = smaller(B::kMc, m - ic);
                    Packing::pack_a(mc, kc, a + ic * lda + pc, lda, a_pack);
                    for (std::size_t jr = 0; jr < nc; jr += kNr) {
                        const std::size_t cols = smaller(kNr, nc - jr);
                        const double* bt = b_pack + jr * kc;
                        for (std::size_t ir = 0; ir < mc; ir += kMr) {
                            const std::size_t rows = smaller(kMr, mc - ir);
                            const double* at = a_pack + ir * kc;
                            double* ct = c + (ic + ir) * ldc + jc + jr;
                            if (ir + kMr < mc) prefetch_tile(ct + kMr * ldc, ldc);
                            if (rows == kMr && cols == kNr) {
                                micro_kernel(kc, at, bt, ct, ldc);
                            } else {
                                Packing::edge_tile(rows, cols, kc, at, bt, ct, ldc);
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- Unit lower-triangular updates of pivot rows.

    /// Rows 1 .. h-1 of x (row stride ldx, nn columns) in turn take
    /// x(k, j) = x(k, j) - l(k, m) * x(m, j) for m = 0 .. k-1, l unit lower
    /// triangular with row stride ldl (its diagonal is never read).
    static void triangle_leaf(std::size_t h, std::size_t nn, const double* l, std::size_t ldl,
                              double* x, std::size_t ldx) {
        constexpr std::size_t kWide = kRowVectors * kLanes;
        std::size_t j = 0;
        for (; j + kWide <= nn; j += kWide) {
            for (std::size_t k = 1; k < h; ++k) {
                V acc[kRowVectors];
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kRowVectors; ++v)
                    acc[v] = load(x + k * ldx + j + v * kLanes);
                for (std::size_t m = 0; m < k; ++m) {
                    const double f = l[k * ldl + m];
                    const double* x_m = x + m * ldx + j;
#pragma GCC unroll 8
                    for (std::size_t v = 0; v < kRowVectors; ++v)
                        acc[v] = acc[v] - f * load(x_m + v * kLanes);
                }
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kRowVectors; ++v)
                    store(x + k * ldx + j + v * kLanes, acc[v]);
            }
        }
        for (; j + kLanes <= nn; j += kLanes) {
            for (std::size_t k = 1; k < h; ++k) {
                V acc = load(x + k * ldx + j);
                for (std::size_t m = 0; m < k; ++m)
                    acc = acc - l[k * ldl + m] * load(x + m * ldx + j);
                store(x + k * ldx + j, acc);
            }
        }
        for (; j < nn; ++j) {
            for (std::size_t k = 1; k < h; ++k) {
                double s = x[k * ldx + j];
                for (std::size_t m = 0; m < k; ++m) s = s - l[k * ldl + m] * x[m * ldx + j];
                x[k * ldx + j] = s;
            }
        }
    }

    /// triangle_leaf for any h: the top rows first, then their updates of the
    /// rows below through the blocked product, then the bottom rows (which
    /// keeps each element's updates in increasing m).
    static void triangle(std::size_t h, std::size_t nn, const double* l, std::size_t ldl, double* x,
                         std::size_t ldx, double* a_pack, double* b_pack) {
        if (h <= B::kLeaf) {
            triangle_leaf(h, nn, l, ldl, x, ldx);
            return;
        }
        const std::size_t top = split_point(h);
        triangle(top, nn, l, ldl, x, ldx, a_pack, b_pack);
        update(h - top, nn, top, l + top * ldl, ldl, x, ldx, x + top * ldx, ldx, a_pack, b_pack);
        triangle(h - top, nn, l + top * ldl + top, ldl, x + top * ldx, ldx, a_pack, b_pack);
    }

    // ---- The factorization.

    /// Exchanges the first `count` elements of x and y.
    static void swap_rows(double* x, double* y, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            const double t = x[j];
            x[j] = y[j];
            y[j] = t;
        }
    }

    /// Columns [k0, k0 + w) of the n x n matrix a, all of whose updates from
    /// columns before k0 are applied, factored one column at a time over rows
    /// [k0, n), w <= kLeaf. The panel is copied into `panel` (rows of kLeaf
    /// doubles), where its rows are contiguous, and back when done. Returns n,
    /// or the column whose pivot fails the threshold (the matrix is then left
    /// part-way).
    static std::size_t leaf(std::size_t n, double* a, std::size_t k0, std::size_t w,
                            std::size_t* perm, int* sign, double* panel) {
        constexpr std::size_t kW = B::kLeaf;
        if (w == 0) return n;
        const std::size_t m = n - k0;
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < w; ++j) panel[i * kW + j] = a[(k0 + i) * n + k0 + j];
            for (std::size_t j = w; j < kW; ++j) panel[i * kW + j] = 0.0;
        }

        // Pivot search: only a strictly larger magnitude replaces the
        // candidate, so ties keep the upper row and a NaN never wins. The
        // search of each later column runs in the sweep that completes it.
        std::size_t p = 0;
        double best = __builtin_fabs(panel[0]);
        for (std::size_t i = 1; i < m; ++i) {
            const double candidate = __builtin_fabs(panel[i * kW]);
            if (candidate > best) {
                best = candidate;
                p = i;
            }
        }

        for (std::size_t k = 0; k < w; ++k) {
            // False for NaN, which therefore passes and propagates.
            if (best < kPivotThreshold) return k0 + k;

            // Whole rows: the multipliers left of the panel, the panel, and
            // the parts right of it whose updates are still pending.
            double* const row_k = panel + k * kW;
            if (p != k) {
                swap_rows(row_k, panel + p * kW, w);
                swap_rows(a + (k0 + k) * n, a + (k0 + p) * n, k0);
                swap_rows(a + (k0 + k) * n + k0 + w, a + (k0 + p) * n + k0 + w, n - k0 - w);
                const std::size_t t = perm[k0 + k];
                perm[k0 + k] = perm[k0 + p];
                perm[k0 + p] = t;
                *sign = -*sign;
            }

            // One rounded division per row (kLanes rows per vector division);
            // the multiplier takes the place of the eliminated element. Each
            // row's segment is updated as whole vectors, the lanes right of
            // column k taking U(i, j) - f * U(k, j) and the others keeping
            // their bits. Updates within the panel only; the rest of the row
            // is updated later, in the same order. Column k + 1 is complete as
            // soon as a row's update is, so its pivot search follows.
            const double pivot = row_k[k];
            V pivot_row[kPanelVectors];
            Mask right[kPanelVectors] = {};
            for (std::size_t v = 0; v < kPanelVectors; ++v) {
                pivot_row[v] = load(row_k + v * kLanes);
                for (std::size_t l = 0; l < kLanes; ++l) right[v][l] = v * kLanes + l > k ? -1 : 0;
            }
            const bool search = k + 1 < w;
            p = k + 1;
            best = 0.0;
            const auto eliminate = [&](std::size_t i, double f) {
                double* const row_i = panel + i * kW;
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kPanelVectors; ++v) {
                    const V x = load(row_i + v * kLanes);
                    const V updated = x - f * pivot_row[v];
                    store(row_i + v * kLanes, right[v] ? updated : x);
                }
                row_i[k] = f;
                if (search) {
                    const double candidate = __builtin_fabs(row_i[k + 1]);
                    if (i == k + 1 || candidate > best) {
                        best = candidate;
                        p = i;
                    }
                }
            };
            std::size_t i = k + 1;
            for (; i + kLanes <= m; i += kLanes) {
                V column;
                for (std::size_t l = 0; l < kLanes; ++l) column[l] = panel[(i + l) * kW + k];
                const V f = column / pivot;
                for (std::size_t l = 0; l < kLanes; ++l) eliminate(i + l, f[l]);
            }
            for (; i < m; ++i) eliminate(i, panel[i * kW + k] / pivot);
        }

        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < w; ++j) a[(k0 + i) * n + k0 + j] = panel[i * kW + j];
        }
        return n;
    }

    /// Columns [k0, k0 + w) factored over rows [k0, n), as leaf, for any w.
    static std::size_t panel(std::size_t n, double* a, std::size_t k0, std::size_t w,
                             std::size_t* perm, int* sign, const Workspace& work) {
        if (w <= B::kLeaf) return leaf(n, a, k0, w, perm, sign, work.panel);
        // 1. The left part, with all its interchanges applied to whole rows.
        const std::size_t left = split_point(w);
        const std::size_t failed = panel(n, a, k0, left, perm, sign, work);
        if (failed != n) return failed;
        // 2. Its updates of the right part: the pivot rows by the triangle of
        // multipliers, the rows below by the blocked product.
        const std::size_t k1 = k0 + left;
        const std::size_t right = w - left;
        double* const pivot_rows = a + k0 * n + k1;
        triangle(left, right, a + k0 * n + k0, n, pivot_rows, n, work.multipliers, work.pivot_rows);
        update(n - k1, right, left, a + k1 * n + k0, n, pivot_rows, n, a + k1 * n + k1, n,
               work.multipliers, work.pivot_rows);
        // 3. The right part.
        return panel(n, a, k1, right, perm, sign, work);
    }

    // ---- The inverse.

    /// Columns of the inverse from the factors in `lu` (multipliers below the
    /// diagonal, all finite; U on and above it), kS side by side. Column
    /// perm[p] of r is U^-1 L^-1 e_p, each column through the documented
    /// forward and back substitutions, except for terms that provably leave a
    /// running sum unchanged: in the forward substitution of e_p, rows above
    /// p come out +0.0 (0.0 - f * 0.0 with f finite), and subtracting a
    /// finite multiple of +0.0 from the sum of a row below p, still +0.0 or
    /// the 1.0 of row p at that point, leaves it as it is. So a strip of
    /// columns p0 .. p0 + kS - 1 starts its forward substitution at row
    /// p0 and its sums at column p0. The division by L's unit diagonal is
    /// left out: x / 1.0 is x for every value these sums can take (none is a
    /// signaling NaN). `strip` holds n * kS doubles.
    template <std::size_t kS>
    static void inverse_in_strips(std::size_t n, const double* lu, const std::size_t* perm,
                                  double* r, double* strip) {
        constexpr std::size_t kSv = kS / kLanes;
        for (std::size_t p0 = 0; p0 < n; p0 += kS) {
            const std::size_t width = smaller(kS, n - p0);
            for (std::size_t i = 0; i < p0 * kS; ++i) strip[i] = 0.0;

            // L y = e_p for p = p0 .. p0 + width - 1, rows p0 .. n-1.
            for (std::size_t i = p0; i < n; ++i) {
                alignas(64) double unit[kS];
                for (std::size_t c = 0; c < kS; ++c) unit[c] = (i - p0 == c) ? 1.0 : 0.0;
                V acc[kSv];
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kSv; ++v) acc[v] = load(unit + v * kLanes);
                const double* l_i = lu + i * n;
                for (std::size_t j = p0; j < i; ++j) {
                    const double f = l_i[j];
                    const double* y_j = strip + j * kS;
#pragma GCC unroll 8
                    for (std::size_t v = 0; v < kSv; ++v)
                        acc[v] = acc[v] - f * load(y_j + v * kLanes);
                }
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kSv; ++v) store(strip + i * kS + v * kLanes, acc[v]);
            }

            // U x = y, from the last row up.
            for (std::size_t i = n; i-- > 0;) {
                V acc[kSv];
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kSv; ++v) acc[v] = load(strip + i * kS + v * kLanes);
                const double* u_i = lu + i * n;
                for (std::size_t j = i + 1; j < n; ++j) {
                    const double f = u_i[j];
                    const double* x_j = strip + j * kS;
#pragma GCC unroll 8
                    for (std::size_t v = 0; v < kSv; ++v)
                        acc[v] = acc[v] - f * load(x_j + v * kLanes);
                }
                const double d = u_i[i];
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kSv; ++v)
                    store(strip + i * kS + v * kLanes, acc[v] / d);
            }

            for (std::size_t k = 0; k < n; ++k) {
                for (std::size_t c = 0; c < width; ++c) r[k * n + perm[p0 + c]] = strip[k * kS + c];
            }
        }
    }

    /// Columns of the inverse, as inverse_in_strips. While a strip of
    /// kStrip columns of all n rows fits in L1 (64 KiB here), narrow strips;
    /// beyond, twice as wide ones, whose longer rows of independent sums hide
    /// the latency of the L2 reads. `strip` holds strip_size doubles.
    static void inverse(std::size_t n, const double* lu, const std::size_t* perm, double* r,
                        double* strip) {
        if (n * B::kStrip * sizeof(double) <= kNarrowStripBytes) {
            inverse_in_strips<B::kStrip>(n, lu, perm, r, strip);
        } else {
            inverse_in_strips<2 * B::kStrip>(n, lu, perm, r, strip);
        }
    }
};

}  // namespace
}  // namespace Tavlex::linalg::detail
