#pragma once

// Error handling around library routines that call back into Python.

#include <stdexcept>
#include <utility>

#include "python/core_module/prelude.hpp"

namespace Tavlex::python {

/// Runs `call` (a library routine that calls Python callables) and returns its
/// result. A callable that returns None where a Vector is expected makes
/// pybind11 throw reference_cast_error. Left to escape from a bound function,
/// that exception is read by pybind11's dispatcher as "these arguments do not
/// match", so the caller would see an "incompatible function arguments"
/// TypeError about arguments that were fine (and, with several overloads, the
/// next one would run). It is rethrown as std::runtime_error, a RuntimeError
/// in Python, with the same (empty) message.
template <typename Call>
auto with_callback_results(Call&& call) -> decltype(std::forward<Call>(call)()) {
    try {
        return std::forward<Call>(call)();
    } catch (const py::reference_cast_error& e) {
        throw std::runtime_error(e.what());
    }
}

}  // namespace Tavlex::python
