"""What the tavlex package adds on top of the user's own functions, against
what SciPy adds, and its solve against the direct _Tavlex call.

1. Overhead per evaluation: the time of a whole run divided by its number of
   evaluations, minus the time of the user's functions alone on the same
   arguments. The arguments of every call of one run are recorded; replaying
   them through the bare functions in a loop gives that time. Each run and
   its replay are timed in alternating rounds, the best thread CPU time of
   REPEATS, for
   tavlex.integrate.solve_ivp against scipy.integrate.solve_ivp (Lorenz,
   NumPy-style right-hand side) and tavlex.optimize.minimize against
   scipy.optimize.minimize (BFGS on SciPy's rosen and rosen_der). Target: the
   package adds at most 0.1 times what SciPy adds.
2. A 100 x 100 solve: tavlex.linalg.solve(a, b) against
   _Tavlex.linalg.solve(Matrix(a), Vector(b)).numpy(), minimum thread CPU
   time of alternating rounds. Target: at most 1.1 times.

Usage: bench_package.py [--quick] (--quick: fewer repeats).
"""

import sys
import time

import numpy as np
import scipy.integrate
import scipy.optimize

import _Tavlex as tv
import tavlex.integrate
import tavlex.linalg
import tavlex.optimize
from harness import best_pair
from lorenz import ATOL, RTOL, T_END, Y0, lorenz_numpy
from summary import record

REPEATS = 3 if "--quick" in sys.argv else 9


class Recorded:
    """fn, keeping a copy of the arguments of every call."""

    def __init__(self, fn):
        self.fn, self.calls = fn, []

    def __call__(self, *args):
        self.calls.append(tuple(np.array(a) if isinstance(a, np.ndarray) else a for a in args))
        return self.fn(*args)


def replay(*recordings):
    """A loop calling each bare function on its recorded arguments."""

    def run():
        for recording in recordings:
            fn = recording.fn
            for args in recording.calls:
                fn(*args)

    return run


def best_alternating(run, bare):
    """Minimum thread CPU times of run() and bare(), timed in alternating
    rounds (CPU time: the machine is shared, and a run of tens of
    milliseconds is seldom left alone by the scheduler)."""
    best = [float("inf"), float("inf")]
    for _ in range(REPEATS):
        for side, fn in enumerate((run, bare)):
            start = time.thread_time()
            fn()
            best[side] = min(best[side], time.thread_time() - start)
    return best


def overhead(run, *recordings):
    """(us added per evaluation, us per run, evaluations) of run()."""
    evaluations = sum(len(r.calls) for r in recordings)
    whole, bare = best_alternating(run, replay(*recordings))
    return (whole - bare) / evaluations * 1e6, whole * 1e6, evaluations


def ode_overheads():
    def ours():
        return tavlex.integrate.solve_ivp(lorenz_numpy, (0.0, T_END), Y0, rtol=RTOL, atol=ATOL)

    def theirs():
        return scipy.integrate.solve_ivp(lorenz_numpy, (0.0, T_END), Y0, rtol=RTOL, atol=ATOL)

    results = {}
    for name, solver in (("tavlex", tavlex.integrate), ("scipy", scipy.integrate)):
        f = Recorded(lorenz_numpy)
        solver.solve_ivp(f, (0.0, T_END), Y0, rtol=RTOL, atol=ATOL)
        results[name] = overhead(ours if name == "tavlex" else theirs, f)
    return results


def optimize_overheads(n):
    x0 = np.array([-1.2, 1.0] * (n // 2))
    results = {}
    for name, module in (("tavlex", tavlex.optimize), ("scipy", scipy.optimize)):
        f, g = Recorded(scipy.optimize.rosen), Recorded(scipy.optimize.rosen_der)
        module.minimize(f, x0, jac=g, method="BFGS")

        def run(module=module):
            module.minimize(scipy.optimize.rosen, x0, jac=scipy.optimize.rosen_der, method="BFGS")

        results[name] = overhead(run, f, g)
    return results


def report(item, results):
    ours, theirs = results["tavlex"], results["scipy"]
    for name, (added, whole, evaluations) in results.items():
        print(f"  {name:<7} adds {added:7.3f} us per evaluation ({evaluations} evaluations,"
              f" {whole / 1e3:8.2f} ms per run)")  # fmt: skip
    ratio = ours[0] / theirs[0]
    print(f"  tavlex / scipy overhead {ratio:6.3f} (target <= 0.1)")
    record(item, "added per evaluation vs scipy", ratio, "<= 0.1", "tavlex / SciPy overhead")


def solve_ratio(n=100):
    rng = np.random.default_rng(100)
    a, b = rng.normal(size=(n, n)), rng.normal(size=n)

    def ours():
        tavlex.linalg.solve(a, b)

    def direct():
        tv.linalg.solve(tv.Matrix(a), tv.Vector(b)).numpy()

    best = best_pair(ours, direct, rounds=REPEATS * 10, repeat=20, budget=20.0)
    print(f"  tavlex {best[0] * 1e6:8.2f} us   _Tavlex with conversions {best[1] * 1e6:8.2f} us"
          f"   ratio {best[0] / best[1]:5.3f} (target <= 1.1)")  # fmt: skip
    record(f"solve {n} x {n}", "tavlex vs direct _Tavlex", best[0] / best[1], "<= 1.1",
           "tavlex / _Tavlex time")  # fmt: skip


def main():
    print(f"Lorenz on [0, {T_END:g}], rtol {RTOL:g}, atol {ATOL:g}: solve_ivp")
    report("solve_ivp Lorenz", ode_overheads())
    for n in (2, 10):
        print(f"Rosenbrock, n = {n}: minimize BFGS with rosen and rosen_der")
        report(f"minimize BFGS Rosenbrock n={n}", optimize_overheads(n))
    print("solve 100 x 100, one right-hand side")
    solve_ratio()


if __name__ == "__main__":
    main()
