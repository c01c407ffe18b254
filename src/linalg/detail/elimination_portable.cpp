// Portable variant (two doubles per vector), compiled for the build's own
// baseline: SSE2 on x86-64, NEON on AArch64; runs on every processor of the
// family.

#include <cstddef>

#include "linalg/detail/elimination.hpp"
#include "linalg/detail/elimination_blocking.hpp"
#include "tavlex/linalg/lu.hpp"

#include "linalg/detail/elimination_body.hpp"

namespace Tavlex::linalg::detail {

std::size_t factor_portable(std::size_t n, double* a, std::size_t ld, std::size_t* perm, int* sign,
                            const Workspace& work) {
    return Elimination<PortableBlocking>::panel(n, a, ld, 0, n, perm, sign, work);
}

void inverse_portable(std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                      double* r, double* strip) {
    Elimination<PortableBlocking>::inverse(n, lu, ld, perm, r, strip);
}

}  // namespace Tavlex::linalg::detail
