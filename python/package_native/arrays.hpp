#pragma once

// The exchange of the package's hot paths with NumPy: a fresh float64 array
// per callback argument, and any sequence a callback returns read back as the
// library's Vector or a double. Both go through NumPy's C interface as
// pybind11 exposes it (no per-call Python-level conversion).

#include <cstddef>
#include <string>

#include "python/shared/pybind.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::native {

/// A new, writeable, C-contiguous 1-D float64 array holding a copy of v:
/// each call gives an array of its own, which the callee may keep.
py::object new_array(const Vector& v);

/// The elements of a callback's result as a Vector of length n: a float64
/// array is read in place whatever its strides, a list or tuple element by
/// element, anything else through numpy.asarray(result, dtype=float64) with
/// NumPy's safe casting (complex input is refused). Throws TypeError or
/// ValueError naming `what` (for example "fun(t, y)") when the result is not
/// a 1-D sequence of n real numbers.
Vector read_vector(py::handle result, std::size_t n, const char* what);

/// A callback's result as a double: a Python or NumPy float, or anything
/// float() accepts. Throws TypeError naming `what` otherwise.
double read_scalar(py::handle result, const char* what);

}  // namespace Tavlex::native
