#pragma once

// Instruction sets the hand-blocked kernels are compiled for. Every variant
// performs the same operations in the same order, each rounded on its own, so
// all of them give the same bits; they differ only in vector width.

#include <optional>
#include <string_view>

#include "tavlex/core/detail/kernels/target.hpp"

namespace Tavlex::detail {

/// The variants that exist on the processor family being compiled for: the
/// wider ones only on x86-64, so that elsewhere no dispatch can name code that
/// was never built.
enum class Isa {
    portable,  ///< two doubles per vector: SSE2 on x86-64, NEON on AArch64
#if TAVLEX_X86_64
    avx2,    ///< 256-bit vectors
    avx512,  ///< 512-bit vectors (AVX-512F)
#endif
};

/// Whether this processor (and its operating system) can run `isa`.
bool isa_supported(Isa isa) noexcept;

/// The widest supported instruction set: what the library uses.
Isa best_isa() noexcept;

/// "portable", "avx2" or "avx512".
std::string_view isa_name(Isa isa) noexcept;

/// The instruction set called `name`, if this build has it.
std::optional<Isa> isa_from_name(std::string_view name) noexcept;

}  // namespace Tavlex::detail
