#pragma once

// Blocking of the elimination kernels, per instruction set (the kernels
// themselves are in elimination_body.hpp): the tile product's blocking, which
// the delayed updates run on, plus the elimination's own widths. Only
// constants and sizes: no code that runs on wide vectors, so the dispatcher
// and the tests can share them.

#include <cstddef>

#include "core/detail/kernels/gemm_blocking.hpp"

namespace Tavlex::linalg::detail {

/// The tile product's blocking `Tile` (register tile and cache blocks of the
/// delayed updates); Strip right-hand sides of the inverse solved side by
/// side (a multiple of the lanes); and the widest panel (columns of the
/// factorization, rows of a triangular update) handled one column at a time
/// at the leaves of the recursion; wider ones are split in two, the left
/// part's updates of the right part delayed and applied by the tile product.
template <class Tile, int Strip, std::size_t Leaf = 8>
struct EliminationBlocking : Tile {
    static constexpr std::size_t kStrip = static_cast<std::size_t>(Strip);
    static constexpr std::size_t kLeaf = Leaf;
    static_assert(kStrip % Tile::kLanes == 0, "a strip is whole vectors");
};

/// SSE2: strips of 8 right-hand sides.
using PortableBlocking = EliminationBlocking<Tavlex::detail::PortableBlocking, 8>;
/// AVX2: strips of 16.
using Avx2Blocking = EliminationBlocking<Tavlex::detail::Avx2Blocking, 16>;
/// AVX-512: strips of 32, and leaves of 16 columns (two vectors a panel row):
/// half as many levels of recursion whose delayed updates are too shallow to
/// pay for loading and storing their C tiles (on a Skylake-SP Xeon, lu of
/// n = 1024 ran about a quarter faster than with leaves of 8).
using Avx512Blocking = EliminationBlocking<Tavlex::detail::Avx512Blocking, 32, 16>;

/// Scratch of the factorization, sized by the functions below for the n of the
/// matrix: a packed block of multipliers, a packed panel of pivot rows, and a
/// copy of the leaf panel being factored.
struct Workspace {
    double* multipliers;
    double* pivot_rows;
    double* panel;
};

/// Doubles of the multipliers of a unit lower triangle of h rows packed row
/// strip by row strip, each strip (kMr rows) over the columns left of it.
template <class B>
constexpr std::size_t triangle_pack_size(std::size_t h) {
    const std::size_t strips = (h + B::kMr - 1) / B::kMr;
    if (strips == 0) return 0;
    return Tavlex::detail::round_up(B::kMr * B::kMr * strips * (strips - 1) / 2, 8);
}

/// Doubles of scratch for packing the multipliers when factoring an n x n
/// matrix: the tile product's packed A, or a triangle of up to kKc rows.
template <class B>
constexpr std::size_t multiplier_pack_size(std::size_t n) {
    const std::size_t product = Tavlex::detail::packed_a_size<B>(n, n);
    const std::size_t triangle = triangle_pack_size<B>(Tavlex::detail::smaller(n, B::kKc));
    return product > triangle ? product : triangle;
}

/// Doubles of scratch for packing the pivot rows (the tile product's packed B).
template <class B>
constexpr std::size_t pivot_row_pack_size(std::size_t n) {
    return Tavlex::detail::packed_b_size<B>(n, n);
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
