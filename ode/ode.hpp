#pragma once

// The ODE solvers: the solution record, Euler, RK4 and adaptive RK45.

#include "ode/fixed_step.hpp"  // IWYU pragma: export
#include "ode/rk45.hpp"        // IWYU pragma: export
#include "ode/solution.hpp"    // IWYU pragma: export
