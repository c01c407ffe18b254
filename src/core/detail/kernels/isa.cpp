#include "core/detail/kernels/isa.hpp"

namespace Tavlex::detail {

namespace {

/// Every variant of this build, narrowest first.
constexpr Isa kBuilt[] = {
    Isa::portable,
#if TAVLEX_X86_64
    Isa::avx2,
    Isa::avx512,
#endif
};

}  // namespace

bool isa_supported(Isa isa) noexcept {
    switch (isa) {
        case Isa::portable:
            return true;
#if TAVLEX_X86_64
        // The compiler runtime's feature probe (libgcc's, which Clang also
        // uses on Linux) checks too, through XGETBV, that the operating
        // system saves the wide registers, not only that the processor has
        // them.
        case Isa::avx2:
            return __builtin_cpu_supports("avx2");
        case Isa::avx512:
            return __builtin_cpu_supports("avx512f");
#endif
    }
    return false;
}

Isa best_isa() noexcept {
    // Asked on every call: the probe is a load from the runtime's table, and
    // a cached copy would be global state for no measurable gain.
#if TAVLEX_X86_64
    if (isa_supported(Isa::avx512)) return Isa::avx512;
    if (isa_supported(Isa::avx2)) return Isa::avx2;
#endif
    return Isa::portable;
}

std::string_view isa_name(Isa isa) noexcept {
    switch (isa) {
        case Isa::portable:
            return "portable";
#if TAVLEX_X86_64
        case Isa::avx2:
            return "avx2";
        case Isa::avx512:
            return "avx512";
#endif
    }
    return "unknown";
}

std::optional<Isa> isa_from_name(std::string_view name) noexcept {
    for (const Isa isa : kBuilt) {
        if (isa_name(isa) == name) return isa;
    }
    return std::nullopt;
}

}  // namespace Tavlex::detail
