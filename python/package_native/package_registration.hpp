#pragma once

#include "python/shared/pybind.hpp"

namespace Tavlex::native {

/// The private functions behind tavlex.linalg, tavlex.integrate and
/// tavlex.optimize, all at the top level of tavlex._native.
void register_linalg(py::module_& m);
void register_integrate(py::module_& m);
void register_optimize(py::module_& m);

}  // namespace Tavlex::native
