#pragma once

// Adapters for Python callables that the library calls back.

#include <functional>
#include <stdexcept>
#include <utility>

#include "core/vector.hpp"
#include "python/prelude.hpp"

namespace Tavlex::python {

/// `fn` itself, except that a result pybind11 cannot turn into a Vector
/// because it is None surfaces as RuntimeError (empty message). pybind11
/// reports that case as reference_cast_error, which its dispatcher mistakes
/// for an argument mismatch of the bound routine: the caller would see a
/// TypeError blaming its arguments, and an overloaded routine would be run
/// again. An empty function stays empty, so it still fails when first called.
template <typename... Args>
std::function<Vector(Args...)> vector_result_checked(std::function<Vector(Args...)> fn) {
    if (!fn) return fn;
    return [fn = std::move(fn)](Args... args) -> Vector {
        try {
            return fn(std::forward<Args>(args)...);
        } catch (const py::reference_cast_error& e) {
            throw std::runtime_error(e.what());
        }
    };
}

}  // namespace Tavlex::python
