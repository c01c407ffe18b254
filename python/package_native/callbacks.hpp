#pragma once

// Python callables as the library's function objects, the NumPy way: each
// call passes a fresh float64 array (as SciPy does: the callee may keep it)
// and reads back any 1-D sequence of numbers, counting the calls.
//
// The call itself is one vectorcall with the time (for a right-hand side),
// the array and the caller's extra arguments; nothing else is allocated at
// the Python level. A Python exception raised by the callable leaves the
// library routine as py::error_already_set and reaches the caller unchanged.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/package_native/arrays.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/ode/solution.hpp"
#include "tavlex/optim/records.hpp"

namespace Tavlex::native {

/// A Python callable with the caller's extra arguments and a call counter.
/// The library routines never release the interpreter lock, so every call
/// happens with it held.
class Callback {
  public:
    /// `what` names the call in errors, for example "fun(t, y)".
    Callback(py::object f, py::tuple extra, std::string what)
        : f_(std::move(f)), extra_(std::move(extra)), what_(std::move(what)) {}

    /// f(leading..., array, *extra); the result as returned.
    template <typename... Leading>
    py::object call(const Vector& x, Leading... leading) {
        ++calls_;
        constexpr std::size_t lead = sizeof...(Leading);
        const auto n_extra = static_cast<std::size_t>(PyTuple_GET_SIZE(extra_.ptr()));
        const py::object array = new_array(x);
        const py::object leading_objects[lead + 1] = {py::float_(leading)..., py::object()};
        // The arguments on the stack unless there are many extra ones; slot 0
        // stays free for the callee (PY_VECTORCALL_ARGUMENTS_OFFSET).
        PyObject* stack[kStackArguments];
        std::vector<PyObject*> heap;
        PyObject** argv = stack;
        if (2 + lead + n_extra > kStackArguments) {
            heap.resize(2 + lead + n_extra);
            argv = heap.data();
        }
        for (std::size_t i = 0; i < lead; ++i) argv[1 + i] = leading_objects[i].ptr();
        argv[1 + lead] = array.ptr();
        for (std::size_t i = 0; i < n_extra; ++i) {
            argv[2 + lead + i] = PyTuple_GET_ITEM(extra_.ptr(), static_cast<py::ssize_t>(i));
        }
        PyObject* result = PyObject_Vectorcall(
            f_.ptr(), argv + 1, (1 + lead + n_extra) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
        if (result == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(result);
    }

    const char* what() const { return what_.c_str(); }
    std::size_t calls() const { return calls_; }

  private:
    static constexpr std::size_t kStackArguments = 8;

    py::object f_;
    py::tuple extra_;
    std::string what_;
    std::size_t calls_ = 0;
};

/// The right-hand side fun(t, y, *args) as the solvers' function object; it
/// shares `callback`, which keeps the count.
inline ode::RhsFunction right_hand_side(std::shared_ptr<Callback> callback) {
    return [callback = std::move(callback)](double t, const Vector& y) {
        return read_vector(callback->call(y, t), y.size(), callback->what());
    };
}

/// The objective fun(x, *args) as the optimisers' function object.
inline optim::Objective objective(std::shared_ptr<Callback> callback) {
    return [callback = std::move(callback)](const Vector& x) {
        return read_scalar(callback->call(x), callback->what());
    };
}

/// The gradient jac(x, *args) as the optimisers' function object.
inline optim::Gradient gradient(std::shared_ptr<Callback> callback) {
    return [callback = std::move(callback)](const Vector& x) {
        return read_vector(callback->call(x), x.size(), callback->what());
    };
}

}  // namespace Tavlex::native
