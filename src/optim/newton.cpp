#include "tavlex/optim/newton.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "optim/detail/finish.hpp"
#include "tavlex/core/matrix.hpp"
#include "tavlex/linalg/linalg.hpp"
#include "tavlex/optim/numerical.hpp"

namespace Tavlex::optim {

namespace {

constexpr const char* kConverged = "converged : ||grad|| < tolerance";
constexpr const char* kMaxIter = "max iterations reached";
constexpr const char* kSingular = "Hessian is singular";

}  // namespace

OptimResult newton(const Objective& f, Vector x0, NewtonOptim opts) {
    Vector x = std::move(x0);
    for (std::uint64_t i = 0; i < opts.max_iter; ++i) {
        // 1. Gradient estimate (2n evaluations); strict test, NaN never passes.
        const Vector g = numerical_grad(f, x, opts.h);
        if (g.norm() < opts.tol)
            return detail::finish(f, std::move(x), i, Exit::converged, kConverged);

        // 2. Hessian estimate (2n^2 + 1 evaluations), damped by a constant
        // lambda_ on the diagonal, added as lambda_ + H(j, j).
        Matrix H = numerical_hessian(f, x, opts.h);
        const std::size_t n = H.rows();
        double* hs = H.data();  // n x n: every diagonal index is in range
        for (std::size_t j = 0; j < n; ++j) hs[j * n + j] = opts.lambda_ + hs[j * n + j];

        // 3. The step. The LU's singularity error in the negation, the solve
        // or the update ends the run as a result at the point reached so far;
        // any other failure (std::bad_alloc above all) propagates, as do
        // failures of f elsewhere. x is reassigned only once the sum exists,
        // so after a failure it is still the point before this step. The final
        // evaluation of f runs outside the handler: the absorbed exception is
        // gone by then, and one raised by f propagates.
        bool singular = false;
        try {
            const Vector minus_g = -g;
            const Vector d = linalg::solve(H, minus_g);
            x = x + d;
        } catch (const linalg::SingularMatrixError&) {
            singular = true;
        }
        if (singular) return detail::finish(f, std::move(x), i, Exit::singular_hessian, kSingular);
    }
    return detail::finish(f, std::move(x), opts.max_iter, Exit::iteration_limit, kMaxIter);
}

}  // namespace Tavlex::optim
