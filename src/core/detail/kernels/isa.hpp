#pragma once

// Instruction sets the hand-blocked kernels are compiled for. Every variant
// performs the same operations in the same order, each rounded on its own, so
// all of them give the same bits; they differ only in vector width.

#include <optional>
#include <string_view>

#include "core/detail/kernels/target.hpp"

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

/// The functions of one kernel, one per instruction set: the form every
/// dispatch takes, so that the mapping from an instruction set to its code is
/// written once, in `pick`. Build it as {portable TAVLEX_WIDE_VARIANTS(avx2,
/// avx512)}: the wide members exist only where their code is compiled.
template <class Fn>
struct IsaVariants {
    Fn portable;
#if TAVLEX_X86_64
    Fn avx2;
    Fn avx512;
#endif
};

/// The variants after `portable` in an IsaVariants initializer: the AVX2 one,
/// then the AVX-512 one. On other processors they are left out unseen, so
/// that no dispatch names code that was never built.
#if TAVLEX_X86_64
#define TAVLEX_WIDE_VARIANTS(...) , __VA_ARGS__
#else
#define TAVLEX_WIDE_VARIANTS(...)
#endif

/// The function of `variants` for `isa`.
template <class Fn>
constexpr Fn pick(Isa isa, const IsaVariants<Fn>& variants) noexcept {
    switch (isa) {
#if TAVLEX_X86_64
        case Isa::avx512:
            return variants.avx512;
        case Isa::avx2:
            return variants.avx2;
#endif
        case Isa::portable:
            break;
    }
    return variants.portable;
}

/// Whether this processor (and its operating system) can run `isa`.
bool isa_supported(Isa isa) noexcept;

/// The widest supported instruction set: what the library uses.
Isa best_isa() noexcept;

/// "portable", "avx2" or "avx512".
std::string_view isa_name(Isa isa) noexcept;

/// The instruction set called `name`, if this build has it.
std::optional<Isa> isa_from_name(std::string_view name) noexcept;

}  // namespace Tavlex::detail
