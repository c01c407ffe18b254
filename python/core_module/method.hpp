#pragma once

#include "python/core_module/prelude.hpp"

#include <utility>

namespace Tavlex::python {

/// Wraps a const member function for binding with `self` taken by reference.
/// Bound directly, a member function pointer takes `self` as a pointer, and
/// pybind11 lets None through as a null pointer: `Matrix.sum(None)` would
/// crash instead of raising TypeError.
template <typename T, typename R, typename... Args>
auto method(R (T::*f)(Args...) const) {
    return [f](const T& self, Args... args) -> R { return (self.*f)(std::forward<Args>(args)...); };
}

}  // namespace Tavlex::python
