#include "python/shared/pybind.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "python/package_native/package_registration.hpp"
#include "python/shared/numpy_exchange.hpp"
#include "tavlex/linalg/linalg.hpp"

namespace Tavlex::native {

namespace {

using python::DoubleArray;
using python::matrix_from_array;
using python::matrix_to_array;
using python::vector_from_array;
using python::vector_to_array;

// Pivot indices as NumPy hands them over: any integer dtype, cast to int64.
using PivotArray = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// (lu, piv) in SciPy's layout, piv as SciPy's int32.
py::tuple lu_factor(DoubleArray a) {
    const linalg::LUFactors f = linalg::lu_factor(matrix_from_array(std::move(a)));
    std::vector<std::int32_t> piv(f.piv.begin(), f.piv.end());
    return py::make_tuple(
        matrix_to_array(f.lu),
        py::array_t<std::int32_t>(static_cast<py::ssize_t>(piv.size()), piv.data()));
}

// A negative index becomes a huge unsigned one, which the library's pivot
// check refuses like any other index past the last row.
linalg::LUFactors factors(DoubleArray lu, const PivotArray& piv) {
    const std::int64_t* first = piv.data();
    std::vector<std::size_t> indices(static_cast<std::size_t>(piv.size()));
    for (std::size_t k = 0; k < indices.size(); ++k) {
        indices[k] = static_cast<std::size_t>(first[k]);
    }
    return linalg::LUFactors{matrix_from_array(std::move(lu)), std::move(indices)};
}

py::array lu_solve(DoubleArray lu, const PivotArray& piv, DoubleArray b) {
    const linalg::LUFactors f = factors(std::move(lu), piv);
    if (b.ndim() == 1) return vector_to_array(linalg::lu_solve(f, vector_from_array(std::move(b))));
    return matrix_to_array(linalg::lu_solve(f, matrix_from_array(std::move(b))));
}

// One factorisation for all the columns of a 2-D right-hand side.
py::array solve(DoubleArray a, DoubleArray b) {
    const Matrix A = matrix_from_array(std::move(a));
    if (b.ndim() == 1) return vector_to_array(linalg::solve(A, vector_from_array(std::move(b))));
    return matrix_to_array(linalg::lu_solve(linalg::lu_factor(A), matrix_from_array(std::move(b))));
}

}  // namespace

void register_linalg(py::module_& m) {
    m.def("solve", &solve, py::arg("a"), py::arg("b"));
    m.def("lu_factor", &lu_factor, py::arg("a"));
    m.def("lu_solve", &lu_solve, py::arg("lu"), py::arg("piv"), py::arg("b"));
    m.def(
        "det", [](DoubleArray a) { return linalg::det(matrix_from_array(std::move(a))); },
        py::arg("a"));
    m.def(
        "inv",
        [](DoubleArray a) { return matrix_to_array(linalg::inv(matrix_from_array(std::move(a)))); },
        py::arg("a"));
    m.def(
        "lstsq",
        [](DoubleArray a, DoubleArray b) {
            return vector_to_array(
                linalg::lstsq(matrix_from_array(std::move(a)), vector_from_array(std::move(b))));
        },
        py::arg("a"), py::arg("b"));
    m.def(
        "vector_norm", [](DoubleArray x) { return vector_from_array(std::move(x)).norm(); },
        py::arg("x"));
    m.def(
        "frobenius_norm",
        [](DoubleArray a) { return matrix_from_array(std::move(a)).norm_frobenius(); },
        py::arg("a"));
}

}  // namespace Tavlex::native
