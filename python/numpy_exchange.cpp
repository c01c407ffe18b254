#include "python/numpy_exchange.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "core/errors.hpp"
#include "core/kernels/generate.hpp"

namespace Tavlex::python {

namespace {

// Reads the element at byte offset `offset` from element 0 of a buffer.
inline double element_at(const char* base, py::ssize_t offset) {
    double value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

// The elements of a 2-D buffer view in row-major order, as an iterator range:
// building a std::vector from it allocates once and writes every element once.
// Only what the vector's range constructor uses is provided (the distance
// between two positions, dereference, increment).
class RowMajorElements {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;

    RowMajorElements(const py::buffer_info& view, std::size_t position)
        : base_(static_cast<const char*>(view.ptr)),
          row_stride_(view.strides[0]),
          col_stride_(view.strides[1]),
          cols_(static_cast<std::size_t>(view.shape[1])),
          position_(position) {}

    double operator*() const { return element_at(base_, row_offset_ + col_offset_); }
    RowMajorElements& operator++() {
        ++position_;
        col_offset_ += col_stride_;
        if (++col_ == cols_) {
            col_ = 0;
            col_offset_ = 0;
            row_offset_ += row_stride_;
        }
        return *this;
    }
    RowMajorElements operator++(int) {
        RowMajorElements before = *this;
        ++*this;
        return before;
    }
    difference_type operator-(const RowMajorElements& other) const {
        return static_cast<difference_type>(position_ - other.position_);
    }
    bool operator==(const RowMajorElements& other) const { return position_ == other.position_; }
    bool operator!=(const RowMajorElements& other) const { return position_ != other.position_; }

  private:
    const char* base_;
    py::ssize_t row_stride_, col_stride_;
    std::size_t cols_;
    std::size_t position_;
    std::size_t col_ = 0;  // column of position_ (valid from position 0 on)
    py::ssize_t row_offset_ = 0, col_offset_ = 0;
};

// Whether a buffer holding `count` doubles from `ptr` with the given stride
// between consecutive elements can be copied as one block.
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
        const auto* first = static_cast<const double*>(view.ptr);
        return Matrix(rows, cols, std::vector<double>(first, first + count));
    }
    // Any other view is read in place whatever its strides (signed, possibly
    // zero or negative), without asking NumPy for a contiguous copy first.
    return Matrix(rows, cols,
                  std::vector<double>(RowMajorElements(view, 0), RowMajorElements(view, count)));
}

Vector vector_from_array(DoubleArray array) {
    const py::buffer_info view = array.request();
    if (view.ndim != 1) throw std::invalid_argument("expected 1d array");
    const auto n = static_cast<std::size_t>(view.shape[0]);
    const py::ssize_t stride = view.strides[0];
    const char* base = static_cast<const char*>(view.ptr);
    if (n == 0 || one_block(base, stride)) {
        const auto* first = reinterpret_cast<const double*>(base);
        return Vector(std::vector<double>(first, first + n));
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
