// Extreme values and the matrix-vector product, written once for every
// instruction set.
//
// Not an ordinary header: each dense_<isa>.cpp includes it exactly once,
// after switching the code generation target with TAVLEX_TARGET_BEGIN (see
// vector_body.hpp for why everything here has internal linkage and uses no
// standard-library template). The including file must have included
// <cstddef> before switching the target.

#include "core/detail/kernels/vector_body.hpp"

namespace Tavlex::detail {
namespace {

/// Transposes a square block of vectors: rows[r] holds row r, cols[c] gets
/// column c.
template <int Lanes>
struct Transpose;

/// Two doubles (SSE2).
template <>
struct Transpose<2> {
    using V = VectorOf<2>::type;
    static void run(const V* rows, V* cols) {
        cols[0] = __builtin_shufflevector(rows[0], rows[1], 0, 2);
        cols[1] = __builtin_shufflevector(rows[0], rows[1], 1, 3);
    }
};

/// Four doubles (AVX2).
template <>
struct Transpose<4> {
    using V = VectorOf<4>::type;
    static void run(const V* rows, V* cols) {
        const V even01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 2, 6);
        const V odd01 = __builtin_shufflevector(rows[0], rows[1], 1, 5, 3, 7);
        const V even23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 2, 6);
        const V odd23 = __builtin_shufflevector(rows[2], rows[3], 1, 5, 3, 7);
        cols[0] = __builtin_shufflevector(even01, even23, 0, 1, 4, 5);
        cols[1] = __builtin_shufflevector(odd01, odd23, 0, 1, 4, 5);
        cols[2] = __builtin_shufflevector(even01, even23, 2, 3, 6, 7);
        cols[3] = __builtin_shufflevector(odd01, odd23, 2, 3, 6, 7);
    }
};

/// One step of std::max_element: a later value replaces the current one only
/// when strictly greater (never a NaN, never an equal zero of the other sign).
/// `x > best ? x : best` is exactly MAXPD, lane by lane.
struct Greater {
    static bool better(double x, double best) { return best < x; }
    template <class V>
    static V select(V x, V best) {
        return x > best ? x : best;
    }
};

/// One step of std::min_element (MINPD).
struct Less {
    static bool better(double x, double best) { return x < best; }
    template <class V>
    static V select(V x, V best) {
        return x < best ? x : best;
    }
};

template <int Lanes>
class DenseKernels {
    using V = typename VectorOf<Lanes>::type;
    static constexpr std::size_t kLanes = static_cast<std::size_t>(Lanes);
    // Independent running extremes: enough to hide the latency of the
    // compare-and-select and keep up with memory.
    static constexpr std::size_t kExtremeVectors = 4;
    // Groups of kLanes rows whose sums run side by side in matvec.
    static constexpr std::size_t kRowGroups = 4;

    /// Sums of `Groups` x kLanes consecutive rows starting at row i (lane l of
    /// group g is row i + g kLanes + l), each from 0.0 over j in increasing
    /// order. kLanes columns at a time: the products of every row are formed
    /// together, then transposed so that column j is added before j + 1.
    template <std::size_t Groups>
    static void row_block(std::size_t i, std::size_t cols, const double* a, const double* x,
                          double* y) {
        const double* row[Groups * kLanes];
        for (std::size_t r = 0; r < Groups * kLanes; ++r) row[r] = a + (i + r) * cols;
        V sums[Groups];
        for (V& s : sums) s = V{};  // every sum starts at +0.0
        std::size_t j = 0;
        for (; j + kLanes <= cols; j += kLanes) {
            const V xj = load<V>(x + j);
#pragma GCC unroll 4
            for (std::size_t g = 0; g < Groups; ++g) {
                V products[kLanes], by_column[kLanes];
#pragma GCC unroll 4
                for (std::size_t l = 0; l < kLanes; ++l) {
                    products[l] = load<V>(row[g * kLanes + l] + j) * xj;
                }
                Transpose<Lanes>::run(products, by_column);
#pragma GCC unroll 4
                for (std::size_t c = 0; c < kLanes; ++c) sums[g] = by_column[c] + sums[g];
            }
        }
        for (; j < cols; ++j) {
            for (std::size_t g = 0; g < Groups; ++g) {
                V column;
                for (std::size_t l = 0; l < kLanes; ++l) column[l] = row[g * kLanes + l][j];
                sums[g] = column * x[j] + sums[g];
            }
        }
        for (std::size_t g = 0; g < Groups; ++g) {
            for (std::size_t l = 0; l < kLanes; ++l) y[i + g * kLanes + l] = sums[g][l];
        }
    }

  public:
    template <class Order>
    static double extreme(const double* a, std::size_t n) {
        const double first = a[0];
        // Every lane starts at a[0]: if a[0] is a NaN nothing ever replaces
        // it (all comparisons with it are false), as in the sequential scan.
        V lanes[kExtremeVectors];
        for (V& lane : lanes) lane = broadcast<V>(first);
        std::size_t i = 1;
        for (; i + kExtremeVectors * kLanes <= n; i += kExtremeVectors * kLanes) {
            for (std::size_t v = 0; v < kExtremeVectors; ++v) {
                lanes[v] = Order::select(load<V>(a + i + v * kLanes), lanes[v]);
            }
        }
        double best = first;
        for (const V& lane : lanes) {
            for (std::size_t l = 0; l < kLanes; ++l) {
                best = Order::better(lane[l], best) ? lane[l] : best;
            }
        }
        for (; i < n; ++i) best = Order::better(a[i], best) ? a[i] : best;
        // Equal non-zero doubles have equal bits, so `best` is the element the
        // sequential scan returns, except that 0.0 and -0.0 compare equal:
        // then the scan keeps the first zero it meets.
        if (best == 0.0) {
            for (std::size_t k = 0; k < n; ++k) {
                if (a[k] == 0.0) return a[k];
            }
        }
        return best;
    }

    static void matvec(std::size_t rows, std::size_t cols, const double* a, const double* x,
                       double* y) {
        // Each row keeps a single running sum in column order (the definition
        // of the product); the speed comes from running independent rows
        // together, never from splitting one row's sum.
        std::size_t i = 0;
        for (; i + kRowGroups * kLanes <= rows; i += kRowGroups * kLanes) {
            row_block<kRowGroups>(i, cols, a, x, y);
        }
        for (; i + kLanes <= rows; i += kLanes) row_block<1>(i, cols, a, x, y);
        for (; i < rows; ++i) {
            const double* row = a + i * cols;
            double s = 0.0;
            for (std::size_t j = 0; j < cols; ++j) s = row[j] * x[j] + s;
            y[i] = s;
        }
    }
};

}  // namespace
}  // namespace Tavlex::detail
