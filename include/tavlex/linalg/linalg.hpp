#pragma once

// Dense linear algebra on Matrix and Vector, namespace Tavlex::linalg:
//   lu            LU decomposition with partial pivoting     (linalg/lu.hpp)
//   solve, det, inv                                          (linalg/solve.hpp)
//   forward_substitution, back_substitution                  (linalg/substitution.hpp)
//   gauss_jordan  solver on the augmented matrix, no factors (linalg/gauss_jordan.hpp)
//   lstsq         least squares by the normal equations      (linalg/lstsq.hpp)
//
// Every routine follows a fixed, documented order of floating-point operations
// (running sums in index order, no fused multiply-add, a true division wherever
// the documentation says divide), so its results are reproducible bit for bit.
// Pivot thresholds are absolute. Nothing is cached between calls.

#include "tavlex/linalg/gauss_jordan.hpp"
#include "tavlex/linalg/lstsq.hpp"
#include "tavlex/linalg/lu.hpp"
#include "tavlex/linalg/solve.hpp"
#include "tavlex/linalg/substitution.hpp"
