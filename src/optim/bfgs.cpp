#include "tavlex/optim/bfgs.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "optim/detail/finish.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/optim/numerical.hpp"

namespace Tavlex::optim {

namespace {

// First trial step of every line search; it is never lengthened.
constexpr double kInitialStep = 0.1;
// Armijo coefficient of the sufficient-decrease test.
constexpr double kSufficientDecrease = 1e-4;
// Factor applied to the step after each rejected trial.
constexpr double kBacktrack = 0.5;
// Rejected trials after which the line search stops.
constexpr int kMaxTrials = 50;
// Step of the numerical gradient that gives the slope along p.
constexpr double kSlopeStep = 1e-7;
// Below this |y . s| the update is skipped (division by a vanishing sigma).
constexpr double kCurvatureThreshold = 1e-15;

constexpr const char* kConverged = "converged";
constexpr const char* kMaxIter = "max iterations reached";

// Outer product u v^T as an n x n matrix.
Matrix outer(const Vector& u, const Vector& v) {
    const std::size_t n = u.size();
    Matrix P(n, n);
    const double* us = u.data().data();
    const double* vs = v.data().data();
    double* ps = P.data();
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) ps[r * n + c] = us[r] * vs[c];
    }
    return P;
}

// Backtracking line search from x along p: the accepted step length, or
// kInitialStep * kBacktrack^kMaxTrials (never tested) when every trial fails.
// `slope` is the directional derivative d and `f0` = f(x).
double line_search(const Objective& f, const Vector& x, const Vector& p, double slope, double f0) {
    double alpha = kInitialStep;
    for (int k = 0; k < kMaxTrials; ++k) {
        const Vector s = p * alpha;
        const double f_t = f(s + x);
        // Grouped as (alpha c) d + f0; a NaN on either side rejects.
        if ((alpha * kSufficientDecrease) * slope + f0 >= f_t) break;
        alpha = alpha * kBacktrack;
    }
    return alpha;
}

}  // namespace

OptimResult bfgs(const Objective& f, const Gradient& grad, Vector x0, BFGSOptions opts) {
    const std::size_t n = x0.size();
    Vector x = std::move(x0);
    Matrix H = Matrix::eye(n);
    Vector g = grad(x);  // evaluated even when max_iter is 0
    for (std::uint64_t i = 0; i < opts.max_iter; ++i) {
        if (g.norm() < opts.tol)
            return detail::finish(f, std::move(x), i, Exit::converged, kConverged);

        // 1. Direction p = H (-g); matvec's shape check rejects a gradient of
        // the wrong size.
        const Vector p = matvec(H, -g);
        // 2. Slope along p from the numerical gradient, not the caller's g.
        const double slope = numerical_grad(f, x, kSlopeStep).dot(p);
        const double f0 = f(x);
        // 3. Line search, then the step with the length it settled on.
        const double alpha = line_search(f, x, p, slope, f0);
        const Vector s = p * alpha;
        Vector x_new = s + x;
        Vector g_new = grad(x_new);
        const Vector y = g_new - g;
        s.check_same_size(y);

        // 4. Curvature sigma = y . s from 0.0 in index order.
        double sigma = 0.0;
        const double* ys = y.data().data();
        const double* ss = s.data().data();
        for (std::size_t j = 0; j < n; ++j) sigma = sigma + ys[j] * ss[j];

        // 5. Inverse update H <- (L H) R + rho C with L = I - rho s y^T,
        // R = I - rho y s^T, C = s s^T, in the core Matrix arithmetic. The
        // strict test lets a NaN sigma skip the update.
        if (std::fabs(sigma) > kCurvatureThreshold) {
            const double rho = 1.0 / sigma;
            const Matrix A = outer(s, y);
            const Matrix B = outer(y, s);
            const Matrix C = outer(s, s);
            const Matrix I = Matrix::eye(n);
            const Matrix L = I - A * rho;
            const Matrix R = I - B * rho;
            H = L.matmul(H).matmul(R) + C * rho;
        }

        x = std::move(x_new);
        g = std::move(g_new);
    }
    return detail::finish(f, std::move(x), opts.max_iter, Exit::iteration_limit, kMaxIter);
}

}  // namespace Tavlex::optim
