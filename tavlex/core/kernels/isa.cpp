#include "tavlex/core/kernels/isa.hpp"

namespace Tavlex::detail {

bool isa_supported(Isa isa) noexcept {
    // libgcc's feature probe also checks (through XGETBV) that the operating
    // system saves the wide registers, not only that the processor has them.
    switch (isa) {
        case Isa::portable:
            return true;
        case Isa::avx2:
            return __builtin_cpu_supports("avx2");
        case Isa::avx512:
            return __builtin_cpu_supports("avx512f");
    }
    return false;
}

Isa best_isa() noexcept {
    // Asked on every call: the probe is a load from libgcc's table, and a
    // cached copy would be global state for no measurable gain.
    if (isa_supported(Isa::avx512)) return Isa::avx512;
    if (isa_supported(Isa::avx2)) return Isa::avx2;
    return Isa::portable;
}

std::string_view isa_name(Isa isa) noexcept {
    switch (isa) {
        case Isa::portable:
            return "portable";
        case Isa::avx2:
            return "avx2";
        case Isa::avx512:
            return "avx512";
    }
    return "unknown";
}

std::optional<Isa> isa_from_name(std::string_view name) noexcept {
    for (const Isa isa : {Isa::portable, Isa::avx2, Isa::avx512}) {
        if (isa_name(isa) == name) return isa;
    }
    return std::nullopt;
}

}  // namespace Tavlex::detail
