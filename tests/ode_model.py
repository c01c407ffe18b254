"""Plain-Python models of the three ODE solvers, for bit-for-bit comparison.

Python floats are IEEE doubles and Python never fuses a multiply and an add,
so writing each solver's operations in their defined order reproduces the
library's results exactly. States are lists of floats; `f(t, y)` takes and
returns lists. Every model returns the recorded times and states and logs the
arguments of every call of `f`, so tests can compare the whole history.
"""

import math
from dataclasses import dataclass, field
from fractions import Fraction

END_TOLERANCE = 1e-12
RK4_SIXTH = 0.16666666666666666

# Dormand and Prince (1980), RK5(4)7M, as exact fractions.
A = {
    (2, 1): Fraction(1, 5),
    (3, 1): Fraction(3, 40),
    (3, 2): Fraction(9, 40),
    (4, 1): Fraction(44, 45),
    (4, 2): Fraction(-56, 15),
    (4, 3): Fraction(32, 9),
    (5, 1): Fraction(19372, 6561),
    (5, 2): Fraction(-25360, 2187),
    (5, 3): Fraction(64448, 6561),
    (5, 4): Fraction(-212, 729),
    (6, 1): Fraction(9017, 3168),
    (6, 2): Fraction(-355, 33),
    (6, 3): Fraction(46732, 5247),
    (6, 4): Fraction(49, 176),
    (6, 5): Fraction(-5103, 18656),
}
C = {2: Fraction(1, 5), 3: Fraction(3, 10), 4: Fraction(4, 5), 5: Fraction(8, 9), 6: 1, 7: 1}
B5 = {
    1: Fraction(35, 384),
    2: 0,
    3: Fraction(500, 1113),
    4: Fraction(125, 192),
    5: Fraction(-2187, 6784),
    6: Fraction(11, 84),
    7: 0,
}
B4 = {
    1: Fraction(5179, 57600),
    2: 0,
    3: Fraction(7571, 16695),
    4: Fraction(393, 640),
    5: Fraction(-92097, 339200),
    6: Fraction(187, 2100),
    7: Fraction(1, 40),
}
# Error weights: the exact difference of the two weight sets, rounded once.
E = {i: B5[i] - B4[i] for i in B5}

a = {key: float(value) for key, value in A.items()}
b = {i: float(value) for i, value in B5.items()}
e = {i: float(value) for i, value in E.items()}


@dataclass
class Run:
    t: list = field(default_factory=list)
    y: list = field(default_factory=list)
    calls: list = field(default_factory=list)  # (t, state) of every call of f
    attempts: int = 0
    rejected: int = 0

    def record(self, t, y):
        self.t.append(t)
        self.y.append(list(y))

    def call(self, f, t, y):
        self.calls.append((t, list(y)))
        return list(f(t, list(y)))


def scaled(c, k):
    """The product k * c: element i is c × k[i]."""
    return [c * x for x in k]


def plus(u, v):
    assert len(u) == len(v)
    return [x + y for x, y in zip(u, v, strict=True)]


def fixed_step_solver(step):
    """The frame euler and rk4 share; `step(run, f, t, y, h)` gives the new state."""

    def solve(f, t0, t_end, y0, dt):
        if dt <= 0.0:
            raise ValueError("dt must be positive")
        run = Run()
        t, y = t0, list(y0)
        run.record(t, y)
        stop = t_end - END_TOLERANCE
        while t < stop:
            h = (t_end - t) if (t_end - t) < dt else dt
            y = step(run, f, t, y, h)
            t = t + h
            run.record(t, y)
        return run

    return solve


def euler_step(run, f, t, y, h):
    return plus(y, scaled(h, run.call(f, t, y)))


def rk4_step(run, f, t, y, h):
    k1 = scaled(h, run.call(f, t, y))
    k2 = scaled(h, run.call(f, h * 0.5 + t, plus(y, scaled(0.5, k1))))
    k3 = scaled(h, run.call(f, h * 0.5 + t, plus(y, scaled(0.5, k2))))
    # The fourth stage's time is the value that becomes the new time.
    k4 = scaled(h, run.call(f, t + h, plus(y, k3)))
    combination = plus(plus(plus(k1, scaled(2.0, k2)), scaled(2.0, k3)), k4)
    return plus(y, scaled(RK4_SIXTH, combination))


euler = fixed_step_solver(euler_step)
rk4 = fixed_step_solver(rk4_step)


def ieee_div(x, y):
    """x / y with IEEE results (inf or nan) where Python would raise."""
    if y != 0.0:
        return x / y
    if x == 0.0 or math.isnan(x):
        return math.nan
    return math.copysign(math.inf, x) * math.copysign(1.0, y)


def stops_short(times, t_end):
    """Whether a record ends short of t_end, its last time below the solvers'
    end bound t_end - 1e-12 (only rk45 can end so, when its attempts run out)."""
    return times[-1] < t_end - END_TOLERANCE


@dataclass
class Options:
    rtol: float = 1e-6
    atol: float = 1e-8
    dt_init: float = 0.001
    dt_min: float = 1e-12
    dt_max: float = 1.0
    max_steps: int = 1000000


def rk45(f, t0, t_end, y0, opts=None):
    opts = opts or Options()
    run = Run()
    t, y = t0, list(y0)
    run.record(t, y)
    if opts.max_steps == 0:
        return run
    h = opts.dt_init
    stop = t_end - END_TOLERANCE
    while t < stop:
        hu = (t_end - t) if (t_end - t) < h else h
        t6 = hu + t
        if t6 == t and hu != 0.0:
            raise RuntimeError(
                f"step does not advance the time: t + h == t at t = {t:.17g}, h = {hu:.17g}"
            )

        k = {}

        def stage(i, y=y, k=k):
            arg = y
            for j in range(1, i):
                arg = plus(arg, scaled(a[i, j], k[j]))
            return arg

        k[1] = scaled(hu, run.call(f, t, y))
        k[2] = scaled(hu, run.call(f, hu / 5 + t, stage(2)))
        k[3] = scaled(hu, run.call(f, (hu * 3) / 10 + t, stage(3)))
        k[4] = scaled(hu, run.call(f, (hu * 4) / 5 + t, stage(4)))
        k[5] = scaled(hu, run.call(f, (hu * 8) / 9 + t, stage(5)))
        k[6] = scaled(hu, run.call(f, t6, stage(6)))
        y5 = y
        for i in (1, 3, 4, 5, 6):
            y5 = plus(y5, scaled(b[i], k[i]))
        k[7] = scaled(hu, run.call(f, t6, y5))
        err = scaled(e[1], k[1])
        for i in (3, 4, 5, 6, 7):
            err = plus(err, scaled(e[i], k[i]))

        total = 0.0
        for err_i, y5_i, y_i in zip(err, y5, y, strict=True):
            q = ieee_div(err_i, max(abs(y5_i), abs(y_i)) * opts.rtol + opts.atol)
            total = total + q * q
        norm = math.sqrt(total / len(err)) if err else math.nan

        if norm <= 1.0:
            t, y = t6, y5
            run.record(t, y)
        else:
            run.rejected += 1

        factor = 10.0 if norm == 0.0 else norm**-0.2 * 0.9
        if factor > 10.0:
            factor = 10.0
        if not factor > 0.1:
            factor = 0.1
        h = factor * hu
        if opts.dt_min > h:
            h = opts.dt_min
        if h > opts.dt_max:
            h = opts.dt_max
        run.attempts += 1
        if run.attempts == opts.max_steps:
            break
    return run
