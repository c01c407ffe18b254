#pragma once

// Register and cache blocking of the elimination kernels, per instruction set
// (the kernels themselves are in elimination_body.hpp). Only constants and
// sizes: no code that runs on wide vectors, so the dispatcher and the tests
// can share them.

#include <cstddef>

namespace Tavlex::linalg::detail {

/// Lanes doubles per vector; a micro-tile of Mr rows by Nv vectors held in
/// registers; the cache blocks around it; Strip right-hand sides of the
/// inverse solved side by side (a multiple of Lanes); and the widest panel
/// (columns of the factorization, rows of a triangular update) handled one
/// column at a time at the leaves of the recursion; wider ones are split in
/// two, the left part's updates of the right part delayed and applied by the
/// blocked product.
template <int Lanes, int Mr, int Nv, std::size_t Kc, std::size_t Mc, std::size_t Nc, int Strip,
          std::size_t Leaf = 8>
struct EliminationBlocking {
    static constexpr int kLanes = Lanes;
    static constexpr int kMr = Mr;
    static constexpr int kNv = Nv;
    static constexpr std::size_t kNr = static_cast<std::size_t>(Lanes * Nv);
    static constexpr std::size_t kKc =
        Kc;  // depth of one block of pivot rows: a packed strip stays in L1
    static constexpr std::size_t kMc = Mc;  // rows of one packed block of multipliers, held in L2
    static constexpr std::size_t kNc = Nc;  // columns of one packed panel of pivot rows, held in L3
    static constexpr std::size_t kStrip = static_cast<std::size_t>(Strip);
    static constexpr std::size_t kLeaf = Leaf;
    static_assert(Mc % Mr == 0 && Nc % (Lanes * Nv) == 0, "blocks hold whole micro-tiles");
    static_assert(Strip % Lanes == 0, "a strip is whole vectors");
};

/// SSE2: a 6 x 4 tile, 12 accumulators of the 16 vector registers.
using PortableBlocking = EliminationBlocking<2, 6, 2, 256, 120, 1024, 8>;
/// AVX2: a 6 x 8 tile, 12 accumulators, two pivot-row vectors and a broadcast
/// multiplier in 16 registers.
using Avx2Blocking = EliminationBlocking<4, 6, 2, 256, 120, 1024, 16>;
/// AVX-512: a 12 x 16 tile, 24 accumulators of the 32 vector registers.
using Avx512Blocking = EliminationBlocking<8, 12, 2, 256, 120, 1024, 32>;

/// Scratch of the factorization, sized by the functions below for the n of the
/// matrix: a packed block of multipliers, a packed panel of pivot rows, and a
/// copy of the leaf panel being factored.
struct Workspace {
    double* multipliers;
    double* pivot_rows;
    double* panel;
};

inline constexpr std::size_t at_most(std::size_t x, std::size_t limit) {
    return x < limit ? x : limit;
}

inline constexpr std::size_t rounded_up(std::size_t x, std::size_t step) {
    return (x + step - 1) / step * step;
}

/// Doubles of scratch for packing the multipliers when factoring an n x n
/// matrix (one block of at most kMc rows by kKc).
template <class B>
constexpr std::size_t multiplier_pack_size(std::size_t n) {
    return rounded_up(at_most(n, B::kMc), static_cast<std::size_t>(B::kMr)) * at_most(n, B::kKc);
}

/// Doubles of scratch for packing the pivot rows (kKc rows by kNc columns).
template <class B>
constexpr std::size_t pivot_row_pack_size(std::size_t n) {
    return rounded_up(at_most(n, B::kNc), B::kNr) * at_most(n, B::kKc);
}

/// Doubles of scratch for the contiguous copy of a leaf panel.
template <class B>
constexpr std::size_t panel_size(std::size_t n) {
    return n * B::kLeaf;
}

/// Doubles of scratch for one strip of the inverse's right-hand sides (up to
/// twice kStrip columns).
template <class B>
constexpr std::size_t strip_size(std::size_t n) {
    return n * 2 * B::kStrip;
}

}  // namespace Tavlex::linalg::detail
