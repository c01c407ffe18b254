"""Right-hand sides shared by the ODE tests, and the glue to compare runs.

Each system's `rhs(t, y)` reads a sequence and returns a list of floats, so the
same function drives the library (through `for_library`) and the Python model.
"""

import math
import random

import _Tavlex as tv
from helpers import bits


def decay(t, y):
    return [-y[0]]


def _random_matrix(seed, n):
    rng = random.Random(seed)
    return [[rng.uniform(-1.0, 1.0) - (2.0 if i == j else 0.0) for j in range(n)] for i in range(n)]


_LINEAR = _random_matrix(20240611, 3)


def linear3(t, y):
    """y' = A y with a fixed, seeded random 3 × 3 matrix A."""
    return [sum(row[j] * y[j] for j in range(3)) for row in _LINEAR]


def lorenz(t, y):
    x, u, z = y[0], y[1], y[2]
    return [10.0 * (u - x), x * (28.0 - z) - u, x * u - (8.0 / 3.0) * z]


def forced_oscillator(t, y):
    """A damped oscillator driven by cos t: the right-hand side depends on t."""
    return [y[1], -y[0] - 0.1 * y[1] + math.cos(t)]


def van_der_pol(t, y):
    """Stiff enough at mu = 5 that the adaptive solver rejects steps."""
    return [y[1], 5.0 * (1.0 - y[0] * y[0]) * y[1] - y[0]]


def damped_pendulum(t, y):
    return [y[1], -9.81 * math.sin(y[0]) - 0.3 * y[1]]


SYSTEMS = {
    "linear3": (linear3, [1.0, -0.5, 0.25]),
    "lorenz": (lorenz, [1.0, 1.0, 1.0]),
    "forced": (forced_oscillator, [0.5, 0.0]),
    "van_der_pol": (van_der_pol, [2.0, 0.0]),
}


def for_library(rhs, calls=None):
    """`rhs` as the library calls it: (float, Vector) -> Vector, logging each call."""

    def f(t, y):
        state = list(y)
        if calls is not None:
            calls.append((t, state))
        return tv.Vector([float(v) for v in rhs(t, state)])

    return f


def history(times, states, calls):
    return (
        bits(times),
        [bits(state) for state in states],
        [(t.hex(), bits(state)) for t, state in calls],
    )


def assert_same_history(sol, calls, run):
    """Every recorded time and state and every call of f agree bit for bit."""
    assert history(sol.t, sol.y, calls) == history(run.t, run.y, run.calls)
