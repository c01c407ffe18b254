"""Initial-value problems with SciPy's ``solve_ivp`` call over the exact core.

``solve_ivp`` runs the library's own integrators (adaptive Dormand-Prince
"RK45", fixed-step "RK4" and "Euler"); the states it records are those of
``_Tavlex.ode.rk45``, ``rk4`` and ``euler`` bit for bit.
"""

import math
from collections.abc import Callable
from typing import Any

import numpy as np
import numpy.typing as npt

from tavlex import _native
from tavlex._result import OdeResult
from tavlex._validation import (
    FloatArray,
    as_count,
    as_float,
    as_float_array,
    method_name,
    unused_options,
    warn_caller,
)

__all__ = ["OdeResult", "solve_ivp"]


def __dir__() -> list[str]:
    return list(__all__)


METHODS = ("RK45", "RK4", "Euler")

# The options each method uses; any other is named in a warning, as SciPy
# names the arguments a solver ignores.
_OPTIONS = {
    "RK45": ("first_step", "max_step", "min_step", "max_steps", "rtol", "atol"),
    "RK4": ("first_step", "max_step"),
    "Euler": ("first_step", "max_step"),
}

# The core's defaults where SciPy has none of its own to offer.
_DEFAULT_FIRST_STEP = 0.001
_DEFAULT_MIN_STEP = 1e-12
_DEFAULT_MAX_STEPS = 1_000_000

_MESSAGES = {
    0: "The solver successfully reached the end of the integration interval.",
    -1: "The solver used up its max_steps attempts before the end of the interval.",
}


def solve_ivp(
    fun: Callable[..., npt.ArrayLike],
    t_span: tuple[float, float],
    y0: npt.ArrayLike,
    method: str = "RK45",
    t_eval: npt.ArrayLike | None = None,
    dense_output: bool = False,
    events: None = None,
    vectorized: bool = False,
    args: tuple[Any, ...] | None = None,
    **options: Any,
) -> OdeResult:
    """Solve the initial-value problem ``y' = fun(t, y)``, ``y(t0) = y0``.

    Parameters
    ----------
    fun : callable
        ``fun(t, y, *args)``: ``t`` a float, ``y`` a new float64 ndarray of
        shape (n,) on every call (it may be kept); returns any array-like of
        n real numbers.
    t_span : (t0, t_end)
        Interval of integration; only forward integration (t0 <= t_end).
    y0 : array_like, shape (n,)
        Initial state.
    method : {"RK45", "RK4", "Euler"}
        "RK45": adaptive Dormand-Prince 5(4); "RK4": classic fourth-order
        Runge-Kutta and "Euler": explicit Euler, both with a fixed step.
    t_eval : array_like, optional
        Sorted times within ``t_span`` at which to report the solution;
        by default the solver's own steps are reported. The values are
        interpolated by the piecewise cubic Hermite polynomial through the
        recorded points, with the slopes ``fun(t_i, y_i)`` evaluated at the
        recorded points that bracket a requested time (counted in ``nfev``).
        The cubic is third order: with the long steps of a tight tolerance
        its error exceeds that of the steps themselves (and of SciPy's
        fourth-order dense output); limit ``max_step`` where values between
        steps must be as accurate as the steps.
    dense_output : False
        Dense output is not offered; True raises ``ValueError``.
    events : None
        Events are not offered; anything but None raises ``ValueError``.
    vectorized : bool, optional
        Accepted for SciPy's signature: ``fun`` is always called with one
        state, which a vectorized ``fun`` handles too.
    args : tuple, optional
        Extra arguments passed to ``fun``.
    **options
        first_step : float, optional
            RK45: length of the first attempted step (default 0.001).
            RK4, Euler: the fixed step, see below.
        max_step : float, optional
            RK45: upper limit of every step after the first (default no
            limit). RK4, Euler: the fixed step is
            ``min(first_step, max_step)`` of those given; one is required.
        rtol, atol : float, optional
            RK45: relative and absolute tolerance (defaults 1e-3 and 1e-6).
            An attempt is accepted when the root mean square of
            ``err_i / (max(|y_i|, |y_new_i|) * rtol + atol)`` is at most 1.
        min_step : float, optional
            RK45: lower limit of every step after the first (default 1e-12).
        max_steps : int, optional
            RK45: attempts allowed, accepted and rejected together (default
            1000000); when they run out the result ends early, ``status``
            -1.

        An option the method does not use (``rtol`` for "RK4", ``jac``,
        a misspelt name) changes nothing and is named in a ``UserWarning``,
        as SciPy does.

    Returns
    -------
    OdeResult
        ``t`` (shape (n_points,)), ``y`` (shape (n, n_points)), ``nfev``,
        ``status`` (0: reached ``t_end``; -1: the attempt budget ran out),
        ``message``, ``success``; ``sol``, ``t_events`` and ``y_events`` are
        None and ``njev``, ``nlu`` 0, as SciPy reports them without dense
        output, events or a Jacobian.

    Raises
    ------
    ValueError
        For an unsupported method, ``events`` or ``dense_output``, a
        backward ``t_span``, a ``t_eval`` outside ``t_span`` or unsorted, or
        a right-hand side whose result has the wrong shape.
    TypeError
        For complex input, or a right-hand side that does not return real
        numbers.

    Warns
    -----
    UserWarning
        "The following arguments have no effect for a chosen solver: ..."
        naming the options the method does not use.

    Notes
    -----
    The solver stops when t reaches ``t_end`` to within 1e-12. Step lengths
    grow by at most 10 and shrink by at most 10 per attempt; every attempt
    costs seven evaluations of ``fun`` (the last stage is not reused).

    Examples
    --------
    >>> from tavlex.integrate import solve_ivp
    >>> sol = solve_ivp(lambda t, y: -y, (0.0, 1.0), [1.0], rtol=1e-8, atol=1e-10)
    >>> sol.status, round(float(sol.y[0, -1]), 8)
    (0, 0.36787944)
    """
    method = method_name(method, METHODS)
    _reject_unsupported(dense_output=dense_output, events=events)
    _warn_unused(options, _OPTIONS[method])
    t0, t_end = _interval(t_span)
    y0 = as_float_array(y0, "y0", (1,))
    extra = () if args is None else tuple(args)
    if method == "RK45":
        run = _native.rk45(fun, t0, t_end, y0, args=extra, **_rk45_settings(options))
    else:
        native = _native.rk4 if method == "RK4" else _native.euler
        run = native(fun, t0, t_end, y0, args=extra, step=_fixed_step(method, options))
    status = 0 if run.reached_end else -1
    t, y, nfev = run.t, run.states.T, run.nfev
    if t_eval is not None:
        # Cut short, the solution reaches only the last recorded time.
        times = _times(t_eval, t0, t_end)
        t, y, slope_calls = _interpolate(fun, extra, t, y, times[times <= t[-1]])
        nfev += slope_calls
    return OdeResult(
        t=t,
        y=y,
        sol=None,
        t_events=None,
        y_events=None,
        nfev=nfev,
        njev=0,
        nlu=0,
        status=status,
        message=_MESSAGES[status],
        success=status == 0,
    )


