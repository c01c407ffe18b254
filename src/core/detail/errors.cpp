#include "core/detail/errors.hpp"

#include <string>
#include <vector>

namespace Tavlex::detail {

void check_storage_length(std::size_t n) {
    if (n > std::vector<double>().max_size()) {
        throw std::length_error("vector too long");
    }
}

std::size_t element_count(std::size_t rows, std::size_t cols) {
    std::size_t count = 0;
    if (__builtin_mul_overflow(rows, cols, &count)) {
        throw std::length_error("matrix size " + std::to_string(rows) + "x" + std::to_string(cols) +
                                " overflows the element count");
    }
    return count;
}

std::size_t checked_element_count(std::size_t rows, std::size_t cols) {
    const std::size_t count = element_count(rows, cols);
    check_storage_length(count);
    return count;
}

std::size_t checked_text_length(std::size_t rows, std::size_t cols, std::size_t width) {
    // A row is "  [" and "]\n" around its fields, with ", " between them.
    constexpr std::size_t kBrackets = 5;
    constexpr std::size_t kSeparator = 2;
    // "Matrix(", two sizes of at most 20 digits, "x" and "):\n".
    constexpr std::size_t kHeader = 51;
    std::size_t row = kBrackets, body = 0, total = 0;
    bool fits = true;
    // Without rows the width of a row does not count, however many columns.
    if (rows > 0 && cols > 0) {
        fits = !__builtin_mul_overflow(cols, width + kSeparator, &row) &&
               !__builtin_add_overflow(row, kBrackets - kSeparator, &row);
    }
    fits = fits && !__builtin_mul_overflow(rows, row, &body) &&
           !__builtin_add_overflow(body, kHeader, &total) && total <= std::string().max_size();
    if (!fits) throw std::length_error("text form too long");
    return total;
}

}  // namespace Tavlex::detail
