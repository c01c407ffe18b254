/*
 * The registration function takes a module and adds nothing to it.
 */
#include "python/prelude.hpp"
#include "python/registration.hpp"

namespace Tavlex::python {

void register_linalg(py::module_& /*linalg*/) {}

}  // namespace Tavlex::python
