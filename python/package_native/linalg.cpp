#include "python/shared/pybind.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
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

// LAPACK's pivot indices from the permutation of lu: piv[k] is the row that
// was interchanged with row k at step k. Replaying the interchanges in order
// moves row perm[k] of A to position k, so piv[k] is where that row sits
// before step k.
std::vector<std::int32_t> pivots_from_permutation(const std::vector<std::size_t>& perm) {
    const std::size_t n = perm.size();
    std::vector<std::size_t> row_at(n), position_of(n);
    std::iota(row_at.begin(), row_at.end(), std::size_t{0});
    std::iota(position_of.begin(), position_of.end(), std::size_t{0});
    std::vector<std::int32_t> piv(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t p = position_of[perm[k]];
        piv[k] = static_cast<std::int32_t>(p);
        std::swap(row_at[k], row_at[p]);
        position_of[row_at[k]] = k;
        position_of[row_at[p]] = p;
    }
    return piv;
}

// The permutation that the interchanges piv[0], piv[1], ... make of the
// identity; every entry must be a row index.
std::vector<std::size_t> permutation_from_pivots(const std::vector<std::int64_t>& piv) {
    const std::size_t n = piv.size();
    std::vector<std::size_t> perm(n);
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    for (std::size_t k = 0; k < n; ++k) {
        if (piv[k] < 0 || static_cast<std::size_t>(piv[k]) >= n) {
            throw std::invalid_argument("piv must hold row indices 0 .. n-1");
        }
        std::swap(perm[k], perm[static_cast<std::size_t>(piv[k])]);
    }
    return perm;
}

// (lu, piv) as SciPy's lu_factor gives them: U on and above the diagonal of
// one array, the multipliers of L below it; LAPACK's pivot indices.
py::tuple lu_factor(DoubleArray a) {
    linalg::LUResult f = linalg::lu(matrix_from_array(std::move(a)));
    const std::size_t n = f.perm.size();
    Matrix packed = std::move(f.U);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k) packed.data()[i * n + k] = f.L.data()[i * n + k];
    }
    const std::vector<std::int32_t> piv = pivots_from_permutation(f.perm);
    return py::make_tuple(matrix_to_array(packed),
                          py::array_t<std::int32_t>(static_cast<py::ssize_t>(n), piv.data()));
}

// The LUResult that lu_factor packed: L's unit diagonal restored, U's lower
// part exact zeros, the permutation replayed from the pivots.
linalg::LUResult unpack(const Matrix& packed, const std::vector<std::int64_t>& piv) {
    const std::size_t n = packed.rows();
    linalg::LUResult f{Matrix::eye(n), Matrix(n, n, 0.0), permutation_from_pivots(piv), 1};
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            (k < i ? f.L : f.U).data()[i * n + k] = packed.data()[i * n + k];
        }
    }
    return f;
}

py::array lu_solve(DoubleArray lu,
                   py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> piv,
                   DoubleArray b) {
    const std::vector<std::int64_t> pivots(piv.data(), piv.data() + piv.size());
    const linalg::LUResult f = unpack(matrix_from_array(std::move(lu)), pivots);
    if (b.ndim() == 1) return vector_to_array(linalg::lu_solve(f, vector_from_array(std::move(b))));
    return matrix_to_array(linalg::lu_solve(f, matrix_from_array(std::move(b))));
}

// One factorisation for all the columns of a 2-D right-hand side.
py::array solve(DoubleArray a, DoubleArray b) {
    const Matrix A = matrix_from_array(std::move(a));
    if (b.ndim() == 1) return vector_to_array(linalg::solve(A, vector_from_array(std::move(b))));
    return matrix_to_array(linalg::lu_solve(linalg::lu(A), matrix_from_array(std::move(b))));
}

}  // namespace

void register_linalg(py::module_& m) {
    m.def("solve", &solve);
    m.def("lu_factor", &lu_factor);
    m.def("lu_solve", &lu_solve);
    m.def("det", [](DoubleArray a) { return linalg::det(matrix_from_array(std::move(a))); });
    m.def("inv", [](DoubleArray a) {
        return matrix_to_array(linalg::inv(matrix_from_array(std::move(a))));
    });
    m.def("lstsq", [](DoubleArray a, DoubleArray b) {
        return vector_to_array(
            linalg::lstsq(matrix_from_array(std::move(a)), vector_from_array(std::move(b))));
    });
    m.def("vector_norm", [](DoubleArray x) { return vector_from_array(std::move(x)).norm(); });
    m.def("frobenius_norm",
          [](DoubleArray a) { return matrix_from_array(std::move(a)).norm_frobenius(); });
}

}  // namespace Tavlex::native
