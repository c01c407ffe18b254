#pragma once

// Register and cache blocking of the packed tile product (tile_body.hpp), per
// instruction set: the matrix product and the blocked elimination both run on
// it. Only constants and sizes: no code that runs on wide vectors, so the
// dispatchers, every variant and the tests can share them.

#include <cstddef>

namespace Tavlex::detail {

/// The smaller of x and y (constexpr, and free of <algorithm>'s templates,
/// which the kernels' per-target copies must not instantiate).
constexpr std::size_t smaller(std::size_t x, std::size_t y) {
    return x < y ? x : y;
}

/// x rounded up to a multiple of step.
constexpr std::size_t round_up(std::size_t x, std::size_t step) {
    return (x + step - 1) / step * step;
}

/// Lanes doubles per vector; a micro-tile of Mr rows by Nv vectors of C held
/// in registers; and the cache blocks around it.
template <int Lanes, int Mr, int Nv, std::size_t Kc, std::size_t Mc, std::size_t Nc>
struct TileBlocking {
    static constexpr std::size_t kLanes = static_cast<std::size_t>(Lanes);
    static constexpr std::size_t kMr = static_cast<std::size_t>(Mr);
    static constexpr std::size_t kNv = static_cast<std::size_t>(Nv);
    static constexpr std::size_t kNr = kLanes * kNv;
    /// Depth of one block: the packed strip kept in L1d while the other
    /// operand streams by (kKc x kNr of B, or kMr x kKc of A, by the order of
    /// the tiles) must fit there beside the stream.
    static constexpr std::size_t kKc = Kc;
    /// Rows of one packed block of A (kMc x kKc); with the tiles down the
    /// columns it is reread for every strip of B, so it must stay in L2.
    static constexpr std::size_t kMc = Mc;
    /// Columns of one packed panel of B (kKc x kNc), reread for every block of
    /// A (and with the tiles along the rows, for every row strip of A): it
    /// must stay in L3 (or the part of it a core can count on).
    static constexpr std::size_t kNc = Nc;
    static_assert(Mc % Mr == 0 && Nc % (Lanes * Nv) == 0, "blocks hold whole micro-tiles");
};

/// Doubles of scratch for one packed block of A: `rows` x `depth` operands
/// packed kMc x kKc at a time, rounded to whole cache lines so that a buffer
/// placed after it stays aligned.
template <class B>
constexpr std::size_t packed_a_size(std::size_t rows, std::size_t depth) {
    return round_up(round_up(smaller(rows, B::kMc), B::kMr) * smaller(depth, B::kKc), 8);
}

/// Doubles of scratch for one packed panel of B: `depth` x `cols` operands
/// packed kKc x kNc at a time, in whole cache lines.
template <class B>
constexpr std::size_t packed_b_size(std::size_t depth, std::size_t cols) {
    return round_up(round_up(smaller(cols, B::kNc), B::kNr) * smaller(depth, B::kKc), 8);
}

// The blocks below assume the caches of one core of the processors they are
// tuned on: a 32 KiB L1d, at least 256 KiB of L2, and a few MiB of shared L3.

/// SSE2: a 6 x 4 tile, 12 accumulators of the 16 vector registers. kKc = 256:
/// the B strip takes 8 KiB of L1d; kMc = 120: the A block takes 240 KiB of L2.
using PortableBlocking = TileBlocking<2, 6, 2, 256, 120, 1024>;
/// AVX2: a 6 x 8 tile, 12 accumulators, two rows of B and a broadcast in 16
/// registers. The B strip takes 16 KiB of L1d, the A block 240 KiB of L2.
using Avx2Blocking = TileBlocking<4, 6, 2, 256, 120, 1024>;
/// AVX-512: a 12 x 16 tile, 24 accumulators of the 32 vector registers.
using Avx512Blocking = TileBlocking<8, 12, 2, 256, 120, 1024>;

}  // namespace Tavlex::detail
