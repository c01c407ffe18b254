#include "python/prelude.hpp"
#include "python/registration.hpp"

namespace Tavlex::python {

void register_ode(py::module_& /*ode*/) {}

}  // namespace Tavlex::python
