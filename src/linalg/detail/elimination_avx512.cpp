// AVX-512 variant (eight doubles per vector); x86-64 only.

#include <cstddef>

#include "core/detail/kernels/target.hpp"
#include "linalg/detail/elimination.hpp"
#include "linalg/detail/elimination_blocking.hpp"
#include "tavlex/linalg/lu.hpp"

#if TAVLEX_X86_64

// AVX-512F implies FMA instructions in Clang; contraction is off for the whole
// build (-ffp-contract=off) and nothing here asks for a fused multiply-add.
TAVLEX_TARGET_BEGIN("avx512f")

#include "linalg/detail/elimination_body.hpp"

namespace Tavlex::linalg::detail {

namespace {
using Avx512Elimination = Elimination<Avx512Blocking, Tavlex::detail::FoldedBroadcastMultiply>;
}  // namespace

std::size_t factor_avx512(std::size_t n, double* a, std::size_t ld, std::size_t* perm, int* sign,
                          const Workspace& work) {
    return Avx512Elimination::panel(n, a, ld, 0, n, perm, sign, work);
}

void inverse_avx512(std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                    double* r, double* strip) {
    Avx512Elimination::inverse(n, lu, ld, perm, r, strip);
}

}  // namespace Tavlex::linalg::detail

TAVLEX_TARGET_END

#endif  // TAVLEX_X86_64
