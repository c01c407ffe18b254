#pragma once

// The array parameter of the Matrix and Vector constructors.
//
// pybind11's caster for DoubleArray starts from a default DoubleArray, which
// is a new empty NumPy array: every overload attempt that reaches the array
// constructor makes and frees one, even when the argument is rejected at once.
// `Vector([1.0, 2.0])` tries that overload before the list one, so every such
// call paid for an array it never used. This parameter type converts exactly
// as that caster does and reports the same type name, but holds nothing until
// an array is accepted.

#include "python/core_module/prelude.hpp"

#include <utility>

#include "python/shared/numpy_exchange.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::python {

/// An argument accepted as a DoubleArray (see numpy_exchange.hpp).
class ArrayArgument {
  public:
    ArrayArgument() = default;
    explicit ArrayArgument(DoubleArray array) : array_(std::move(array)) {}

    DoubleArray take() && { return py::reinterpret_steal<DoubleArray>(array_.release()); }

  private:
    py::object array_;  // null until accepted, so no empty array is made
};

/// matrix_from_array and vector_from_array on such an argument.
inline Matrix matrix_from_argument(ArrayArgument a) {
    return matrix_from_array(std::move(a).take());
}
inline Vector vector_from_argument(ArrayArgument a) {
    return vector_from_array(std::move(a).take());
}

}  // namespace Tavlex::python

namespace pybind11::detail {

template <>
struct type_caster<Tavlex::python::ArrayArgument> {
    using DoubleArray = Tavlex::python::DoubleArray;

    // The steps of pybind11's caster for DoubleArray: without conversions
    // only a float64 array, with them whatever NumPy can make one of.
    bool load(handle src, bool convert) {
        if (!convert && !DoubleArray::check_(src)) return false;
        DoubleArray array = DoubleArray::ensure(src);
        if (!array) return false;
        value = Tavlex::python::ArrayArgument(std::move(array));
        return true;
    }

    PYBIND11_TYPE_CASTER(Tavlex::python::ArrayArgument, handle_type_name<DoubleArray>::name);
};

}  // namespace pybind11::detail
