#pragma once

// Included first by every source of the _Tavlex module: pybind11 with the `py`
// alias, then the module's own casters (for Python callables, and for the
// bound classes so that an instance never initialised is refused), which
// every source of the module must see alike.

#include "python/shared/pybind.hpp"

// Before any use of the bound classes' casters, which callables.hpp makes.
#include "python/core_module/initialized_only.hpp"

#include "python/core_module/callables.hpp"
