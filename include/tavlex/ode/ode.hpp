#pragma once

// The ODE solvers: the solution record, Euler, RK4 and adaptive RK45.

#include "tavlex/ode/fixed_step.hpp"  // IWYU pragma: export
#include "tavlex/ode/rk45.hpp"        // IWYU pragma: export
#include "tavlex/ode/solution.hpp"    // IWYU pragma: export
