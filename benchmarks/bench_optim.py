"""optim.bfgs beside scipy.optimize.minimize(method="BFGS") on Rosenbrock.

Both minimise the same objective and gradient (SciPy's rosen and rosen_der)
from the same start; our callables first copy the Vector into an array. The
methods differ (our backtracking search and numerical slope against SciPy's
Wolfe search), so evaluation counts differ: the figure to compare is the wall
time per objective evaluation, which includes each optimiser's own work
between calls. One run each, after one warm-up call of each optimiser.
"""

import time

import numpy as np
import scipy.optimize
from scipy.optimize import rosen, rosen_der

import _Tavlex as tv


class Counted:
    def __init__(self, fn):
        self.fn = fn
        self.calls = 0

    def __call__(self, x):
        self.calls += 1
        return self.fn(x)


def run_tavlex(x0):
    f = Counted(lambda v: rosen(v.numpy()))
    grad = Counted(lambda v: tv.Vector(rosen_der(v.numpy())))
    start = time.perf_counter()
    r = tv.optim.bfgs(f, grad, tv.Vector(x0))
    elapsed = time.perf_counter() - start
    return elapsed, f.calls, grad.calls, r.iterations, r.f_val, r.x.numpy()


def run_scipy(x0):
    f, grad = Counted(rosen), Counted(rosen_der)
    start = time.perf_counter()
    r = scipy.optimize.minimize(f, np.array(x0), jac=grad, method="BFGS")
    elapsed = time.perf_counter() - start
    return elapsed, f.calls, grad.calls, r.nit, r.fun, r.x


def main():
    header = f"{'problem':<16}{'who':<8}{'time ms':>9}{'nfev':>7}{'njev':>6}{'nit':>6}"
    print(header + f"{'us/feval':>10}{'max|x-1|':>10}")
    for n in (2, 10):
        x0 = [-1.2, 1.0] * (n // 2)
        run_tavlex(x0)
        run_scipy(x0)
        totals, per_eval = {}, {}
        for who, run in (("tavlex", run_tavlex), ("scipy", run_scipy)):
            elapsed, nfev, njev, nit, _fun, x = run(x0)
            totals[who], per_eval[who] = elapsed, elapsed / nfev
            print(
                f"{f'rosenbrock n={n}':<16}{who:<8}{elapsed * 1e3:>9.2f}{nfev:>7}{njev:>6}{nit:>6}"
                f"{per_eval[who] * 1e6:>10.2f}{np.max(np.abs(x - 1.0)):>10.1e}"
            )
        print(
            f"{'':<16}tavlex / scipy: time per objective evaluation "
            f"{per_eval['tavlex'] / per_eval['scipy']:.2f}, "
            f"total time {totals['tavlex'] / totals['scipy']:.2f}"
        )


if __name__ == "__main__":
    main()
