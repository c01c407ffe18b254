/*
 * The registration function takes a module and adds nothing to it.
 */
#include "python/prelude.hpp"
#include "python/registration.hpp"

namespace Tavlex::python {

void register_optim(py::module_& /*optim*/) {}

}  // namespace Tavlex::python
