#include "python/numpy_exchange.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "tavlex/core/detail/errors.hpp"
#include "tavlex/core/detail/kernels/generate.hpp"
#include "tavlex/core/detail/kernels/storage.hpp"

namespace Tavlex::python {

namespace {

// Reads the element at byte offset `offset` from element 0 of a buffer.
inline double element_at(const char* base, py::ssize_t offset) {
    double value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

// Whether elements `stride` bytes apart from `ptr` are adjacent, aligned
// doubles, so that they can be copied as one block.
inline bool one_block(const void* ptr, py::ssize_t stride) {
    return stride == static_cast<py::ssize_t>(sizeof(double)) &&
           reinterpret_cast<std::uintptr_t>(ptr) % alignof(double) == 0;
}

}  // namespace

Matrix matrix_from_array(DoubleArray array) {
    const py::buffer_info view = array.request();
    if (view.ndim != 2) throw std::invalid_argument("2d array expected");
    const auto rows = static_cast<std::size_t>(view.shape[0]);
    const auto cols = static_cast<std::size_t>(view.shape[1]);
    const std::size_t count = detail::checked_element_count(rows, cols);
    // A C-ordered array (the common case) is one block: a single copy, as
    // NumPy's own copy makes. Copying doubles as bytes keeps every bit.
    const bool rows_adjoin =
        rows < 2 || view.strides[0] == static_cast<py::ssize_t>(cols * sizeof(double));
    if (count == 0 || (rows_adjoin && one_block(view.ptr, view.strides[1]))) {
        return Matrix(rows, cols,
                      detail::copied_doubles(static_cast<const double*>(view.ptr), count));
    }
    // Any other view is read in place whatever its strides (signed, possibly
    // zero or negative), without asking NumPy for a contiguous copy first.
    // Each row is appended in one pass into storage reserved once.
    std::vector<double> data = detail::reserve_doubles(count);
    const char* base = static_cast<const char*>(view.ptr);
    const py::ssize_t row_stride = view.strides[0], col_stride = view.strides[1];
    for (std::size_t i = 0; i < rows; ++i) {
        const char* row = base + static_cast<py::ssize_t>(i) * row_stride;
        detail::append_generated(data, cols, [row, col_stride](std::size_t j) {
            return element_at(row, static_cast<py::ssize_t>(j) * col_stride);
        });
    }
    return Matrix(rows, cols, std::move(data));
}

Vector vector_from_array(DoubleArray array) {
    const py::buffer_info view = array.request();
    if (view.ndim != 1) throw std::invalid_argument("expected 1d array");
    const auto n = static_cast<std::size_t>(view.shape[0]);
    const py::ssize_t stride = view.strides[0];
    const char* base = static_cast<const char*>(view.ptr);
    if (n == 0 || one_block(base, stride)) {
        return Vector(detail::copied_doubles(reinterpret_cast<const double*>(base), n));
    }
    return Vector(detail::generate_doubles(n, [base, stride](std::size_t k) {
        return element_at(base, static_cast<py::ssize_t>(k) * stride);
    }));
}

py::array_t<double> matrix_to_array(const Matrix& m) {
    py::array_t<double> array({m.rows(), m.cols()});
    // The accessor checks that the new array is 2-D and writeable.
    auto out = array.mutable_unchecked<2>();
    std::copy(m.data(), m.data() + m.rows() * m.cols(), out.mutable_data(0, 0));
    return array;
}

py::array_t<double> doubles_to_array(const std::vector<double>& values) {
    // Constructing from a pointer without a base object copies the elements.
    return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

py::array_t<double> states_to_array(const std::vector<Vector>& states) {
    if (states.empty()) return py::array_t<double>(0);
    const std::size_t rows = states.size();
    const std::size_t cols = states.front().size();
    py::array_t<double> array({rows, cols});
    double* out = array.mutable_data();
    // Written straight into the new array, one contiguous row per state.
    for (std::size_t i = 0; i < rows; ++i) {
        const std::vector<double>& state = states[i].data();
        if (state.size() < cols) throw detail::vector_index_error(state.size());
        std::copy(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(cols), out + i * cols);
    }
    return array;
}

py::array_t<double> vector_to_array(const Vector& v) {
    return doubles_to_array(v.data());
}

}  // namespace Tavlex::python
