#include "python/core_module/prelude.hpp"

#include "python/core_module/vector_slots.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "python/core_module/vector_class.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::python {

namespace {

namespace pyd = pybind11::detail;

// CPython's generic slot functions, which look the method up on the class
// and call it: the same functions for every class, put in place when the
// methods were bound. Saved when the shortcuts are installed, to handle
// whatever the shortcuts do not, exactly as before.
binaryfunc generic_subscript = nullptr;
ssizeargfunc generic_item = nullptr;
lenfunc generic_length = nullptr;
lenfunc generic_mapping_length = nullptr;
initproc generic_init = nullptr;
// The class, looked up once rather than per construction.
std::optional<VectorClass> vectors;

// --- item reads ---------------------------------------------------------------------------------

// The storage of `self`, or null when it must take the general route. These
// slots are reached only through Vector itself. A registered instance holds a
// constructed value; the simple layout means that value is its only one.
const std::vector<double>* storage_of(PyObject* self) {
    auto* inst = reinterpret_cast<pyd::instance*>(self);
    if (!inst->simple_layout) return nullptr;
    const pyd::value_and_holder v_h = inst->get_value_and_holder();
    if (!v_h.instance_registered()) return nullptr;
    return &static_cast<const Vector*>(v_h.value_ptr())->data();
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
    return generic_subscript(self, key);
}

// The sequence protocol's read of item i (iteration, unpacking).
PyObject* item(PyObject* self, Py_ssize_t i) {
    const std::vector<double>* data = storage_of(self);
    if (data != nullptr && i >= 0 && static_cast<std::size_t>(i) < data->size()) {
        return PyFloat_FromDouble((*data)[static_cast<std::size_t>(i)]);
    }
    return generic_item(self, i);
}

// len(v) (CPython asks the sequence slot first, then the mapping one).
Py_ssize_t length(PyObject* self) {
    const std::vector<double>* data = storage_of(self);
    if (data != nullptr) return static_cast<Py_ssize_t>(data->size());
    return generic_length(self);
}

Py_ssize_t mapping_length(PyObject* self) {
    const std::vector<double>* data = storage_of(self);
    if (data != nullptr) return static_cast<Py_ssize_t>(data->size());
    return generic_mapping_length(self);
}

// --- construction -------------------------------------------------------------------------------

// The single list or tuple argument of Vector(seq) when all its items are
// exact floats, else null. The first overloads (a count; an array) reject
// such an argument on the dispatcher's first pass and the sequence overload
// takes it, so the outcome is fixed: a Vector of those values in order.
PyObject* float_sequence_argument(PyObject* args, PyObject* kwargs) {
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) return nullptr;
    if (PyTuple_GET_SIZE(args) != 1) return nullptr;
    PyObject* seq = PyTuple_GET_ITEM(args, 0);
    if (!PyList_CheckExact(seq) && !PyTuple_CheckExact(seq)) return nullptr;
    PyObject** items = PySequence_Fast_ITEMS(seq);
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq); ++i) {
        if (!PyFloat_CheckExact(items[i])) return nullptr;
    }
    return seq;
}

// Vector(...): the float sequence case made here as the dispatcher would make
// it, everything else by the bound __init__.
int init(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* seq = float_sequence_argument(args, kwargs);
    if (seq == nullptr) return generic_init(self, args, kwargs);
    try {
        PyObject** items = PySequence_Fast_ITEMS(seq);
        std::vector<double> values(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(seq)));
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = PyFloat_AS_DOUBLE(items[i]);
        // The dispatcher's steps for a new-style constructor: a second
        // __init__ of a registered instance does nothing; otherwise whatever
        // an earlier attempt left is freed, then the value placed, the
        // instance registered and the holder made.
        auto* inst = reinterpret_cast<pyd::instance*>(self);
        pyd::value_and_holder v_h = inst->get_value_and_holder(vectors->record(), true);
        if (v_h.instance_registered()) return 0;
        v_h.type->dealloc(v_h);
        vectors->adopt(inst, std::make_unique<Vector>(std::move(values)));
        return 0;
    } catch (...) {
        pyd::try_translate_exceptions();
        return -1;
    }
}

}  // namespace

void install_vector_slots(py::handle vector_class) {
    // Binding __getitem__, __len__ and __init__ made CPython fill these slots with its
    // generic functions; the tables belong to this heap type alone.
    auto* type = reinterpret_cast<PyTypeObject*>(vector_class.ptr());
    if (type->tp_init == init) return;  // already installed
    vectors.emplace();
    generic_subscript = std::exchange(type->tp_as_mapping->mp_subscript, subscript);
    generic_item = std::exchange(type->tp_as_sequence->sq_item, item);
    generic_length = std::exchange(type->tp_as_sequence->sq_length, length);
    generic_mapping_length = std::exchange(type->tp_as_mapping->mp_length, mapping_length);
    generic_init = std::exchange(type->tp_init, init);
    PyType_Modified(type);
}

}  // namespace Tavlex::python
