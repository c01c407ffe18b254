// AVX2 variant (four doubles per vector); x86-64 only.

#include <cstddef>

#include "core/detail/kernels/target.hpp"
#include "linalg/detail/elimination.hpp"
#include "linalg/detail/elimination_blocking.hpp"
#include "tavlex/linalg/lu.hpp"

#if TAVLEX_X86_64

// AVX2 only: FMA stays disabled, so no multiply-add can be fused even by accident.
TAVLEX_TARGET_BEGIN("avx2")

#include "linalg/detail/elimination_body.hpp"

namespace Tavlex::linalg::detail {

namespace {
using Avx2Elimination = Elimination<Avx2Blocking, Tavlex::detail::WrittenAvx2Steps>;
}  // namespace

std::size_t factor_avx2(std::size_t n, double* a, std::size_t ld, std::size_t* perm, int* sign,
                        const Workspace& work) {
    return Avx2Elimination::panel(n, a, ld, 0, n, perm, sign, work);
}

void inverse_avx2(std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                  double* r, double* strip) {
    Avx2Elimination::inverse(n, lu, ld, perm, r, strip);
}

}  // namespace Tavlex::linalg::detail

TAVLEX_TARGET_END

#endif  // TAVLEX_X86_64
