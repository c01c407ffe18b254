"""A SciPy user's script runs on tavlex with only its imports changed, and
agrees with SciPy's answers."""

import numpy as np
import pytest

SCRIPT = """
a = np.array([[4.0, 1.0, 0.5], [1.0, 3.0, 0.2], [0.5, 0.2, 2.0]])
b = np.array([1.0, 2.0, 3.0])
x = solve(a, b)
factors = lu_factor(a)
many = lu_solve(factors, np.eye(3))
fit, residues, rank, sv = lstsq(np.vander(np.linspace(0, 1, 20), 3), np.linspace(0, 1, 20) ** 2)


def oscillator(t, y, omega):
    return np.array([y[1], -omega**2 * y[0]])


sol = solve_ivp(oscillator, (0.0, 5.0), [1.0, 0.0], args=(2.0,), rtol=1e-8, atol=1e-10,
                t_eval=np.linspace(0.0, 5.0, 11))


def rosen(v):
    return float(np.sum(100.0 * (v[1:] - v[:-1] ** 2) ** 2 + (1.0 - v[:-1]) ** 2))


def rosen_der(v):
    g = np.zeros_like(v)
    g[:-1] = -400.0 * v[:-1] * (v[1:] - v[:-1] ** 2) - 2.0 * (1.0 - v[:-1])
    g[1:] += 200.0 * (v[1:] - v[:-1] ** 2)
    return g


res = minimize(rosen, np.array([-1.2, 1.0]), method="BFGS", jac=rosen_der,
               options={"maxiter": 5000, "gtol": 1e-8})
result = {
    "x": x, "det": det(a), "inv": inv(a), "many": many, "fit": fit, "rank": rank,
    "t": sol.t, "y": sol.y, "success": sol.success and res.success, "argmin": res.x,
    "norm": norm(b),
}
"""

IMPORTS = {
    "scipy": "from numpy.linalg import det, inv, lstsq, norm\n"
    "from scipy.linalg import solve, lu_factor, lu_solve\n"
    "from scipy.integrate import solve_ivp\n"
    "from scipy.optimize import minimize\n",
    "tavlex": "from tavlex.linalg import det, inv, lstsq, norm\n"
    "from tavlex.linalg import solve, lu_factor, lu_solve\n"
    "from tavlex.integrate import solve_ivp\n"
    "from tavlex.optimize import minimize\n",
}


def run(library):
    namespace = {"np": np}
    exec(IMPORTS[library] + SCRIPT, namespace)
    return namespace["result"]


def test_the_script_gives_scipys_answers_with_tavlex_imports():
    ours, theirs = run("tavlex"), run("scipy")
    assert ours["success"] and theirs["success"]
    assert ours["rank"] == theirs["rank"]
    for key in ("x", "det", "inv", "many", "fit", "norm"):
        assert ours[key] == pytest.approx(theirs[key], rel=1e-9, abs=1e-12), key
    assert ours["t"].tobytes() == theirs["t"].tobytes()
    assert ours["y"] == pytest.approx(theirs["y"], abs=1e-6)
    assert ours["argmin"] == pytest.approx(theirs["argmin"], abs=1e-6)
