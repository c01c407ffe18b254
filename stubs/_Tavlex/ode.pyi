"""ODE solvers

Integrators for initial-value problems y' = f(t, y) with a `Vector` state:
explicit Euler (`euler`), classic fourth-order Runge-Kutta (`rk4`) and the
adaptive Dormand-Prince 5(4) pair (`rk45`). Each returns an `ODESolution`
holding every recorded time and state.

The right-hand side ``f(t, y)`` is called with a float time and a new
`Vector` holding a copy of the state (changing it has no effect) and must
return a `Vector` of the state's length. An exception it raises propagates
unchanged and no partial solution is returned.

Times accumulate by addition, step by step, and the interval ends when the
working time is no longer below ``t_end - 1e-12``; there is no backward
integration (``t0 >= t_end`` records only the initial point and never calls
`f`). The 1e-12 is absolute: it spares a tiny last step left by accumulated
rounding only for ``|t_end|`` below about 4096; from about 16384 on,
``t_end - 1e-12`` rounds to ``t_end`` itself.
"""

from collections.abc import Callable

import numpy
from numpy.typing import NDArray

from _Tavlex import Vector

class ODESolution:
    """The recorded points of an integration: the initial point, then one
    point per accepted step.

    Instances come only from the solvers: calling the class raises
    ``TypeError``. ``t`` and ``y`` are read-only.
    """

    @property
    def t(self) -> list[float]:
        """The recorded times, ``t[0]`` the start time; a new list on every
        access."""

    @property
    def y(self) -> list[Vector]:
        """The recorded states, ``y[i]`` at time ``t[i]``.

        A new list on every access, but each element refers to the state
        stored in the solution (no copy): assigning to its elements changes
        the solution, and later reads of ``y``, `y_array` and
        `extract_component` see the change.
        """

    def t_array(self) -> NDArray[numpy.float64]:
        """The times as a new one-dimensional ``float64`` array of shape
        ``(points,)``, owning its data."""

    def y_array(self) -> NDArray[numpy.float64]:
        """The states as a new ``float64`` array of shape
        ``(points, components)``, row-major, owning its data.

        Row i is the state at ``t[i]``; column j is the history of
        component j. A solution without states gives shape ``(0,)``.

        Raises
        ------
        IndexError
            "vector index <j>is out of range" when a state, changed through
            `y`, is shorter than the first one.
        """

class RK45Options:
    """Settings of `rk45`; none is checked (zero or negative values are used
    as given). The solver works on its own copy."""

    def __init__(self) -> None:
        """Options with the defaults: rtol 1e-06, atol 1e-08, dt_init 0.001,
        dt_min 1e-12, dt_max 1.0, max_steps 1000000."""
    rtol: float
    """Relative tolerance of the error norm (default 1e-06)."""
    atol: float
    """Absolute tolerance of the error norm (default 1e-08)."""
    dt_init: float
    """Length of the first attempted step (default 0.001); it is not brought
    into [dt_min, dt_max]."""
    dt_min: float
    """Lower limit of every step length proposed after an attempt
    (default 1e-12)."""
    dt_max: float
    """Upper limit of every step length proposed after an attempt
    (default 1.0); applied last, so it wins over `dt_min`."""
    max_steps: int
    """Number of attempts allowed, accepted and rejected together
    (default 1000000); a non-negative integer below 2**64 (a negative value
    or a float raises ``TypeError``)."""

def euler(
    f: Callable[[float, Vector], Vector], t0: float, t_end: float, y0: Vector, dt: float
) -> ODESolution:
    """Euler method

    Explicit Euler with a fixed step: ``y_next = y + h * f(t, y)``. Every
    step has length `dt` except a last one that would pass `t_end`, which is
    shortened to end there.

    Parameters
    ----------
    f : callable (float, Vector) -> Vector
        The right-hand side.
    t0, t_end : float
        The interval.
    y0 : Vector
        The initial state (a `Vector`; lists and arrays are not converted).
    dt : float
        The step length, positive.

    Returns
    -------
    ODESolution
        The initial point and one point per step.

    Raises
    ------
    ValueError
        "dt must be positive" when ``dt <= 0`` (checked before anything
        else; NaN passes). "vector size mismatch: <state length> vs
        <returned length>" when `f` returns a vector of another length.
    RuntimeError
        When `f` returns something that is not a `Vector`, or is ``None``
        and a step is taken.

    Notes
    -----
    Cost: one evaluation of `f` per step, about (t_end - t0) / dt steps.
    Times are accumulated by addition (t + h), so with dt = 0.1 on [0, 1]
    the last time is one unit in the last place below 1.
    """

