"""What a call of a Python callable costs inside ode.rk45 and optim.bfgs.

Every figure is the best of REPEATS timings, per callable evaluation, with all
the competitors timed in this one process:

1. Lorenz on [0, 20] at rtol 1e-6, atol 1e-8, right-hand side written with
   the library's Vector API: `ode.rk45`, a bare Python loop making the same
   calls to that function, and `scipy.integrate.solve_ivp(method="RK45")` on
   the same system written for NumPy arrays.
2. The solver's and the wrapper's own share: rk45 on a right-hand side that
   returns its argument, against a bare loop calling it.
3. The Vector API inside such a function: indexing, building from a list.
4. Rosenbrock with n = 2 and 10: `optim.bfgs` with objective and gradient
   written with the Vector API, against `scipy.optimize.minimize(method=
   "BFGS")` with the same functions on lists (the arrays converted with
   tolist()) and with SciPy's own rosen and rosen_der.

Usage: bench_callbacks.py [--quick] (--quick: fewer repeats).
"""

import sys
import timeit

import numpy as np
import scipy.optimize
from scipy.integrate import solve_ivp

import _Tavlex as tv
from harness import best_wall_time, best_wall_times
from lorenz import ATOL, RTOL, T_END, Y0, lorenz, lorenz_numpy
from summary import record

REPEATS = 3 if "--quick" in sys.argv else 9


def identity(t, y):
    return y


def rosen(v):
    s = 0.0
    for i in range(len(v) - 1):
        a, b = v[i], v[i + 1]
        s += 100.0 * (b - a * a) ** 2 + (1.0 - a) ** 2
    return s


def rosen_grad(v):
    n = len(v)
    g = [0.0] * n
    for i in range(n - 1):
        a, b = v[i], v[i + 1]
        r = b - a * a
        g[i] += -400.0 * a * r - 2.0 * (1.0 - a)
        g[i + 1] += 200.0 * r
    return g


def best(run):
    """Smallest wall time of REPEATS runs, and the last result."""
    return best_wall_time(run, REPEATS)


class Counted:
    def __init__(self, fn):
        self.fn, self.calls = fn, 0

    def __call__(self, *args):
        self.calls += 1
        return self.fn(*args)


def count_rk45_calls(f, opts):
    counted = Counted(f)
    tv.ode.rk45(counted, 0.0, T_END, tv.Vector(Y0), opts)
    return counted.calls


def bare_loop(f, calls):
    def run():
        y = tv.Vector(Y0)
        for _ in range(calls):
            f(0.5, y)

    return run


def ode_section():
    opts = tv.ode.RK45Options()
    opts.rtol, opts.atol = RTOL, ATOL
    calls = count_rk45_calls(lorenz, opts)
    # The three in turn, round after round: timed one after the other, the
    # first ran twice as slow in some runs, its rounds caught in a slow spell.
    (rk45, bare, scipy_time), (_, _, ref) = best_wall_times(
        [
            lambda: tv.ode.rk45(lorenz, 0.0, T_END, tv.Vector(Y0), opts),
            bare_loop(lorenz, calls),
            lambda: solve_ivp(lorenz_numpy, (0.0, T_END), Y0, method="RK45", rtol=RTOL, atol=ATOL),
        ],
        REPEATS,
    )
    ours, loop, theirs = rk45 / calls, bare / calls, scipy_time / ref.nfev
    print(f"Lorenz on [0, {T_END:g}], rtol {RTOL:g}, atol {ATOL:g}, us per evaluation")
    print(
        f"  rk45 {ours * 1e6:6.3f} ({calls} calls)   bare loop {loop * 1e6:6.3f}"
        f"   scipy RK45 {theirs * 1e6:6.3f} ({ref.nfev} calls)"
    )
    print(
        f"  rk45 / bare loop {ours / loop:5.2f} (target <= 2)"
        f"   rk45 / scipy {ours / theirs:6.3f} (target <= 0.1)"
    )
    record(
        "rk45 Lorenz, per evaluation",
        "vs bare Python loop",
        ours / loop,
        "<= 2",
        "ours / bare loop time",
    )
    record(
        "rk45 Lorenz, per evaluation",
        "vs scipy solve_ivp RK45",
        ours / theirs,
        "<= 0.1",
        "ours / SciPy time, both this run",
    )

    # The solver's own cost per evaluation, with a right-hand side that does nothing.
    rk45, _ = best(lambda: tv.ode.rk45(identity, 0.0, T_END, tv.Vector(Y0), opts))
    calls = count_rk45_calls(identity, opts)
    bare, _ = best(bare_loop(identity, calls))
    print(
        f"  y' = y (returns its argument): rk45 {rk45 / calls * 1e6:6.3f}, bare loop"
        f" {bare / calls * 1e6:6.3f}, solver and wrapper {(rk45 - bare) / calls * 1e6:6.3f}"
    )


def vector_section():
    v = tv.Vector(Y0)
    names = {"v": v, "tv": tv, "lorenz": lorenz}
    print("Vector API, ns per operation")
    for stmt in ("v[1]", "tv.Vector([1.0, 2.0, 3.0])", "lorenz(0.5, v)"):
        per = min(timeit.repeat(stmt, globals=names, number=20000, repeat=REPEATS)) / 20000
        print(f"  {stmt:<28}{per * 1e9:8.1f}")


def optim_section():
    print(
        "Rosenbrock from (-1.2, 1, ...), us per objective evaluation"
        " (scipy: same functions on lists | scipy's rosen)"
    )
    for n in (2, 10):
        x0 = [-1.2, 1.0] * (n // 2)
        f, grad = Counted(rosen), Counted(lambda v: tv.Vector(rosen_grad(v)))
        tv.optim.bfgs(f, grad, tv.Vector(x0))
        ours, r = best(
            lambda x0=x0: tv.optim.bfgs(rosen, lambda v: tv.Vector(rosen_grad(v)), tv.Vector(x0))
        )
        ours_per = ours / f.calls
        line = (
            f"  n={n:<3} bfgs {ours_per * 1e6:7.3f} ({f.calls} f, {grad.calls} grad,"
            f" {r.iterations} it)"
        )
        for label, fun, jac in (
            ("lists", lambda x: rosen(x.tolist()), lambda x: np.array(rosen_grad(x.tolist()))),
            ("rosen", scipy.optimize.rosen, scipy.optimize.rosen_der),
        ):
            counted = Counted(fun)
            theirs, _ = best(
                lambda counted=counted, x0=x0, jac=jac: scipy.optimize.minimize(
                    counted, np.array(x0), jac=jac, method="BFGS"
                )
            )
            theirs_per = theirs / (counted.calls // REPEATS)
            line += f" | scipy {label} {theirs_per * 1e6:7.2f}, ratio {theirs_per / ours_per:5.1f}"
            record(
                "bfgs Rosenbrock, per f evaluation",
                f"n={n} vs scipy BFGS ({label})",
                theirs_per / ours_per,
                ">= 20",
                "SciPy / ours time (speed-up)",
            )
        print(line + " (target ratio >= 20)")


def main():
    ode_section()
    vector_section()
    optim_section()


if __name__ == "__main__":
    main()
