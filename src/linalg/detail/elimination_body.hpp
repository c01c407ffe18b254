// The blocked elimination kernels, written once for every instruction set.
//
// Not an ordinary header: each elimination_<isa>.cpp includes it exactly once,
// after switching the code generation target with TAVLEX_TARGET_BEGIN.
// Everything here has internal linkage (anonymous namespace) and calls no
// standard-library template or inline function, so each inclusion compiles its
// own copy for its own target and the linker can never hand a wide-vector copy
// to code running on an older processor. The including file must include
// <cstddef>, linalg/lu.hpp, linalg/detail/elimination_blocking.hpp and
// core/detail/kernels/target.hpp before switching the target.
//
// Order of operations. The unblocked elimination gives every element U(i, j)
// the updates U(i, j) = U(i, j) - f(i, k) * U(k, j) for k = 0, 1, ... in
// increasing order, each product and difference rounded on its own. The
// recursion below delays updates and applies them later, but never changes
// that sequence for any element:
//  - a panel of columns is split in two; the left part is factored first
//    (recursively), then its updates of the right part are applied: to the
//    left part's pivot rows by a unit lower-triangular update (a row strip
//    at a time, each taking all rows above it through the tile product, or
//    split the same way when tall), to the rows below by the blocked
//    product; then the right part is factored. Every element of the right
//    part thus takes the left part's updates in increasing k before any of
//    its own;
//  - a pivot search runs at the leaves, on a column that has taken all the
//    updates of the earlier columns, exactly as in the unblocked loop;
//  - row interchanges swap whole rows at once, including the parts whose
//    updates are still pending: those are functions of the row's own
//    elements and multipliers, which move with it, and of pivot rows above,
//    which never move again;
//  - the blocked product is the tile product of tile_body.hpp with
//    MultiplySubtract, which keeps each element's updates in increasing k;
//  - multiplications and subtractions are separate vector instructions (the
//    build disables contraction, and no code here asks for a fused
//    multiply-add).
//
// Storage: the n x n matrix is row-major with row stride ld (at least n) and
// is factored in place, the multipliers f(i, k) taking the place of the
// eliminated U(i, k).

#include "core/detail/kernels/tile_body.hpp"

namespace Tavlex::linalg::detail {
namespace {

using Tavlex::detail::BroadcastMultiply;
using Tavlex::detail::load;
using Tavlex::detail::MultiplySubtract;
using Tavlex::detail::OperandsInWorkingCopy;
using Tavlex::detail::smaller;
using Tavlex::detail::store;
using Tavlex::detail::TileProduct;
using Tavlex::detail::VectorOf;

template <class B, class Multiply = BroadcastMultiply>
struct Elimination {
    /// The delayed updates C = C - A B, one product at a time per element
    /// (Multiply forms the products, see TileProduct).
    using Product = TileProduct<B, MultiplySubtract, Multiply, OperandsInWorkingCopy>;
    using V = typename VectorOf<static_cast<int>(B::kLanes)>::type;
    /// Lane selector: all bits set where a lane takes the new value.
    using Mask = typename VectorOf<static_cast<int>(B::kLanes)>::mask;
    static constexpr std::size_t kLanes = B::kLanes;
    static constexpr std::size_t kMr = B::kMr;
    static constexpr std::size_t kNv = B::kNv;
    static constexpr std::size_t kNr = B::kNr;
    /// Largest strip of the inverse solved with kStrip columns. Assumes a
    /// 32 KiB L1d per core: each substitution row rereads the rows of the strip
    /// solved before it, which stay close to L1d up to about twice its size.
    static constexpr std::size_t kNarrowStripBytes = 64 * 1024;
    /// Vectors of one row updated side by side in the triangular leaves.
    static constexpr std::size_t kRowVectors = 4;

