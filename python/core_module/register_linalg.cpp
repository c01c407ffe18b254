#include "python/core_module/prelude.hpp"

#include "python/core_module/core_registration.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/linalg/linalg.hpp"

namespace Tavlex::python {

void register_linalg(py::module_& linalg) {
    using namespace Tavlex::linalg;

    // No py::init: records come only from lu. def_readonly returns class-type
    // members with reference_internal, so L and U are views into the record
    // that keep it alive; perm converts to a new list on every read.
    py::class_<LUResult>(linalg, "LUResult")
        .def_readonly("L", &LUResult::L)
        .def_readonly("U", &LUResult::U)
        .def_readonly("perm", &LUResult::perm)
        .def_readonly("sign", &LUResult::sign);

    // Parameters carry no py::arg names: they are positional only.
    linalg.def("lu", &lu, "LU decomposition with partial pivoting");
    linalg.def("solve", &solve, "Solve A @ x = b");
    linalg.def("det", &det, "Determinant");
    linalg.def("inv", &inv, "Matrix inverse");
    linalg.def("lstsq", &lstsq, "Least-squares: argmin ||Ax - b||");
    linalg.def("gauss_jordan", &gauss_jordan, "Gauss-Jordan solver");
    // Lambdas taking references rather than the member-function pointers: bound
    // as free functions those would take `const Vector*`, which accepts None
    // as a null pointer.
    linalg.def("norm", [](const Vector& v) { return v.norm(); });
    linalg.def("norm_frobenius", [](const Matrix& a) { return a.norm_frobenius(); });
}

}  // namespace Tavlex::python
