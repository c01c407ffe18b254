/*
 * Binds Matrix, Vector and matvec at the top level of the _Tavlex module. Each const member goes
 * through method(), so `self` is taken by reference and None is refused. Overloaded operators are
 * chosen by casting to the Binary, Unary or Scalar member-pointer types. NumPy arrays enter
 * through ArrayArgument and leave through the numpy_exchange helpers.
 */
#include "python/core_module/prelude.hpp"

#include "python/core_module/array_argument.hpp"
#include "python/core_module/core_registration.hpp"
#include "python/core_module/method.hpp"
#include "python/core_module/vector_slots.hpp"
#include "python/shared/numpy_exchange.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::python {

namespace {

using Index2 = std::pair<std::size_t, std::size_t>;

// Operators are plain methods (not py::self expressions), so an operand of the
// wrong type raises TypeError instead of returning NotImplemented.
template <typename T>
using Binary = T (T::*)(const T&) const;
// Picks the overload with no argument, so `__neg__` gets unary minus rather than the subtraction
// that Binary selects.
template <typename T>
using Unary = T (T::*)() const;
// Picks the overload taking a double. `m * 2.0` and `2.0 * m` then both call operator*(double),
// and a Matrix right operand of `__mul__` raises TypeError; a matrix product is only available
// through matmul or `@`.
template <typename T>
using Scalar = T (T::*)(double) const;

// The constructors are tried in order: (rows, cols, fill), (rows, cols, flat data), then an array.
// Index pairs convert to size_t, so a negative index fails conversion and raises TypeError before
// Matrix::operator() runs.
void register_matrix(py::module_& m) {
    py::class_<Matrix>(m, "Matrix")
        .def(py::init<std::size_t, std::size_t, double>(), py::arg("rows"), py::arg("cols"),
             py::arg("fill") = 0.0)
        .def(py::init<std::size_t, std::size_t, std::vector<double>>(), py::arg("rows"),
             py::arg("cols"), py::arg("data"), "construct from flat data list")
        .def(py::init(&matrix_from_argument), "Construct from 2D numpy array")
        .def_static("zeros", &Matrix::zeros)
        .def_static("ones", &Matrix::ones)
        .def_static("eye", &Matrix::eye)
        .def("rows", method(&Matrix::rows))
        .def("cols", method(&Matrix::cols))
        .def("shape", method(&Matrix::shape))
        .def("__getitem__", [](const Matrix& a, Index2 ij) { return a(ij.first, ij.second); })
        .def("__setitem__",
             [](Matrix& a, Index2 ij, double value) { a(ij.first, ij.second) = value; })
        .def("__add__", method(static_cast<Binary<Matrix>>(&Matrix::operator+)))
        .def("__sub__", method(static_cast<Binary<Matrix>>(&Matrix::operator-)))
        .def("__mul__", method(static_cast<Scalar<Matrix>>(&Matrix::operator*)))
        .def("__rmul__", method(static_cast<Scalar<Matrix>>(&Matrix::operator*)))
        .def("__truediv__", method(static_cast<Scalar<Matrix>>(&Matrix::operator/)))
        .def("__neg__", method(static_cast<Unary<Matrix>>(&Matrix::operator-)))
        .def("matmul", method(&Matrix::matmul))
        .def("__matmul__", method(&Matrix::matmul))
        .def("T", method(&Matrix::transpose))
        .def("apply", method(&Matrix::apply))
        .def("sum", method(&Matrix::sum))
        .def("norm_frobenius", method(&Matrix::norm_frobenius))
        .def("max", method(&Matrix::max))
        .def("min", method(&Matrix::min))
        .def("row", method(&Matrix::row))
        .def("col", method(&Matrix::col))
        .def("numpy", &matrix_to_array, "Return as numpy array")
        .def("__repr__", method(&Matrix::repr))
        .def("__str__", method(&Matrix::repr));
}

void register_vector(py::module_& m) {
    // The array constructor is registered before the std::vector one, so a list argument is
    // offered to it first. ArrayArgument keeps that attempt from allocating an empty NumPy array.
    // As with Matrix, `__getitem__` and `__setitem__` take a size_t, so `v[-1]` is a conversion
    // failure rather than a wrapped index.
    py::class_<Vector>(m, "Vector")
        .def(py::init<std::size_t, double>(), py::arg("n"), py::arg("fill") = 0.0)
        .def(py::init(&vector_from_argument), "Construct from 1D numpy array")
        .def(py::init<std::vector<double>>())
        .def("size", method(&Vector::size))
        .def("__len__", method(&Vector::size))
        .def("__getitem__", [](const Vector& v, std::size_t i) { return v[i]; })
        .def("__setitem__", [](Vector& v, std::size_t i, double value) { v[i] = value; })
        .def("__add__", method(static_cast<Binary<Vector>>(&Vector::operator+)))
        .def("__sub__", method(static_cast<Binary<Vector>>(&Vector::operator-)))
        .def("__mul__", method(static_cast<Scalar<Vector>>(&Vector::operator*)))
        .def("__rmul__", method(static_cast<Scalar<Vector>>(&Vector::operator*)))
        .def("__truediv__", method(static_cast<Scalar<Vector>>(&Vector::operator/)))
        .def("__neg__", method(static_cast<Unary<Vector>>(&Vector::operator-)))
        .def("dot", method(&Vector::dot))
        .def("norm", method(&Vector::norm))
        .def("normalized", method(&Vector::normalized))
        .def("cross", method(&Vector::cross))
        .def("sum", method(&Vector::sum))
        .def("mean", method(&Vector::mean))
        .def("max", method(&Vector::max))
        .def("min", method(&Vector::min))
        .def("apply", method(&Vector::apply))
        .def("as_column", method(&Vector::as_column))
        .def("as_row", method(&Vector::as_row))
        .def("numpy", &vector_to_array, "Return as numpy array")
        .def("__repr__", method(&Vector::repr))
        .def("__str__", method(&Vector::repr));
    // v[i], len(v) and Vector([floats]) bypass the dispatcher; the bound methods are unchanged.
    install_vector_slots(m.attr("Vector"));
}

}  // namespace

void register_core(py::module_& m) {
    register_matrix(m);
    register_vector(m);
    // A free function, so it is bound directly without method(). Its Matrix and Vector parameters
    // still go through the initialized_only casters, so an instance made by `__new__` without
    // `__init__` raises TypeError instead of reaching the multiply.
    m.def("matvec", &matvec, "Matrix-vector multiply");
}

}  // namespace Tavlex::python