    /// Where a panel of `w` columns (or a triangle of `w` rows) is split: the
    /// left part a multiple of the leaf width, about half.
    static std::size_t split_point(std::size_t w) {
        const std::size_t half = w / 2 / B::kLeaf * B::kLeaf;
        return half > B::kLeaf ? half : B::kLeaf;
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
                    acc[v] = load<V>(x + k * ldx + j + v * kLanes);
                for (std::size_t m = 0; m < k; ++m) {
                    const double f = l[k * ldl + m];
                    const double* x_m = x + m * ldx + j;
#pragma GCC unroll 8
                    for (std::size_t v = 0; v < kRowVectors; ++v)
                        acc[v] = acc[v] - f * load<V>(x_m + v * kLanes);
                }
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kRowVectors; ++v)
                    store(x + k * ldx + j + v * kLanes, acc[v]);
            }
        }
        for (; j + kLanes <= nn; j += kLanes) {
            for (std::size_t k = 1; k < h; ++k) {
                V acc = load<V>(x + k * ldx + j);
                for (std::size_t m = 0; m < k; ++m)
                    acc = acc - l[k * ldl + m] * load<V>(x + m * ldx + j);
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

    /// Rows 1 .. rows-1 of the block t (row stride ldt, `cols` columns) in
    /// turn take t(r, j) - l(r, m) * t(m, j) for m = 0 .. r-1: the diagonal
    /// block of a row strip, after the tile product has applied every
    /// earlier row. Every row of the result also goes to `packed` (kNr
    /// doubles a row, zeros past cols), the packed layout of B.
    static void solve_block(std::size_t rows, std::size_t cols, const double* l, std::size_t ldl,
                            double* t, std::size_t ldt, double* packed) {
        if (cols == kNr) {
            for (std::size_t r = 0; r < rows; ++r) {
                V acc[kNv];
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kNv; ++v) acc[v] = load<V>(t + r * ldt + v * kLanes);
                for (std::size_t m = 0; m < r; ++m) {
                    const double f = l[r * ldl + m];
#pragma GCC unroll 8
                    for (std::size_t v = 0; v < kNv; ++v)
                        acc[v] = acc[v] - f * load<V>(packed + m * kNr + v * kLanes);
                }
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kNv; ++v) {
                    store(t + r * ldt + v * kLanes, acc[v]);
                    store(packed + r * kNr + v * kLanes, acc[v]);
                }
            }
            return;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t j = 0; j < cols; ++j) {
                double s = t[r * ldt + j];
                for (std::size_t m = 0; m < r; ++m) s = s - l[r * ldl + m] * t[m * ldt + j];
                t[r * ldt + j] = s;
                packed[r * kNr + j] = s;
            }
            for (std::size_t j = cols; j < kNr; ++j) packed[r * kNr + j] = 0.0;
        }
    }

    /// triangle_leaf for h <= kKc (the packed multipliers then fit in L2,
    /// and a strip of solved rows in L1d), one strip of kNr columns at a
    /// time, down the strip kMr rows at a time: each row strip takes the
    /// updates of all rows above it in one call of the micro-kernel, then
    /// solves its own diagonal block. The rows above are read from `b_strip`
    /// (h x kNr), where each row strip is appended once solved, in the packed
    /// layout of B; the multipliers are packed once for all column strips
    /// into a_pack (triangle_pack_size doubles), row strip by row strip.
    static void triangle_in_strips(std::size_t h, std::size_t nn, const double* l, std::size_t ldl,
                                   double* x, std::size_t ldx, double* a_pack, double* b_strip) {
        double* packed = a_pack;
        for (std::size_t i0 = kMr; i0 < h; packed += kMr * i0, i0 += kMr)
            Product::pack_a(smaller(kMr, h - i0), i0, l + i0 * ldl, ldl, packed);
        for (std::size_t c0 = 0; c0 < nn; c0 += kNr) {
            const std::size_t cols = smaller(kNr, nn - c0);
            const double* a_strip = a_pack;
            for (std::size_t i0 = 0; i0 < h; i0 += kMr) {
                const std::size_t rows = smaller(kMr, h - i0);
                double* const tile = x + i0 * ldx + c0;
                if (i0 > 0) {
                    Product::update_tile(rows, cols, i0, a_strip, b_strip, tile, ldx);
                    a_strip += kMr * i0;
                }
                solve_block(rows, cols, l + i0 * ldl + i0, ldl, tile, ldx, b_strip + i0 * kNr);
            }
        }
    }

    /// triangle_leaf for any h: up to kKc rows in strips; taller triangles
    /// are split, the top rows first, then their updates of the rows below
    /// through the blocked product, then the bottom rows (which keeps each
    /// element's updates in increasing m).
    static void triangle(std::size_t h, std::size_t nn, const double* l, std::size_t ldl, double* x,
                         std::size_t ldx, double* a_pack, double* b_pack) {
        if (h <= B::kLeaf) {
            triangle_leaf(h, nn, l, ldl, x, ldx);
            return;
        }
        if (h <= B::kKc) {
            triangle_in_strips(h, nn, l, ldl, x, ldx, a_pack, b_pack);
            return;
        }
        const std::size_t top = split_point(h);
        triangle(top, nn, l, ldl, x, ldx, a_pack, b_pack);
        Product::run(h - top, nn, top, l + top * ldl, ldl, x, ldx, x + top * ldx, ldx, a_pack,
                     b_pack);
        triangle(h - top, nn, l + top * ldl + top, ldl, x + top * ldx, ldx, a_pack, b_pack);
    }

    // ---- The factorization.

    /// The pivot search of one column: only a strictly larger magnitude
    /// replaces the candidate, so ties keep the upper row and a NaN never
    /// wins over an earlier candidate (the first one is always taken).
    struct PivotSearch {
        std::size_t row = 0;
        double magnitude = 0.0;
        bool started = false;

        void consider(std::size_t i, double x) {
            const double candidate = __builtin_fabs(x);
            if (!started || candidate > magnitude) {
                magnitude = candidate;
                row = i;
                started = true;
            }
        }
    };

    /// PivotSearch over a column taken kLanes rows at a time: each lane keeps
    /// the first row of its own largest magnitude, and the lanes are merged
    /// by magnitude, ties to the upper row. That is the first row of the
    /// column's largest magnitude, which the one-at-a-time search also finds,
    /// except when its first value is a NaN: that one is then kept, as there.
    class ColumnSearch {
      public:
        ColumnSearch() : best_(Tavlex::detail::broadcast<V>(-1.0)), row_{} {}

        /// Rows i .. i + kLanes - 1 hold the values x.
        __attribute__((always_inline)) void consider(std::size_t i, V x) {
            if (!first_.started) first_.consider(i, x[0]);
            const V magnitude = absolute(x);
            const Mask larger = magnitude > best_;
            best_ = larger ? magnitude : best_;
            row_ = larger ? row_of(i) : row_;
        }

        /// Row i holds the value x.
        void consider(std::size_t i, double x) {
            if (!first_.started) first_.consider(i, x);
            const double magnitude = __builtin_fabs(x);
            if (magnitude > tail_best_) {
                tail_best_ = magnitude;
                tail_row_ = i;
            }
        }

        PivotSearch result() const {
            // Only a NaN is unequal to itself.
            if (!first_.started || first_.magnitude != first_.magnitude) return first_;
            // Every candidate but the first NaN is a number, so the largest
            // exists; a lane that saw only NaNs still holds -1.
            PivotSearch merged{tail_row_, tail_best_, true};
            for (std::size_t l = 0; l < kLanes; ++l) {
                const auto row = static_cast<std::size_t>(row_[l]);
                if (best_[l] > merged.magnitude ||
                    (best_[l] == merged.magnitude && row < merged.row)) {
                    merged = {row, best_[l], true};
                }
            }
            return merged;
        }

      private:
        __attribute__((always_inline)) static V absolute(V x) {
            Mask bits;
            __builtin_memcpy(&bits, &x, sizeof bits);
            bits &= 0x7fffffffffffffffLL;
            __builtin_memcpy(&x, &bits, sizeof x);
            return x;
        }

        /// Row numbers i, i + 1, ..., exact as doubles.
        __attribute__((always_inline)) static V row_of(std::size_t i) {
            V rows;
            for (std::size_t l = 0; l < kLanes; ++l) rows[l] = static_cast<double>(i + l);
            return rows;
        }

        V best_;
        V row_;
        double tail_best_ = -1.0;
        std::size_t tail_row_ = 0;
        PivotSearch first_;
    };

    /// Exchanges the first `count` elements of x and y.
    static void swap_rows(double* x, double* y, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            const double t = x[j];
            x[j] = y[j];
            y[j] = t;
        }
    }

    // The leaf panel is copied column by column: column j of its m rows at
    // panel + j * m. The elimination below the pivot then runs down the
    // columns, kLanes rows per vector, each row's multiplier in its own lane.

    /// Leaf step 1: rows [k0, n) of columns [k0, k0 + w) into `panel`.
    static void copy_in(std::size_t n, const double* a, std::size_t ld, std::size_t k0,
                        std::size_t w, double* panel) {
        const std::size_t m = n - k0;
        for (std::size_t i = 0; i < m; ++i) {
            const double* row = a + (k0 + i) * ld + k0;
            for (std::size_t j = 0; j < w; ++j) panel[j * m + i] = row[j];
        }
    }

    /// Leaf step 2: the pivot search of the panel's first column. (The search
    /// of each later column runs in the sweep that completes it, step 4.)
    static PivotSearch search_first_column(std::size_t m, const double* panel) {
        ColumnSearch search;
        std::size_t i = 0;
        for (; i + kLanes <= m; i += kLanes) search.consider(i, load<V>(panel + i));
        for (; i < m; ++i) search.consider(i, panel[i]);
        return search.result();
    }

    /// Leaf step 3: rows k and p of the panel (p > k) exchanged as whole rows:
    /// the multipliers left of the panel, the panel, and the parts right of
    /// it whose updates are still pending; then the permutation and sign.
    static void interchange(std::size_t n, double* a, std::size_t ld, std::size_t k0, std::size_t w,
                            std::size_t k, std::size_t p, std::size_t* perm, int* sign,
                            double* panel) {
        const std::size_t m = n - k0;
        for (std::size_t j = 0; j < w; ++j) {
            const double t = panel[j * m + k];
            panel[j * m + k] = panel[j * m + p];
            panel[j * m + p] = t;
        }
        swap_rows(a + (k0 + k) * ld, a + (k0 + p) * ld, k0);
        swap_rows(a + (k0 + k) * ld + k0 + w, a + (k0 + p) * ld + k0 + w, n - k0 - w);
        const std::size_t t = perm[k0 + k];
        perm[k0 + k] = perm[k0 + p];
        perm[k0 + p] = t;
        *sign = -*sign;
    }

    /// Leaf step 4: eliminates column k below the pivot row k of the panel's
    /// m rows (w columns), and searches column k + 1 as its update completes
    /// it. One rounded division per row, kLanes rows per vector division; the
    /// multiplier f takes the place of the eliminated element, then every
    /// element right of column k takes U(i, j) - f * U(k, j), a column at a
    /// time. Updates within the panel only; the rest of the row is updated
    /// later, in the same order.
    static PivotSearch eliminate_below(std::size_t m, std::size_t w, std::size_t k, double* panel) {
        double* const multipliers = panel + k * m;
        const double pivot = multipliers[k];
        std::size_t i = k + 1;
        for (; i + kLanes <= m; i += kLanes)
            store(multipliers + i, load<V>(multipliers + i) / pivot);
        for (; i < m; ++i) multipliers[i] = multipliers[i] / pivot;
        ColumnSearch next;
        if (k + 1 < w) update_column(m, k, multipliers, panel + (k + 1) * m, &next);
        for (std::size_t j = k + 2; j < w; ++j)
            update_column(m, k, multipliers, panel + j * m, nullptr);
        return next.result();
    }

    /// Rows k + 1 .. m - 1 of one panel column take x - f * x(k), f the
    /// multipliers of column k; each updated value goes to `search` if given.
    static void update_column(std::size_t m, std::size_t k, const double* multipliers,
                              double* column, ColumnSearch* search) {
        const double u = column[k];
        std::size_t i = k + 1;
        for (; i + kLanes <= m; i += kLanes) {
            const V updated = load<V>(column + i) - load<V>(multipliers + i) * u;
            store(column + i, updated);
            if (search != nullptr) search->consider(i, updated);
        }
        for (; i < m; ++i) {
            column[i] = column[i] - multipliers[i] * u;
            if (search != nullptr) search->consider(i, column[i]);
        }
    }

    /// Leaf step 5: the panel back into columns [k0, k0 + w) of rows [k0, n).
    static void copy_out(std::size_t n, double* a, std::size_t ld, std::size_t k0, std::size_t w,
                         const double* panel) {
        const std::size_t m = n - k0;
        for (std::size_t i = 0; i < m; ++i) {
            double* row = a + (k0 + i) * ld + k0;
            for (std::size_t j = 0; j < w; ++j) row[j] = panel[j * m + i];
        }
    }

    /// Columns [k0, k0 + w) of the n x n matrix a, all of whose updates from
    /// columns before k0 are applied, factored one column at a time over rows
    /// [k0, n), w <= kLeaf, in the copy `panel`. Returns n, or the column
    /// whose pivot fails the threshold (the matrix is then left part-way).
    static std::size_t leaf(std::size_t n, double* a, std::size_t ld, std::size_t k0, std::size_t w,
                            std::size_t* perm, int* sign, double* panel) {
        if (w == 0) return n;
        const std::size_t m = n - k0;
        copy_in(n, a, ld, k0, w, panel);
        PivotSearch pivot = search_first_column(m, panel);
        for (std::size_t k = 0; k < w; ++k) {
            // False for NaN, which therefore passes and propagates.
            if (pivot.magnitude < kPivotThreshold) return k0 + k;
            if (pivot.row != k) interchange(n, a, ld, k0, w, k, pivot.row, perm, sign, panel);
            pivot = eliminate_below(m, w, k, panel);
        }
        copy_out(n, a, ld, k0, w, panel);
        return n;
    }

    /// Columns [k0, k0 + w) factored over rows [k0, n), as leaf, for any w.
    static std::size_t panel(std::size_t n, double* a, std::size_t ld, std::size_t k0,
                             std::size_t w, std::size_t* perm, int* sign, const Workspace& work) {
        if (w <= B::kLeaf) return leaf(n, a, ld, k0, w, perm, sign, work.panel);
        // 1. The left part, with all its interchanges applied to whole rows.
        const std::size_t left = split_point(w);
        const std::size_t failed = panel(n, a, ld, k0, left, perm, sign, work);
        if (failed != n) return failed;
        // 2. Its updates of the right part: the pivot rows by the triangle of
        // multipliers, the rows below by the blocked product.
        const std::size_t k1 = k0 + left;
        const std::size_t right = w - left;
        double* const pivot_rows = a + k0 * ld + k1;
        triangle(left, right, a + k0 * ld + k0, ld, pivot_rows, ld, work.multipliers,
                 work.pivot_rows);
        Product::run(n - k1, right, left, a + k1 * ld + k0, ld, pivot_rows, ld, a + k1 * ld + k1,
                     ld, work.multipliers, work.pivot_rows);
        // 3. The right part.
        return panel(n, a, ld, k1, right, perm, sign, work);
    }

    // ---- The inverse.

    /// Rows i .. i + Rows - 1 of L y = e_p for the strip's kS columns p = p0
    /// .., Vectors vectors of columns at a time. The rows share every read of
    /// y_j for j < i, which divides the strip's traffic from L2 by Rows; row
    /// i + r then takes its last terms, j = i .. i + r - 1, from the rows
    /// just finished. Each running sum takes its terms in increasing j, as one
    /// row at a time.
    template <std::size_t kS, std::size_t Rows, std::size_t Vectors>
    static void forward_rows(const double* lu, std::size_t ld, std::size_t p0, std::size_t i,
                             double* strip) {
        static_assert(kS % (Vectors * kLanes) == 0, "a strip is whole passes");
        const double* l[Rows];
#pragma GCC unroll 8
        for (std::size_t r = 0; r < Rows; ++r) l[r] = lu + (i + r) * ld;
        for (std::size_t c0 = 0; c0 < kS; c0 += Vectors * kLanes) {
            V acc[Rows][Vectors];
#pragma GCC unroll 8
            for (std::size_t r = 0; r < Rows; ++r) {
#pragma GCC unroll 8
                for (std::size_t v = 0; v < Vectors; ++v)
                    acc[r][v] = unit_lanes(i + r - p0, c0 + v * kLanes);
            }
            for (std::size_t j = p0; j < i; ++j) {
                const double* const y_j = strip + j * kS + c0;
#pragma GCC unroll 8
                for (std::size_t v = 0; v < Vectors; ++v) {
                    const V y = load<V>(y_j + v * kLanes);
#pragma GCC unroll 8
                    for (std::size_t r = 0; r < Rows; ++r) acc[r][v] = acc[r][v] - l[r][j] * y;
                }
            }
#pragma GCC unroll 8
            for (std::size_t r = 0; r < Rows; ++r) {
#pragma GCC unroll 8
                for (std::size_t v = 0; v < Vectors; ++v) {
#pragma GCC unroll 8
                    for (std::size_t q = 0; q < r; ++q)
                        acc[r][v] = acc[r][v] - l[r][i + q] * acc[q][v];
                    store(strip + (i + r) * kS + c0 + v * kLanes, acc[r][v]);
                }
            }
        }
    }

    /// The forward substitution of a strip, rows p0 .. n-1: Rows rows at a
    /// time, then the last (n - p0) mod Rows together.
    template <std::size_t kS, std::size_t Rows, std::size_t Vectors>
    static void forward_strip(std::size_t n, const double* lu, std::size_t ld, std::size_t p0,
                              double* strip) {
        std::size_t i = p0;
        for (; i + Rows <= n; i += Rows) forward_rows<kS, Rows, Vectors>(lu, ld, p0, i, strip);
        forward_last_rows<kS, Rows - 1, Vectors>(n - i, lu, ld, p0, i, strip);
    }

    /// forward_rows for the last `rows` rows of a strip (at most Rows), from
    /// row i.
    template <std::size_t kS, std::size_t Rows, std::size_t Vectors>
    static void forward_last_rows(std::size_t rows, const double* lu, std::size_t ld,
                                  std::size_t p0, std::size_t i, double* strip) {
        if constexpr (Rows > 0) {
            if (rows == Rows) {
                forward_rows<kS, Rows, Vectors>(lu, ld, p0, i, strip);
            } else {
                forward_last_rows<kS, Rows - 1, Vectors>(rows, lu, ld, p0, i, strip);
            }
        }
    }

    /// Lanes for columns c .. c + kLanes - 1 of the unit vector e_k.
    __attribute__((always_inline)) static V unit_lanes(std::size_t k, std::size_t c) {
        V lanes;
        for (std::size_t l = 0; l < kLanes; ++l) lanes[l] = k == c + l ? 1.0 : 0.0;
        return lanes;
    }

    /// Columns of the inverse from the factors in `lu` (row stride ld;
    /// multipliers below the diagonal, all finite; U on and above it), kS
    /// side by side. Column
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
    static void inverse_in_strips(std::size_t n, const double* lu, std::size_t ld,
                                  const std::size_t* perm, double* r, double* strip) {
        constexpr std::size_t kSv = kS / kLanes;
        for (std::size_t p0 = 0; p0 < n; p0 += kS) {
            const std::size_t width = smaller(kS, n - p0);
            for (std::size_t i = 0; i < p0 * kS; ++i) strip[i] = 0.0;

            // L y = e_p for p = p0 .. p0 + width - 1, rows p0 .. n-1. A narrow
            // strip takes two rows at a time over all its columns, in one pass;
            // a wide one, read from L2, four rows over half as many columns, so
            // that each read of y serves twice as many rows (on a Zen 3 core,
            // the inverse from the factors 3 to 7 % faster at n = 768 to
            // 1024; narrow strips ran 3 % slower that way).
            if constexpr (kS > B::kStrip) {
                forward_strip<kS, 4, 2>(n, lu, ld, p0, strip);
            } else {
                forward_strip<kS, 2, 4>(n, lu, ld, p0, strip);
            }

            // U x = y, from the last row up.
            for (std::size_t i = n; i-- > 0;) {
                V acc[kSv];
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kSv; ++v) acc[v] = load<V>(strip + i * kS + v * kLanes);
                const double* u_i = lu + i * ld;
                for (std::size_t j = i + 1; j < n; ++j) {
                    const double f = u_i[j];
                    const double* x_j = strip + j * kS;
#pragma GCC unroll 8
                    for (std::size_t v = 0; v < kSv; ++v)
                        acc[v] = acc[v] - f * load<V>(x_j + v * kLanes);
                }
                const double d = u_i[i];
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kSv; ++v)
                    store(strip + i * kS + v * kLanes, acc[v] / d);
            }

            for (std::size_t k = 0; k < n; ++k) {
                for (std::size_t c = 0; c < width; ++c) r[k * n + p0 + c] = strip[k * kS + c];
            }
        }
        permute_columns(n, perm, r, strip);
    }

    /// Column p of r moved to column perm[p], row by row through `row` (n
    /// doubles): the strips are written in the order of the unit vectors,
    /// each row of a strip to consecutive columns.
    static void permute_columns(std::size_t n, const std::size_t* perm, double* r, double* row) {
        std::size_t p = 0;
        while (p < n && perm[p] == p) ++p;
        if (p == n) return;
        for (std::size_t k = 0; k < n; ++k) {
            double* const r_k = r + k * n;
            for (std::size_t c = 0; c < n; ++c) row[c] = r_k[c];
            for (std::size_t c = 0; c < n; ++c) r_k[perm[c]] = row[c];
        }
    }

    /// Columns of the inverse, as inverse_in_strips. While a strip of kStrip
    /// columns of all n rows takes at most kNarrowStripBytes, narrow strips;
    /// beyond, twice as wide ones, whose longer rows of independent sums hide
    /// the latency of the reads from L2. `strip` holds strip_size doubles.
    static void inverse(std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                        double* r, double* strip) {
        if (n * B::kStrip * sizeof(double) <= kNarrowStripBytes) {
            inverse_in_strips<B::kStrip>(n, lu, ld, perm, r, strip);
        } else {
            inverse_in_strips<2 * B::kStrip>(n, lu, ld, perm, r, strip);
        }
    }
};

}  // namespace
}  // namespace Tavlex::linalg::detail
