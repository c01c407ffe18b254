/*
 * Checks matrix and vector sizes before allocation: rows times cols is multiplied with an overflow
 * check, then compared with the largest std::vector<double> length, and either failure throws
 * std::length_error.
 */
#include "core/errors.hpp"

#include <vector>

namespace Tavlex::detail {

void check_storage_length(std::size_t n) {
    if (n > std::vector<double>().max_size()) {
        throw std::length_error("vector too long");
    }
}

std::size_t checked_element_count(std::size_t rows, std::size_t cols) {
    std::size_t count = 0;
    // True when the product wraps, e.g. 2^32 x 2^32 with a 64-bit size_t.
    if (__builtin_mul_overflow(rows, cols, &count)) {
        throw std::length_error("matrix size " + std::to_string(rows) + "x" + std::to_string(cols) +
                                " overflows the element count");
    }
    check_storage_length(count);
    return count;
}

}  // namespace Tavlex::detail
