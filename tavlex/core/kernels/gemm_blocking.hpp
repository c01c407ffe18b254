#pragma once

// Register and cache blocking of the packed matrix product, per instruction
// set (the kernel itself is in gemm_body.hpp). Only constants: no code here,
// so every variant and the tests can share them.

#include <cstddef>

namespace Tavlex::detail {

/// Lanes doubles per vector; a micro-tile of Mr rows by Nv vectors of C held
/// in registers; and the cache blocks around it.
template <int Lanes, int Mr, int Nv, std::size_t Kc, std::size_t Mc, std::size_t Nc>
struct GemmBlocking {
    static constexpr int kLanes = Lanes;
    static constexpr int kMr = Mr;
    static constexpr int kNv = Nv;
    static constexpr std::size_t kNr = static_cast<std::size_t>(Lanes * Nv);
    static constexpr std::size_t kKc = Kc;  // depth of one j block: a B strip stays in L1
    static constexpr std::size_t kMc = Mc;  // rows of one packed A block, held in L2
    static constexpr std::size_t kNc = Nc;  // columns of one packed B panel, held in L3
    static_assert(Mc % Mr == 0 && Nc % (Lanes * Nv) == 0, "blocks hold whole micro-tiles");
};

/// SSE2: a 6 x 4 tile, 12 accumulators of the 16 vector registers.
using PortableBlocking = GemmBlocking<2, 6, 2, 256, 120, 1024>;
/// AVX2: a 6 x 8 tile, 12 accumulators, two rows of B and a broadcast in 16 registers.
using Avx2Blocking = GemmBlocking<4, 6, 2, 256, 120, 1024>;
/// AVX-512: a 12 x 16 tile, 24 accumulators of the 32 vector registers.
using Avx512Blocking = GemmBlocking<8, 12, 2, 256, 120, 1024>;

}  // namespace Tavlex::detail
