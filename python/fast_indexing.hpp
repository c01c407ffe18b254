#pragma once

#include "python/prelude.hpp"

namespace Tavlex::python {

/// Makes `v[i]` on a Vector skip pybind11's dispatcher when `i` is an int
/// within range, by giving the class its own C-level item slots.
///
/// Reading v[i] is the commonest operation inside a Python right-hand side or
/// objective, and the dispatcher (argument vectors, two casters, exception
/// guards) costs several times the read itself. Everything else - a negative,
/// too large, non-int or bool index, an uninitialised instance - takes
/// CPython's usual route to `type(v).__getitem__`, which stays the bound
/// method it was: calling it explicitly, its signature and its errors are
/// unchanged. Assigning a new `__getitem__` to the class (or defining one in
/// a subclass) makes CPython replace these slots as usual.
///
/// Call after `__getitem__` is bound.
void install_fast_indexing(py::handle vector_class);

}  // namespace Tavlex::python
