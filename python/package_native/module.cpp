#include "python/shared/pybind.hpp"

#include "python/package_native/package_registration.hpp"
#include "tavlex/linalg/lu.hpp"

#ifndef TAVLEX_VERSION
#error "TAVLEX_VERSION must name the distribution's version"
#endif

// The package's private extension: the exact core with NumPy arrays at the
// boundary. The public tavlex modules check and convert arguments, then call
// these functions; nothing here is meant to be called directly.
PYBIND11_MODULE(_native, m) {
    m.doc() = "Private native part of the tavlex package";
    // The one version of the distribution, taken from pyproject.toml by CMake.
    m.attr("__version__") = TAVLEX_VERSION;
    // A singular matrix is NumPy's and SciPy's LinAlgError (a ValueError),
    // with the core's message.
    py::register_local_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const Tavlex::linalg::SingularMatrixError& e) {
            const py::object error = py::module_::import("numpy.linalg").attr("LinAlgError");
            PyErr_SetString(error.ptr(), e.what());
        }
    });
    Tavlex::native::register_linalg(m);
    Tavlex::native::register_integrate(m);
    Tavlex::native::register_optimize(m);
}
