#pragma once

// Included first by every binding source of both extensions (Python.h must
// precede the standard headers): the pybind11 headers the bindings rely on
// (NumPy arrays, standard containers, std::function) and the `py` alias.

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;
