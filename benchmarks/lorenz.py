"""The Lorenz problem the ODE benchmarks share: right-hand sides on the
library's Vector API and on NumPy arrays, the interval and the tolerances."""

import numpy as np
from numpy.typing import NDArray

import _Tavlex as tv

SIGMA, RHO, BETA = 10.0, 28.0, 8.0 / 3.0
T_END, RTOL, ATOL = 20.0, 1e-6, 1e-8
Y0 = [1.0, 1.0, 1.0]


def lorenz(t: float, y: tv.Vector) -> tv.Vector:
    x, u, z = y[0], y[1], y[2]
    return tv.Vector([SIGMA * (u - x), x * (RHO - z) - u, x * u - BETA * z])


def lorenz_numpy(t: float, y: NDArray[np.float64]) -> NDArray[np.float64]:
    x, u, z = y
    return np.array([SIGMA * (u - x), x * (RHO - z) - u, x * u - BETA * z])
