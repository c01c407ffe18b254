#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tavlex/core/vector.hpp"

namespace Tavlex::optim {

/// The scalar function being minimised. Every routine takes it (and the
/// gradient) by const reference and calls it in place: it is never copied, so
/// the cost of copying its captures does not matter.
using Objective = std::function<double(const Vector&)>;
/// The caller's gradient of the objective.
using Gradient = std::function<Vector(const Vector&)>;

/// The exit an optimiser took, for callers that act on it: `message` names
/// the same exit in each optimiser's own words.
enum class Exit : std::uint8_t {
    converged,         ///< the gradient-norm test passed
    iteration_limit,   ///< max_iter steps were taken first
    singular_hessian,  ///< newton: the damped Hessian had no usable pivot
};

/// What every optimiser returns. Non-convergence is a result, not an error:
/// `converged` is true only on the gradient-norm exit, and `message` names
/// the exit taken.
struct OptimResult {
    Vector x{0};                   ///< the final point
    double f_val = 0.0;            ///< the objective at `x`, evaluated on exit
    std::uint64_t iterations = 0;  ///< what is counted is fixed per optimiser
    bool converged = false;
    std::string message;
    Exit exit = Exit::iteration_limit;  ///< the exit taken; converged == (exit == Exit::converged)
    /// Updates of x made. Equal to `iterations` except where an optimiser
    /// counts otherwise: adam's converged exit reports the step number whose
    /// test passed, one more than the updates made.
    std::uint64_t steps = 0;
};

// Option records: plain values copied into each call and never validated, so
// zero, negative, infinite or NaN values are used as they stand.

/// Options of gradient_descent.
struct GDOption {
    double lr = 0.001;
    double tol = 1e-6;
    std::uint64_t max_iter = 1000;
};

/// Options of adam.
struct AdamOptim {
    double lr = 0.001;
    double beta1 = 0.9;
    double beta2 = 0.999;
    double eps = 1e-8;
    double tol = 1e-6;
    std::uint64_t max_iter = 10000;
};

/// Options of newton; `h` is the finite-difference step of both the gradient
/// and the Hessian estimate, `lambda_` the damping added to the diagonal.
struct NewtonOptim {
    double tol = 1e-8;
    std::uint64_t max_iter = 100;
    double h = 1e-5;
    double lambda_ = 1e-6;
};

/// Options of bfgs; every other constant of the method is fixed.
struct BFGSOptions {
    double tol = 1e-6;
    std::uint64_t max_iter = 1000;
};

}  // namespace Tavlex::optim
