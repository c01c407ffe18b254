#include "linalg/detail/elimination.hpp"

#include "core/detail/kernels/scratch.hpp"
#include "linalg/detail/elimination_blocking.hpp"

namespace Tavlex::linalg::detail {

namespace {

using Tavlex::detail::AlignedScratch;

using FactorKernel = std::size_t (*)(std::size_t, double*, std::size_t, std::size_t*, int*,
                                     const Workspace&);
using InverseKernel = void (*)(std::size_t, const double*, std::size_t, const std::size_t*, double*,
                               double*);

// Each variant kernel with scratch sized by its own blocking.
template <class B, FactorKernel kernel>
std::size_t factor_with(std::size_t n, double* a, std::size_t ld, std::size_t* perm, int* sign) {
    // One allocation for both packed operands: two separate blocks of this
    // size can make the C library return memory to the system after every
    // call and fault it in again on the next.
    const std::size_t a_size = multiplier_pack_size<B>(n);
    const std::size_t b_size = pivot_row_pack_size<B>(n);
    AlignedScratch scratch(a_size + b_size + panel_size<B>(n));
    double* const start = scratch.get();
    return kernel(n, a, ld, perm, sign, Workspace{start, start + a_size, start + a_size + b_size});
}

template <class B, InverseKernel kernel>
void inverse_with(std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                  double* r) {
    AlignedScratch strip(strip_size<B>(n));
    kernel(n, lu, ld, perm, r, strip.get());
}

using Factor = std::size_t (*)(std::size_t, double*, std::size_t, std::size_t*, int*);
using Inverse = void (*)(std::size_t, const double*, std::size_t, const std::size_t*, double*);

constexpr IsaVariants<Factor> kFactor{
    factor_with<PortableBlocking, factor_portable> TAVLEX_WIDE_VARIANTS(
        factor_with<Avx2Blocking, factor_avx2>, factor_with<Avx512Blocking, factor_avx512>)};
constexpr IsaVariants<Inverse> kInverse{
    inverse_with<PortableBlocking, inverse_portable> TAVLEX_WIDE_VARIANTS(
        inverse_with<Avx2Blocking, inverse_avx2>, inverse_with<Avx512Blocking, inverse_avx512>)};

}  // namespace

std::size_t factor_in_place(Isa isa, std::size_t n, double* a, std::size_t ld, std::size_t* perm,
                            int* sign) {
    return pick(isa, kFactor)(n, a, ld, perm, sign);
}

void inverse_from_factors(Isa isa, std::size_t n, const double* lu, std::size_t ld,
                          const std::size_t* perm, double* r) {
    pick(isa, kInverse)(n, lu, ld, perm, r);
}

}  // namespace Tavlex::linalg::detail