def _reject_unsupported(**arguments: Any) -> None:
    """Arguments that would change the result if honoured raise unless they
    hold SciPy's defaults (None, False)."""
    for name, value in arguments.items():
        if value is not None and value is not False:
            raise ValueError(f"solve_ivp does not support {name}")


def _warn_unused(options: dict[str, Any], used: tuple[str, ...]) -> None:
    unused = unused_options(options, used)
    if unused:
        names = ", ".join(f"`{name}`" for name in unused)
        warn_caller(
            f"The following arguments have no effect for a chosen solver: {names}.", UserWarning
        )


def _interval(t_span: Any) -> tuple[float, float]:
    try:
        first, last = t_span
    except TypeError, ValueError:
        raise ValueError("t_span must be a pair (t0, t_end)") from None
    t0, t_end = as_float(first, "t_span[0]"), as_float(last, "t_span[1]")
    if not t0 <= t_end:
        raise ValueError(f"t_span must not decrease, got ({t0}, {t_end}): only forward integration")
    return t0, t_end


def _rk45_settings(options: dict[str, Any]) -> dict[str, Any]:
    def number(name: str, default: float) -> float:
        value = options.get(name)
        return default if value is None else as_float(value, name)

    max_steps = options.get("max_steps")
    return {
        "rtol": number("rtol", 1e-3),
        "atol": number("atol", 1e-6),
        "first_step": number("first_step", _DEFAULT_FIRST_STEP),
        "min_step": number("min_step", _DEFAULT_MIN_STEP),
        "max_step": number("max_step", math.inf),
        "max_steps": _DEFAULT_MAX_STEPS if max_steps is None else as_count(max_steps, "max_steps"),
    }


def _fixed_step(method: str, options: dict[str, Any]) -> float:
    given = [
        as_float(options[name], name)
        for name in ("first_step", "max_step")
        if options.get(name) is not None
    ]
    steps = [step for step in given if step != math.inf]
    if not steps:
        raise ValueError(f"method {method!r} takes a fixed step: give first_step or max_step")
    step = min(steps)
    if not step > 0.0:
        raise ValueError(f"the fixed step must be positive, got {step}")
    return step


def _times(t_eval: Any, t0: float, t_end: float) -> FloatArray:
    times = as_float_array(t_eval, "t_eval", (1,))
    if times.size and (times[0] < t0 or times[-1] > t_end):
        raise ValueError("Values in t_eval are not within t_span.")
    if np.any(np.diff(times) < 0):
        raise ValueError("Values in t_eval are not properly sorted.")
    return times


def _interpolate(
    fun: Callable[..., npt.ArrayLike],
    extra: tuple[Any, ...],
    t: FloatArray,
    y: FloatArray,
    times: FloatArray,
) -> tuple[FloatArray, FloatArray, int]:
    """The cubic Hermite interpolant at ``times``, with its slope calls."""
    right = np.clip(np.searchsorted(t, times, side="left"), 1, max(len(t) - 1, 1))
    if len(t) == 1:
        return times, np.repeat(y, len(times), axis=1), 0
    left = right - 1
    needed = np.unique(np.concatenate([left, right]))
    slopes = np.empty_like(y)
    for i in needed:
        slopes[:, i] = as_float_array(fun(t[i], y[:, i].copy(), *extra), "fun(t, y)", (1,))
    h = t[right] - t[left]
    s = np.divide(times - t[left], h, out=np.zeros_like(times), where=h > 0)
    h00 = (1 + 2 * s) * (1 - s) ** 2
    h10 = s * (1 - s) ** 2
    h01 = s**2 * (3 - 2 * s)
    h11 = s**2 * (s - 1)
    values = (
        h00 * y[:, left]
        + h10 * h * slopes[:, left]
        + h01 * y[:, right]
        + h11 * h * slopes[:, right]
    )
    return times, values, len(needed)
