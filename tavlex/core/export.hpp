#pragma once

// TAVLEX_API marks what the library exports: the public classes and
// functions. The library is compiled with hidden visibility, so a shared
// libtavlex.so exports exactly these and keeps its kernels and other
// internals (namespace detail) to itself. In a static build the mark is
// harmless. The same definition serves the build and its users: on ELF
// platforms exporting and importing are both default visibility.
#if defined(__GNUC__) || defined(__clang__)
#define TAVLEX_API __attribute__((visibility("default")))
#else
#define TAVLEX_API
#endif
