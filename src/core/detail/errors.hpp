#pragma once

// One builder per message shape, so every site that reports the same failure
// produces the same text. Numbers are written with std::to_string.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace Tavlex::detail {

inline std::string dims(std::size_t rows, std::size_t cols) {
    return std::to_string(rows) + "," + std::to_string(cols);
}

inline std::out_of_range matrix_index_error(std::size_t i, std::size_t j, std::size_t rows,
                                            std::size_t cols) {
    return std::out_of_range("Index (" + dims(i, j) + ") out of range for " + std::to_string(rows) +
                             "x" + std::to_string(cols));
}

inline std::out_of_range vector_index_error(std::size_t i) {
    // No space before "is": the text is kept exactly as callers know it.
    return std::out_of_range("vector index " + std::to_string(i) + "is out of range");
}

inline std::invalid_argument vector_size_mismatch(std::size_t left, std::size_t right) {
    return std::invalid_argument("vector size mismatch: " + std::to_string(left) + " vs " +
                                 std::to_string(right));
}

inline std::invalid_argument shape_mismatch(std::size_t lr, std::size_t lc, std::size_t rr,
                                            std::size_t rc) {
    return std::invalid_argument("Shape mismatch: (" + dims(lr, lc) + ") vs (" + dims(rr, rc) +
                                 ")");
}

inline std::invalid_argument matmul_shape_mismatch(std::size_t lr, std::size_t lc, std::size_t rr,
                                                   std::size_t rc) {
    return std::invalid_argument("matmul shape mismatch: (" + dims(lr, lc) + ") @ (" +
                                 dims(rr, rc) + ")");
}

inline std::invalid_argument data_size_mismatch(std::size_t expected, std::size_t got) {
    return std::invalid_argument("data size mismatch expected : " + std::to_string(expected) +
                                 " got " + std::to_string(got));
}

inline std::runtime_error empty_reduction(const char* what, const char* container) {
    return std::runtime_error(std::string("Cannot take ") + what + " of empty " + container);
}

/// Throws std::length_error "vector too long" when n doubles cannot be held
/// by a std::vector, before anything is allocated.
void check_storage_length(std::size_t n);

/// Room to reserve for the text form of a rows x cols matrix whose elements
/// take at least `width` characters: every row's brackets, fields and
/// separators, plus room for the longest header. Throws std::length_error
/// "text form too long" when no string can hold that much.
std::size_t checked_text_length(std::size_t rows, std::size_t cols, std::size_t width);

/// rows * cols, or std::length_error naming both sizes when the product does
/// not fit in 64 bits (the storage could never match the shape, and the
/// product could not even be written in a message).
std::size_t element_count(std::size_t rows, std::size_t cols);

/// element_count(rows, cols), also checked with check_storage_length: the
/// count of elements about to be allocated.
std::size_t checked_element_count(std::size_t rows, std::size_t cols);

}  // namespace Tavlex::detail
