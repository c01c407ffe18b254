"""NumPy- and SciPy-shaped access to Tavlex's exact numerical core.

The same calls as NumPy and SciPy, with the same bits on every machine (two
exceptions are named below):

- :mod:`tavlex.linalg`: ``solve``, ``det``, ``inv``, ``lstsq``, ``norm``,
  ``lu_factor`` and ``lu_solve`` on array-likes;
- :mod:`tavlex.integrate`: ``solve_ivp`` with the methods "RK45", "RK4" and
  "Euler";
- :mod:`tavlex.optimize`: ``minimize`` with the methods "BFGS", "Newton",
  "GD" and "Adam".

Arrays go in as any array-like NumPy converts to ``float64`` and come out as
``float64`` ndarrays. Underneath, every solution, determinant, inverse, norm,
factorisation, recorded ODE state and optimiser iterate is the one the
extension module ``_Tavlex`` computes, operation for operation. Two results
are NumPy's arithmetic on the core's: the residuals and singular values that
``lstsq`` returns beside its solution, and the values ``solve_ivp``
interpolates at ``t_eval`` times between the recorded states.
"""

from tavlex import integrate, linalg, optimize
from tavlex._native import __version__
from tavlex._result import OdeResult, OptimizeResult

__all__ = ["OdeResult", "OptimizeResult", "__version__", "integrate", "linalg", "optimize"]


def __dir__() -> list[str]:
    return list(__all__)
