#pragma once

// The whole public C++ interface of Tavlex in one include:
//   Tavlex::Matrix, Tavlex::Vector, Tavlex::matvec      (tavlex/core/)
//   Tavlex::linalg: lu, solve, det, inv, gauss_jordan, lstsq
//   Tavlex::ode:    euler, rk4, rk45, extract_component, Odesoln, RK45Option
//   Tavlex::optim:  numerical_grad, numerical_hessian, gradient_descent, adam,
//                   newton, bfgs and their records
//   TAVLEX_VERSION_MAJOR, _MINOR, _PATCH                 (tavlex/version.hpp)
// Link the library target Tavlex::tavlex (CMake) or `tavlex` (pkg-config).

#include "tavlex/core/matrix.hpp"    // IWYU pragma: export
#include "tavlex/core/vector.hpp"    // IWYU pragma: export
#include "tavlex/linalg/linalg.hpp"  // IWYU pragma: export
#include "tavlex/ode/ode.hpp"        // IWYU pragma: export
#include "tavlex/optim/optim.hpp"    // IWYU pragma: export
#include "tavlex/version.hpp"        // IWYU pragma: export
