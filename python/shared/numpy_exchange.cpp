/*
 * Converts between NumPy arrays and Matrix and Vector. Input arrays are read through buffer views
 * whose byte strides go to the detail helpers, while output arrays are new allocations filled by
 * copying.
 */
#include "python/shared/numpy_exchange.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/detail/exchange.hpp"

namespace Tavlex::python {

// Strides are in bytes, so a transposed or sliced view is read as it lies, without a contiguous
// copy first.
Matrix matrix_from_array(DoubleArray array) {
    const py::buffer_info view = array.request();
    if (view.ndim != 2) throw std::invalid_argument("2d array expected");
    return detail::matrix_from_strided(
        static_cast<std::size_t>(view.shape[0]), static_cast<std::size_t>(view.shape[1]),
        static_cast<const char*>(view.ptr), view.strides[0], view.strides[1]);
}

Vector vector_from_array(DoubleArray array) {
    const py::buffer_info view = array.request();
    if (view.ndim != 1) throw std::invalid_argument("expected 1d array");
    return detail::vector_from_strided(static_cast<std::size_t>(view.shape[0]),
                                       static_cast<const char*>(view.ptr), view.strides[0]);
}

py::array_t<double> matrix_to_array(const Matrix& m) {
    // The copy takes rows*cols consecutive doubles from m.data() and fills the array row by row.
    // For a 2x3 matrix, the fourth stored value lands at (1, 0).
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
    // With no first state to fix a column count, the result is 1-D with shape (0,).
    if (states.empty()) return py::array_t<double>(0);
    const std::size_t rows = states.size();
    // The column count comes from the first state, so two states of length 3 give shape (2, 3).
    const std::size_t cols = states.front().size();
    py::array_t<double> array({rows, cols});
    detail::copy_states(states, cols, array.mutable_data());
    return array;
}

py::array_t<double> vector_to_array(const Vector& v) {
    return doubles_to_array(v.data());
}

}  // namespace Tavlex::python
