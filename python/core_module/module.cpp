#include "python/core_module/prelude.hpp"

#include "python/core_module/core_registration.hpp"

// The default module options declare no support for sub-interpreters and say
// nothing about free threading: the module relies on the interpreter lock.
PYBIND11_MODULE(_Tavlex, m) {
    using namespace Tavlex::python;
    m.doc() = "Tavlex: C++ numerical computing library with python bindings";
    register_core(m);
    py::module_ linalg = m.def_submodule("linalg", "Linear algebra routines");
    register_linalg(linalg);
    py::module_ ode = m.def_submodule("ode", "ODE solvers");
    register_ode(ode);
    py::module_ optim = m.def_submodule("optim", "Optimization algorithms");
    register_optim(optim);
}
