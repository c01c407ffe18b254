#pragma once

#include "python/core_module/prelude.hpp"

namespace Tavlex::python {

/// Matrix, Vector and matvec, at the top level of the module.
void register_core(py::module_& m);
/// The classes and functions of each submodule, into that submodule.
void register_linalg(py::module_& linalg);
void register_ode(py::module_& ode);
void register_optim(py::module_& optim);

}  // namespace Tavlex::python
