#pragma once

// The failures of the linear-algebra routines, one builder per message, so a
// message is spelled in exactly one place. The texts are fixed: callers
// compare them, typos included ("sqaure").

#include <cstddef>
#include <stdexcept>
#include <string>

#include "tavlex/linalg/lu.hpp"

namespace Tavlex::linalg::detail {

inline SingularMatrixError singular_pivot() {
    return SingularMatrixError("matrix is singular (pivot ~ 0)");
}

inline std::invalid_argument lu_not_square() {
    return std::invalid_argument("LU decomposition requires square matrices");
}

inline std::invalid_argument solve_not_square() {
    return std::invalid_argument("solving requires square matrices");
}

inline std::invalid_argument solve_size_mismatch() {
    return std::invalid_argument("argument size mismatch");
}

inline std::invalid_argument pivot_not_a_row(std::size_t n) {
    return std::invalid_argument("piv must hold row indices 0 .. " + std::to_string(n - 1));
}

inline std::invalid_argument det_not_square() {
    return std::invalid_argument("argument requires sqaure matrix");
}

inline std::invalid_argument inv_not_square() {
    return std::invalid_argument("inverse required square matrix");
}

inline std::invalid_argument gauss_jordan_bad_shape() {
    return std::invalid_argument("gauss_jordan: bad shape");
}

inline std::runtime_error gauss_jordan_singular() {
    return std::runtime_error("Singular matrix in Gauss-Jordan");
}

inline std::invalid_argument lstsq_size_mismatch() {
    return std::invalid_argument("lstsq: A rows must match b size");
}

}  // namespace Tavlex::linalg::detail
