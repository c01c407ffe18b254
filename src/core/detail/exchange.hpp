#pragma once

// The library's side of exchanging elements with foreign arrays (NumPy's, in
// the Python module): building containers from strided memory, and writing
// their elements out. The one internal interface the binding layer uses;
// storage comes from the same single-pass builders as the containers' own
// results, so large blocks land on huge pages.
//
// Elements are copied as bytes, so every bit (NaN payloads, signed zeros)
// stays as it was.

#include <cstddef>
#include <vector>

#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::detail {

/// A rows x cols Matrix whose element (i, j) is the double at byte offset
/// i * row_stride + j * col_stride from `base`. Strides may be zero or
/// negative and the doubles need not be aligned; a C-ordered, aligned block
/// is copied in one pass. Throws std::length_error when rows * cols is too
/// large to hold, before reading anything.
Matrix matrix_from_strided(std::size_t rows, std::size_t cols, const char* base,
                           std::ptrdiff_t row_stride, std::ptrdiff_t col_stride);

/// A Vector of n elements, element k being the double at byte offset
/// k * stride from `base`, with the conventions of matrix_from_strided.
Vector vector_from_strided(std::size_t n, const char* base, std::ptrdiff_t stride);

/// Writes the first `cols` elements of every state, in order, as the rows of
/// the row-major block `out` (states.size() x cols). A shorter state throws
/// the Vector index error for its first missing element.
void copy_states(const std::vector<Vector>& states, std::size_t cols, double* out);

}  // namespace Tavlex::detail
