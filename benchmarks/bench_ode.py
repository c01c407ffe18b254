"""What an rk45 step costs beyond the Python right-hand side itself.

Lorenz system on [0, 20] at rtol 1e-6, atol 1e-8, timed three ways in one run:

1. `ode.rk45` with a right-hand side written with the library's Vector API;
2. a bare Python loop that only calls that same function as many times;
3. `scipy.integrate.solve_ivp(method="RK45")` at the same tolerances, with the
   equivalent right-hand side on NumPy arrays.

Each is timed as the best of three repetitions; times are per right-hand-side call.
"""

from scipy.integrate import solve_ivp

import _Tavlex as tv
from harness import best_wall_time
from lorenz import ATOL, RTOL, T_END, Y0, lorenz, lorenz_numpy

REPEATS = 3


def best_of(run):
    return best_wall_time(run, REPEATS)


def main():
    calls = 0

    def counted(t, y):
        nonlocal calls
        calls += 1
        return lorenz(t, y)

    opts = tv.ode.RK45Options()
    opts.rtol, opts.atol = RTOL, ATOL
    tv.ode.rk45(counted, 0.0, T_END, tv.Vector(Y0), opts)
    n_calls = calls

    rk45_time, sol = best_of(lambda: tv.ode.rk45(lorenz, 0.0, T_END, tv.Vector(Y0), opts))

    def bare_loop():
        y = tv.Vector(Y0)
        for _ in range(n_calls):
            lorenz(0.5, y)

    loop_time, _ = best_of(bare_loop)

    scipy_time, ref = best_of(
        lambda: solve_ivp(lorenz_numpy, (0.0, T_END), Y0, method="RK45", rtol=RTOL, atol=ATOL)
    )

    ours = rk45_time / n_calls
    bare = loop_time / n_calls
    theirs = scipy_time / ref.nfev
    print(f"Lorenz on [0, {T_END:g}], rtol {RTOL:g}, atol {ATOL:g}")
    print(
        f"  rk45:          {len(sol.t) - 1:6d} steps, {n_calls:6d} calls,"
        f" {rk45_time * 1e3:8.1f} ms, {ours * 1e6:6.2f} us/call"
    )
    print(
        f"  bare loop:                   {n_calls:6d} calls, {loop_time * 1e3:8.1f} ms,"
        f" {bare * 1e6:6.2f} us/call"
    )
    print(
        f"  scipy RK45:    {ref.t.size - 1:6d} steps, {ref.nfev:6d} calls,"
        f" {scipy_time * 1e3:8.1f} ms, {theirs * 1e6:6.2f} us/call"
    )
    print(
        f"  rk45 / bare loop per call:  {ours / bare:5.2f}"
        f"  (solver overhead {(ours - bare) * 1e6:.2f} us/call)"
    )
    print(f"  rk45 / scipy per call:      {ours / theirs:6.3f}  (target <= 0.1)")
    print(f"  scipy / rk45 total time:    {scipy_time / rk45_time:5.2f}")


if __name__ == "__main__":
    main()
