#include "python/prelude.hpp"

#include "python/fast_indexing.hpp"

#include <vector>

#include "core/vector.hpp"

namespace Tavlex::python {

namespace {

namespace pyd = pybind11::detail;

// The storage of `self`, or null when it must take the general route. These
// slots are reached only through Vector or a subclass that inherited them. A
// registered instance holds a constructed value; the simple layout means
// Vector is its only pybind11 base, so that value is a Vector.
const std::vector<double>* storage_of(PyObject* self) {
    auto* inst = reinterpret_cast<pyd::instance*>(self);
    if (!inst->simple_layout) return nullptr;
    const pyd::value_and_holder v_h = inst->get_value_and_holder();
    if (!v_h.instance_registered()) return nullptr;
    return &static_cast<const Vector*>(v_h.value_ptr())->data();
}

// What CPython's own slot does: look `__getitem__` up on the type and call it.
PyObject* call_class_getitem(PyObject* self, PyObject* key) {
    py::object getitem = py::reinterpret_steal<py::object>(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "__getitem__"));
    if (!getitem) return nullptr;
    PyObject* args[] = {self, key};
    return PyObject_Vectorcall(getitem.ptr(), args, 2, nullptr);
}

// v[key]: an exact int in range reads the element as the bound method would.
PyObject* subscript(PyObject* self, PyObject* key) {
    if (PyLong_CheckExact(key)) {
        const auto* k = reinterpret_cast<PyLongObject*>(key);
        if (PyUnstable_Long_IsCompact(k)) {
            const Py_ssize_t i = PyUnstable_Long_CompactValue(k);
            const std::vector<double>* data = storage_of(self);
            if (data != nullptr && i >= 0 && static_cast<std::size_t>(i) < data->size()) {
                return PyFloat_FromDouble((*data)[static_cast<std::size_t>(i)]);
            }
        }
    }
    return call_class_getitem(self, key);
}

// The sequence protocol's read of item i (iteration, unpacking).
PyObject* item(PyObject* self, Py_ssize_t i) {
    const std::vector<double>* data = storage_of(self);
    if (data != nullptr && i >= 0 && static_cast<std::size_t>(i) < data->size()) {
        return PyFloat_FromDouble((*data)[static_cast<std::size_t>(i)]);
    }
    py::object key = py::reinterpret_steal<py::object>(PyLong_FromSsize_t(i));
    if (!key) return nullptr;
    return call_class_getitem(self, key.ptr());
}

}  // namespace

void install_fast_indexing(py::handle vector_class) {
    // Binding `__getitem__` made CPython fill both item slots with its generic
    // functions, so both tables exist; they belong to this heap type alone.
    auto* type = reinterpret_cast<PyTypeObject*>(vector_class.ptr());
    type->tp_as_mapping->mp_subscript = subscript;
    type->tp_as_sequence->sq_item = item;
    PyType_Modified(type);
}

}  // namespace Tavlex::python
