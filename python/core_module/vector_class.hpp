#pragma once

// Python Vector instances made without pybind11's type lookups per instance.
//
// pybind11 makes an instance that owns a value in three steps:
// allocate_layout (looks the Python type up to lay out value and holder
// storage), placing the value, and init_instance (looks the C++ type up by
// name, registers the instance under the value's address, constructs the
// holder). Each lookup is a hash-table search, and callbacks make a Vector
// per call. Vector has pybind11's simple layout (one C++ type, its
// std::unique_ptr holder stored inline), so the answers are known once the
// class is registered; this records them and performs the same steps.

#include <pybind11/pybind11.h>

#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

#include "tavlex/core/vector.hpp"

namespace Tavlex::python {

/// pybind11's record of the Python class Vector, taken once.
class VectorClass {
  public:
    using Holder = std::unique_ptr<Vector>;

    /// Vector's record: throws if the class is not registered yet.
    VectorClass() : VectorClass(pybind11::detail::get_type_info(typeid(Vector), true)) {}
    explicit VectorClass(const pybind11::detail::type_info* record)
        : record_(record),
          simple_(pybind11::detail::all_type_info(record->type).size() == 1 &&
                  record->holder_size_in_ptrs <=
                      pybind11::detail::instance_simple_holder_in_ptrs()) {}

    const pybind11::detail::type_info* record() const { return record_; }
    PyTypeObject* type() const { return record_->type; }

    /// A new instance that owns a copy of `v`, like pybind11's copying cast
    /// but never an instance already registered for `v`. Null with a Python
    /// error set when the object cannot be allocated; std::bad_alloc when the
    /// copy cannot.
    PyObject* new_instance(const Vector& v) const {
        PyTypeObject* type = record_->type;
        auto instance = pybind11::reinterpret_steal<pybind11::object>(type->tp_alloc(type, 0));
        if (!instance) return nullptr;
        auto* inst = reinterpret_cast<pybind11::detail::instance*>(instance.ptr());
        if (simple_) {
            // allocate_layout's result for this class: tp_alloc zeroed the
            // value pointer and both flags already.
            inst->simple_layout = true;
            inst->owned = true;
        } else {
            inst->allocate_layout();
        }
        adopt(inst, std::make_unique<Vector>(v));
        return instance.release().ptr();
    }

    /// Gives `inst`, whose value is not set yet, the value: registers it under
    /// the value's address and constructs its holder (class_::init_instance).
    void adopt(pybind11::detail::instance* inst, Holder value) const {
        // First, so that a failure leaves the instance without a value.
        pybind11::detail::register_instance(inst, value.get(), record_);
        pybind11::detail::value_and_holder v_h = inst->get_value_and_holder(record_);
        v_h.value_ptr() = value.get();
        v_h.set_instance_registered();
        new (std::addressof(v_h.holder<Holder>())) Holder(std::move(value));
        v_h.set_holder_constructed();
    }

  private:
    const pybind11::detail::type_info* record_;
    bool simple_;
};

}  // namespace Tavlex::python
