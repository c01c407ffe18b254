#pragma once

// Included first by every binding source (Python.h must precede standard headers): the pybind11
// headers the bindings rely on (NumPy arrays, standard containers, std::function), the `py`
// alias, and the library's own casters (for Python callables, and for the bound classes so
// that an instance never initialised is refused), which every binding source must see.

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

// Before any use of the bound classes' casters, which callables.hpp makes.
#include "python/initialized_only.hpp"

#include "python/callables.hpp"