def rk4(
    f: Callable[[float, Vector], Vector], t0: float, t_end: float, y0: Vector, dt: float
) -> ODESolution:
    """Classic 4th-order Runge-Kutta

    Fixed step, four evaluations: k1 = h f(t, y), k2 = h f(t + h/2,
    y + k1/2), k3 = h f(t + h/2, y + k2/2), k4 = h f(t + h, y + k3), and
    ``y_next = y + (((k1 + 2 k2) + 2 k3) + k4) * 0.16666666666666666`` (the
    weight applied as a multiplication by the double nearest 1/6). Steps as
    in `euler`.

    Parameters
    ----------
    f : callable (float, Vector) -> Vector
        The right-hand side.
    t0, t_end : float
        The interval.
    y0 : Vector
        The initial state.
    dt : float
        The step length, positive.

    Returns
    -------
    ODESolution
        The initial point and one point per step.

    Raises
    ------
    ValueError
        "dt must be positive" when ``dt <= 0``; "vector size mismatch:
        <state length> vs <returned length>" when `f` returns a vector of
        another length.
    RuntimeError
        When `f` returns something that is not a `Vector`, or is ``None``
        and a step is taken.

    Notes
    -----
    Cost: four evaluations of `f` per step.
    """

def rk45(
    f: Callable[[float, Vector], Vector],
    t0: float,
    t_end: float,
    y0: Vector,
    opts: RK45Options = ...,
) -> ODESolution:
    """Dormand-Prince RK45 (adaptive step)

    The embedded Dormand-Prince 5(4) pair; the fifth-order solution is
    propagated. An attempt is accepted when the RMS of ``err_i / (max(|y5_i|,
    |y_i|) * rtol + atol)`` is at most 1.0; only accepted steps are
    recorded. After every attempt the next length is
    ``clip(0.9 * norm**-0.2, 0.1, 10) * h`` (factor 10 for a zero norm,
    0.1 for a NaN one), then limited to [dt_min, dt_max] (dt_max applied
    last).

    Parameters
    ----------
    f : callable (float, Vector) -> Vector
        The right-hand side.
    t0, t_end : float
        The interval.
    y0 : Vector
        The initial state.
    opts : RK45Options, optional
        Tolerances, step limits and the attempt budget; by default an
        `RK45Options` with its defaults, built once at import.

    Returns
    -------
    ODESolution
        The initial point and every accepted step. When the attempt budget
        ``opts.max_steps`` runs out, the solution ends before `t_end`
        without any error (and with a warning, below).

    Raises
    ------
    ValueError
        "vector size mismatch: <state length> vs <returned length>" when
        `f` returns a vector of another length.
    RuntimeError
        When `f` returns something that is not a `Vector`, or is ``None``
        and an attempt is made.

    Warns
    -----
    RuntimeWarning
        "rk45 stopped at t = <t> before t_end = <t_end>: the attempt budget
        max_steps = <max_steps> ran out" when the attempts run out before
        the working time reaches ``t_end - 1e-12``; the solution returned is
        the same as without the warning. Under an "error" warnings filter it
        is raised instead. A run that reaches `t_end` warns nothing.

    Notes
    -----
    Cost: seven evaluations of `f` per attempt, rejected attempts included
    (the last stage is not reused as the next first stage).
    """

def extract_component(sol: ODESolution, index: int, /) -> list[float]:
    """The history of one state component: ``[y[index] for y in sol.y]``.

    Parameters
    ----------
    sol : ODESolution
        A solution.
    index : int
        The component, non-negative.

    Returns
    -------
    list of float
        One value per recorded point, aligned with ``sol.t``.

    Raises
    ------
    IndexError
        "component index out of range" when `index` is not below the
        length of the states.
    """
