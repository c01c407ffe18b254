#pragma once

#include "python/core_module/prelude.hpp"

namespace Tavlex::python {

/// Gives the Vector class its own C-level slots for the operations that
/// Python right-hand sides and objectives make most: reading `v[i]`, `len(v)`
/// and building `Vector([...])` from floats. pybind11's dispatcher (argument
/// vectors, casters, exception guards, and for the constructor two failed
/// overloads first) costs several times the work itself.
///
/// - Item reads (mp_subscript, sq_item): an exact int within range reads the
///   element directly. Length (sq_length, mp_length): the size, directly.
/// - Construction (tp_init): one exact list or tuple of exact floats, no
///   keywords, builds the value as the sequence overload would; it is the
///   overload the dispatcher picks for that argument, on its first pass.
///
/// Everything else takes CPython's usual route to `type(v).__getitem__`,
/// `__len__` or `__init__`, which stay the bound methods they were: calling them
/// explicitly, their signatures and their errors are unchanged. Assigning
/// new methods to the class, or defining them in a subclass, makes CPython
/// replace these slots as usual; subclasses use CPython's own slots.
///
/// The price: the shortcuts restate what the bound methods do for those
/// arguments, so a change to `__getitem__`, `__len__` or the constructors in
/// register_core.cpp must be mirrored here (tests/test_vector.py compares
/// both routes).
///
/// Call once all methods are bound.
void install_vector_slots(py::handle vector_class);

}  // namespace Tavlex::python
