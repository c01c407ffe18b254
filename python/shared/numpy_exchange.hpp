#pragma once

// All conversion between NumPy arrays and the library's containers. Every
// function copies: a Matrix or Vector never shares memory with an array.

#include "python/shared/pybind.hpp"

#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::python {

/// A float64 array of any dtype-converted input, read in place whatever its
/// strides (no intermediate copy for float64 input).
using DoubleArray = py::array_t<double, py::array::forcecast>;

/// Copies a 2-D array into a new Matrix; std::invalid_argument otherwise.
Matrix matrix_from_array(DoubleArray array);
/// Copies a 1-D array into a new Vector; std::invalid_argument otherwise.
Vector vector_from_array(DoubleArray array);
/// A new C-contiguous, writeable (rows, cols) float64 array holding a copy.
py::array_t<double> matrix_to_array(const Matrix& m);
/// A new contiguous float64 array holding a copy of the elements.
py::array_t<double> vector_to_array(const Vector& v);
/// A new contiguous float64 array holding a copy of `values`.
py::array_t<double> doubles_to_array(const std::vector<double>& values);
/// A new C-contiguous (states, length of the first state) float64 array
/// holding a copy: row i is state i. A shorter later state throws the Vector
/// index error for its first missing element; extra elements of a longer one
/// are ignored. No states give a 1-D array of shape (0,).
py::array_t<double> states_to_array(const std::vector<Vector>& states);

}  // namespace Tavlex::python
