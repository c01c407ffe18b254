"""A short user script of the tavlex package, checked by `mypy --strict`
(never run): the public functions are typed inline, so an IDE and mypy see
what each call returns."""

from typing import assert_type

import numpy as np
import numpy.typing as npt

import tavlex
from tavlex.integrate import OdeResult, solve_ivp
from tavlex.linalg import det, inv, lstsq, lu_factor, lu_solve, norm, solve
from tavlex.optimize import OptimizeResult, minimize

Array = npt.NDArray[np.float64]

a = [[4.0, 1.0], [1.0, 3.0]]
assert_type(solve(a, [1, 2]), Array)
assert_type(det(np.eye(2)), float)
assert_type(inv(a), Array)
assert_type(norm([3, 4]), float)
x, residuals, rank, s = lstsq([[1, 0], [0, 1], [1, 1]], [1, 2, 3])
assert_type(rank, int)
factors = lu_factor(a)
assert_type(lu_solve(factors, [1.0, 2.0]), Array)
assert_type(tavlex.__version__, str)


def decay(t: float, y: Array, rate: float) -> Array:
    return -rate * y


sol = solve_ivp(decay, (0.0, 1.0), [1.0], args=(0.5,), rtol=1e-8)
assert_type(sol, OdeResult)
assert_type(sol.y, Array)
assert_type(sol.status, int)


def bowl(v: Array) -> float:
    return float(v @ v)


res = minimize(bowl, [1.0, 2.0], method="BFGS", options={"maxiter": 100})
assert_type(res, OptimizeResult)
assert_type(res.x, Array)
assert_type(res.fun, float)
minimize(bowl, [1.0], tol="small")  # type: ignore[arg-type]
solve_ivp(decay, (0.0, 1.0), [1.0], t_eval=object())  # type: ignore[arg-type]
