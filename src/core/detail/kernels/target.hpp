#pragma once

// Compiling a stretch of a file for a wider instruction set than the rest of
// the build, with GCC or Clang; and which processor family the code is built
// for. Nothing here generates code.
//
// The instruction-set variants of the kernels are compiled from one source
// (the <kernel>_body.hpp headers), included once per variant file between
// TAVLEX_TARGET_BEGIN and TAVLEX_TARGET_END, so that the build needs no
// per-file flags and the baseline of the library stays what its users chose.
// GCC switches the target with `#pragma GCC target`; Clang ignores that
// pragma and instead attaches the target attribute to every function
// declared in the region. Either way the region's functions (templates
// included) are compiled for the wider target, and only they: inline
// functions declared before the region keep the baseline.
//
// Neither switch enables FMA instructions on its own (AVX-512F implies them
// in Clang), and none is ever asked for: the build turns contraction off, so
// every multiplication and addition stays a separately rounded instruction.

/// 1 when compiling for x86-64, the only processors with the wider variants
/// (AVX2, AVX-512); 0 elsewhere, where only the portable variant exists.
#if defined(__x86_64__) || defined(_M_X64)
#define TAVLEX_X86_64 1
#else
#define TAVLEX_X86_64 0
#endif

#define TAVLEX_PRAGMA(text) _Pragma(#text)

/// Compiles what follows, up to TAVLEX_TARGET_END, for the instruction set
/// `isa` ("avx2", "avx512f"; a string literal).
#if defined(__clang__)
#define TAVLEX_TARGET_BEGIN(isa) \
    TAVLEX_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define TAVLEX_TARGET_END TAVLEX_PRAGMA(clang attribute pop)
#elif defined(__GNUC__)
#define TAVLEX_TARGET_BEGIN(isa) TAVLEX_PRAGMA(GCC push_options) TAVLEX_PRAGMA(GCC target(isa))
#define TAVLEX_TARGET_END TAVLEX_PRAGMA(GCC pop_options)
#else
#error "the kernels need GCC or Clang (generic vector extensions, target switching)"
#endif
