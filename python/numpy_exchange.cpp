#include "python/numpy_exchange.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/errors.hpp"

namespace Tavlex::python {

namespace {

// Reads the element at byte offset `offset` from element 0 of a buffer.
inline double element_at(const char* base, py::ssize_t offset) {
    double value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

}  // namespace

Matrix matrix_from_array(DoubleArray array) {
    const py::buffer_info view = array.request();
    if (view.ndim != 2) throw std::invalid_argument("2d array expected");
    const auto rows = static_cast<std::size_t>(view.shape[0]);
    const auto cols = static_cast<std::size_t>(view.shape[1]);
    const py::ssize_t row_stride = view.strides[0], col_stride = view.strides[1];
    const char* base = static_cast<const char*>(view.ptr);
    std::vector<double> data(rows * cols);
    // An array without elements may still have 2**59 rows: skip the row loop.
    if (data.empty()) return Matrix(rows, cols, std::move(data));
    // Strides are signed and may be zero or negative: any NumPy view is read in
    // place, without asking NumPy for a contiguous copy first.
    for (std::size_t i = 0; i < rows; ++i) {
        const py::ssize_t row_offset = static_cast<py::ssize_t>(i) * row_stride;
        for (std::size_t j = 0; j < cols; ++j) {
            data[i * cols + j] =
                element_at(base, row_offset + static_cast<py::ssize_t>(j) * col_stride);
        }
    }
    return Matrix(rows, cols, std::move(data));
}

Vector vector_from_array(DoubleArray array) {
    const py::buffer_info view = array.request();
    if (view.ndim != 1) throw std::invalid_argument("expected 1d array");
    const auto n = static_cast<std::size_t>(view.shape[0]);
    const py::ssize_t stride = view.strides[0];
    const char* base = static_cast<const char*>(view.ptr);
    std::vector<double> data(n);
    for (std::size_t k = 0; k < n; ++k) {
        data[k] = element_at(base, static_cast<py::ssize_t>(k) * stride);
    }
    return Vector(std::move(data));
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
