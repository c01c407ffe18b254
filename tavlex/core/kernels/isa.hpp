#pragma once

// Instruction sets the hand-blocked kernels are compiled for. Every variant
// performs the same operations in the same order, each rounded on its own, so
// all of them give the same bits; they differ only in vector width.

#include <optional>
#include <string_view>

namespace Tavlex::detail {

enum class Isa {
    portable,  ///< baseline x86-64 (SSE2), runs everywhere
    avx2,      ///< 256-bit vectors
    avx512,    ///< 512-bit vectors (AVX-512F)
};

/// Whether this processor (and its operating system) can run `isa`.
bool isa_supported(Isa isa) noexcept;

/// The widest supported instruction set: what the library uses.
Isa best_isa() noexcept;

/// "portable", "avx2" or "avx512".
std::string_view isa_name(Isa isa) noexcept;

/// The instruction set called `name`, if there is one.
std::optional<Isa> isa_from_name(std::string_view name) noexcept;

}  // namespace Tavlex::detail
