#include "python/package_native/arrays.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace Tavlex::native {

namespace pyd = py::detail;

namespace {

// NumPy's float64 descriptor, looked up once per process (a built-in
// descriptor lives as long as NumPy).
PyObject* float64_descr() {
    static PyObject* const descr =
        pyd::npy_api::get().PyArray_DescrFromType_(pyd::npy_api::constants::NPY_DOUBLE_);
    return descr;
}

std::string type_name(py::handle o) {
    return Py_TYPE(o.ptr())->tp_name;
}

std::string shape_text(const pyd::PyArray_Proxy* a) {
    std::string text = "(";
    for (int d = 0; d < a->nd; ++d) {
        text += std::to_string(a->dimensions[d]);
        text += (a->nd == 1 || d + 1 < a->nd) ? "," : "";
        if (d + 1 < a->nd) text += " ";
    }
    return text + ")";
}

[[noreturn]] void wrong_length(const char* what, const std::string& shape, std::size_t n) {
    throw py::value_error(std::string(what) + " returned shape " + shape + ", expected (" +
                          std::to_string(n) + ",)");
}

// A float64 array in native byte order, read element by element through its
// stride (a copy of each 8-byte element keeps every bit, aligned or not).
bool is_native_float64(const pyd::PyArray_Proxy* a) {
    // Arrays made by NumPy with the default float64 share its one descriptor.
    return a->descr == float64_descr() ||
           pyd::npy_api::get().PyArray_EquivTypes_(a->descr, float64_descr());
}

Vector from_float64_array(const pyd::PyArray_Proxy* a, std::size_t n, const char* what) {
    if (a->nd != 1 || static_cast<std::size_t>(a->dimensions[0]) != n) {
        wrong_length(what, shape_text(a), n);
    }
    std::vector<double> values(n);
    const char* base = a->data;
    const py::ssize_t stride = a->strides[0];
    if (stride == static_cast<py::ssize_t>(sizeof(double))) {
        std::memcpy(values.data(), base, n * sizeof(double));
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            std::memcpy(&values[k], base + static_cast<py::ssize_t>(k) * stride, sizeof(double));
        }
    }
    return Vector(std::move(values));
}

// float(o) for what float() converts (ints, NumPy scalars, objects with
// __float__); anything else is a TypeError "<what> returned <held><type of
// o>, expected <expected>". Other errors of the conversion propagate.
double converted_float(PyObject* o, const char* what, const char* held, const char* expected) {
    const double x = PyFloat_AsDouble(o);
    if (x == -1.0 && PyErr_Occurred() != nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::type_error(std::string(what) + " returned " + held + type_name(o) +
                             ", expected " + expected);
    }
    return x;
}

// One element of a list or tuple: exact floats directly, anything else as
// float() converts it.
double element(PyObject* item, const char* what) {
    if (PyFloat_CheckExact(item)) return PyFloat_AS_DOUBLE(item);
    return converted_float(item, what, "a sequence holding ", "real numbers");
}

Vector from_sequence(PyObject* seq, std::size_t n, const char* what) {
    const auto size = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(seq));
    if (size != n) wrong_length(what, "(" + std::to_string(size) + ",)", n);
    PyObject** items = PySequence_Fast_ITEMS(seq);
    std::vector<double> values(n);
    for (std::size_t k = 0; k < n; ++k) values[k] = element(items[k], what);
    return Vector(std::move(values));
}

}  // namespace

py::object new_array(const Vector& v) {
    const auto& api = pyd::npy_api::get();
    PyObject* descr = float64_descr();
    Py_INCREF(descr);  // stolen by the constructor
    Py_intptr_t dims[1] = {static_cast<Py_intptr_t>(v.size())};
    PyObject* made =
        api.PyArray_NewFromDescr_(api.PyArray_Type_, descr, 1, dims, nullptr, nullptr, 0, nullptr);
    if (made == nullptr) throw py::error_already_set();
    if (v.size() != 0) {
        std::memcpy(pyd::array_proxy(made)->data, v.data().data(), v.size() * sizeof(double));
    }
    return py::reinterpret_steal<py::object>(made);
}

Vector read_vector(py::handle result, std::size_t n, const char* what) {
    const auto& api = pyd::npy_api::get();
    PyObject* o = result.ptr();
    if (api.PyArray_Check_(o) && is_native_float64(pyd::array_proxy(o))) {
        return from_float64_array(pyd::array_proxy(o), n, what);
    }
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) return from_sequence(o, n, what);
    // NumPy would read None as a 0-D NaN; a forgotten return deserves its name.
    if (result.is_none()) {
        throw py::type_error(std::string(what) +
                             " returned None, expected a 1-D array-like of real numbers");
    }
    // Everything else as numpy.asarray(o, dtype=float64) with safe casting:
    // integer arrays and nested sequences convert, complex ones do not.
    PyObject* descr = float64_descr();
    Py_INCREF(descr);  // stolen by the conversion
    auto converted = py::reinterpret_steal<py::object>(
        api.PyArray_FromAny_(o, descr, 0, 0, pyd::npy_api::NPY_ARRAY_ENSUREARRAY_, nullptr));
    if (!converted) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError)) {
            throw py::error_already_set();
        }
        PyErr_Clear();
        throw py::type_error(std::string(what) + " returned " + type_name(result) +
                             ", expected a 1-D array-like of real numbers");
    }
    return from_float64_array(pyd::array_proxy(converted.ptr()), n, what);
}

double read_scalar(py::handle result, const char* what) {
    PyObject* o = result.ptr();
    if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
    return converted_float(o, what, "", "a real number");
}

}  // namespace Tavlex::native
