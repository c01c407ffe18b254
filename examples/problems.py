"""The model problems of the example scripts, written on the library's Vector
API so that the integrators and optimisers call them without any conversion.

A pendulum of length L = 1 m and mass m = 1 kg with viscous damping:
theta'' = -(g / L) sin(theta) - c theta', as the first-order system
y = (theta, omega). Rosenbrock's function, the usual curved-valley test of
optimisers, with its minimum 0 at (1, 1).
"""

import math
from collections.abc import Callable

import numpy as np
from numpy.typing import NDArray

import _Tavlex as tv

G_OVER_L = 9.81  # 1/s^2, g = 9.81 m/s^2 over L = 1 m


def damped_pendulum(damping: float) -> Callable[[float, tv.Vector], tv.Vector]:
    """The right-hand side f(t, y) for a damping rate `damping` in 1/s."""

    def rhs(t: float, y: tv.Vector) -> tv.Vector:
        theta, omega = y[0], y[1]
        return tv.Vector([omega, -G_OVER_L * math.sin(theta) - damping * omega])

    return rhs


def pendulum_energy(states: NDArray[np.float64]) -> NDArray[np.float64]:
    """Kinetic plus potential energy in J (m = 1 kg, L = 1 m, zero at rest at
    the bottom) of every row (theta, omega) of a NumPy array of states."""
    theta, omega = states[..., 0], states[..., 1]
    return 0.5 * omega**2 + G_OVER_L * (1.0 - np.cos(theta))


def rosenbrock(v: tv.Vector | NDArray[np.float64]) -> float:
    return 100.0 * (v[1] - v[0] * v[0]) ** 2 + (1.0 - v[0]) ** 2


def rosenbrock_grad(v: tv.Vector) -> tv.Vector:
    t = v[1] - v[0] * v[0]
    return tv.Vector([-400.0 * v[0] * t - 2.0 * (1.0 - v[0]), 200.0 * t])
