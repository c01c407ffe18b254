#include "core/detail/exchange.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/detail/errors.hpp"
#include "core/detail/kernels/generate.hpp"
#include "core/detail/kernels/storage.hpp"

namespace Tavlex::detail {

namespace {

// Reads the double at byte offset `offset` from `base`, aligned or not.
inline double element_at(const char* base, std::ptrdiff_t offset) {
    double value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

// Whether elements `stride` bytes apart from `ptr` are adjacent, aligned
// doubles, so that they can be copied as one block.
inline bool one_block(const void* ptr, std::ptrdiff_t stride) {
    return stride == static_cast<std::ptrdiff_t>(sizeof(double)) &&
           reinterpret_cast<std::uintptr_t>(ptr) % alignof(double) == 0;
}

}  // namespace

Matrix matrix_from_strided(std::size_t rows, std::size_t cols, const char* base,
                           std::ptrdiff_t row_stride, std::ptrdiff_t col_stride) {
    const std::size_t count = checked_element_count(rows, cols);
    // A C-ordered block (the common case) is a single copy, as a contiguous
    // array's own copy would be.
    const bool rows_adjoin =
        rows < 2 || row_stride == static_cast<std::ptrdiff_t>(cols * sizeof(double));
    if (count == 0 || (rows_adjoin && one_block(base, col_stride))) {
        return Matrix(rows, cols, copied_doubles(reinterpret_cast<const double*>(base), count));
    }
    // Any other layout is read in place, without a contiguous copy first:
    // each row is appended in one pass into storage reserved once.
    std::vector<double> data = reserve_doubles(count);
    for (std::size_t i = 0; i < rows; ++i) {
        const char* row = base + static_cast<std::ptrdiff_t>(i) * row_stride;
        append_generated(data, cols, [row, col_stride](std::size_t j) {
            return element_at(row, static_cast<std::ptrdiff_t>(j) * col_stride);
        });
    }
    return Matrix(rows, cols, std::move(data));
}

Vector vector_from_strided(std::size_t n, const char* base, std::ptrdiff_t stride) {
    if (n == 0 || one_block(base, stride)) {
        return Vector(copied_doubles(reinterpret_cast<const double*>(base), n));
    }
    return Vector(generate_doubles(n, [base, stride](std::size_t k) {
        return element_at(base, static_cast<std::ptrdiff_t>(k) * stride);
    }));
}

void copy_states(const std::vector<Vector>& states, std::size_t cols, double* out) {
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::vector<double>& state = states[i].data();
        if (state.size() < cols) throw vector_index_error(state.size());
        std::copy(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(cols), out + i * cols);
    }
}

}  // namespace Tavlex::detail
