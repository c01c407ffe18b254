// Vectors of doubles for the hand-vectorised kernels (the dense loops, the
// matrix product and the blocked elimination), written once for every
// instruction set.
//
// Not an ordinary header: the <kernel>_body.hpp headers include it, and they
// are themselves included once per <kernel>_<isa>.cpp file after the code
// generation target is switched (TAVLEX_TARGET_BEGIN, target.hpp). Everything here
// has internal linkage (anonymous namespace) and uses no standard-library
// template, so each inclusion compiles its own copy for its own target and the
// linker can never hand a wide-vector copy to code that runs on an older
// processor.

#pragma once

namespace Tavlex::detail {
namespace {

/// A vector of `Lanes` doubles in the generic vector extension (GCC and
/// Clang): the same source becomes SSE2, AVX2 or AVX-512 code, or NEON on
/// AArch64, depending on the active target. `mask` is the matching lane selector (all bits set
/// where a lane is taken).
template <int Lanes>
struct VectorOf;
template <>
struct VectorOf<2> {
    typedef double type __attribute__((vector_size(16)));
    typedef long long mask __attribute__((vector_size(16)));
};
template <>
struct VectorOf<4> {
    typedef double type __attribute__((vector_size(32)));
    typedef long long mask __attribute__((vector_size(32)));
};
template <>
struct VectorOf<8> {
    typedef double type __attribute__((vector_size(64)));
    typedef long long mask __attribute__((vector_size(64)));
};

// Always inlined: a vector passed by value to a real call would need the
// calling convention of the widest target, which a variant compiled for a
// narrower one (the AVX-512 tiling checked with AVX2) does not have. memcpy
// because the addresses need not be aligned to the vector size.

/// The vector at p (any alignment).
template <class V>
__attribute__((always_inline)) inline V load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

/// Writes v at p (any alignment).
template <class V>
__attribute__((always_inline)) inline void store(double* p, const V& v) {
    __builtin_memcpy(p, &v, sizeof v);
}

/// x in every lane.
template <class V>
__attribute__((always_inline)) inline V broadcast(double x) {
    V v;
    for (unsigned l = 0; l < sizeof v / sizeof x; ++l) v[l] = x;
    return v;
}

}  // namespace
}  // namespace Tavlex::detail
