#pragma once

// Element storage for large results.
//
// Streaming loops over megabytes run faster on memory backed by transparent
// huge pages: the hardware prefetchers stop at every 4 KiB page boundary and
// the TLB covers 512 times more memory. Linux backs an anonymous mapping with
// huge pages when it is advised to before the pages are first touched, so
// large blocks are advised right after allocation, before any element is
// written (NumPy does the same for its arrays).

#include <cstddef>
#include <vector>

namespace Tavlex::detail {

/// An empty vector with capacity for n doubles, allocated once; when the
/// block is large, the memory is advised for huge pages before anything
/// touches it. Throws std::length_error or std::bad_alloc as reserve() does.
std::vector<double> reserve_doubles(std::size_t n);

/// n doubles, each `fill`, written once into storage from reserve_doubles.
std::vector<double> filled_doubles(std::size_t n, double fill);

/// A copy of [first, first + n), written once into storage from reserve_doubles.
std::vector<double> copied_doubles(const double* first, std::size_t n);

}  // namespace Tavlex::detail
