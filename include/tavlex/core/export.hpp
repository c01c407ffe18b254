#pragma once

// TAVLEX_API marks what the library exports: the public classes and
// functions.
//
// ELF platforms: the library is compiled with hidden visibility, so a shared
// libtavlex.so exports exactly these and keeps its kernels and other
// internals (namespace detail) to itself. Exporting and importing are the
// same mark there, and in a static build it is harmless.
//
// Windows: a DLL exports what is marked dllexport while it is built, and its
// users must see the same declarations as dllimport; a static library wants
// neither. The build of a shared tavlex defines TAVLEX_BUILDING_DLL, and its
// users get TAVLEX_DLL from the CMake package (or the pkg-config file).
#if defined(_WIN32)
#if defined(TAVLEX_BUILDING_DLL)
#define TAVLEX_API __declspec(dllexport)
#elif defined(TAVLEX_DLL)
#define TAVLEX_API __declspec(dllimport)
#else
#define TAVLEX_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TAVLEX_API __attribute__((visibility("default")))
#else
#define TAVLEX_API
#endif
