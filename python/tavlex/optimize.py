"""Minimisation with SciPy's ``minimize`` call over the exact core.

``minimize`` runs the library's own optimisers ("BFGS", "Newton", "GD" for
gradient descent and "Adam"); the points they visit are those of
``_Tavlex.optim.bfgs``, ``newton``, ``gradient_descent`` and ``adam`` bit for
bit, given the same options.
"""

from collections.abc import Callable, Mapping
from typing import Any

import numpy.typing as npt

from tavlex import _native
from tavlex._result import OptimizeResult
from tavlex._validation import (
    FloatArray,
    as_count,
    as_float,
    as_float_array,
    method_name,
    unused_options,
    warn_caller,
)

__all__ = ["OptimizeResult", "OptimizeWarning", "minimize"]


def __dir__() -> list[str]:
    return list(__all__)


class OptimizeWarning(UserWarning):
    """Warning of :func:`minimize` about its arguments, as SciPy's
    ``scipy.optimize.OptimizeWarning``: options the method does not use."""


# Per method (in the order the error for an unknown one lists them): the
# options it accepts and their defaults (the core's). SciPy's names where
# SciPy has one (maxiter; gtol for the gradient-norm tolerance; eps for the
# step of the numerical gradient), the core's otherwise.
_DEFAULTS: dict[str, dict[str, float]] = {
    "BFGS": {"maxiter": 1000, "gtol": 1e-6, "eps": 1e-7},
    "Newton": {"maxiter": 100, "gtol": 1e-8, "h": 1e-5, "lambda_": 1e-6},
    "GD": {"maxiter": 1000, "gtol": 1e-6, "lr": 0.001, "eps": 1e-7},
    "Adam": {
        "maxiter": 10000,
        "gtol": 1e-6,
        "lr": 0.001,
        "beta1": 0.9,
        "beta2": 0.999,
        "eps": 1e-8,
    },
}
# Every method takes SciPy's disp.
_COMMON_OPTIONS = ("disp",)

# Adam's eps is its own (added to the denominator); its numerical gradient,
# when jac is None, takes this step, as BFGS's and GD's do by default.
_GRADIENT_STEP = 1e-7

# The native side reports SciPy's status codes (2 is ours: Newton only).
_MESSAGES = {
    0: "Optimization terminated successfully.",
    1: "Maximum number of iterations has been exceeded.",
    2: "The damped Hessian is singular; no Newton step could be taken.",
}


def minimize(
    fun: Callable[..., float],
    x0: npt.ArrayLike,
    args: tuple[Any, ...] = (),
    method: str = "BFGS",
    jac: Callable[..., npt.ArrayLike] | None = None,
    tol: float | None = None,
    options: Mapping[str, Any] | None = None,
) -> OptimizeResult:
    """Minimise a scalar function of one or more variables.

    Parameters
    ----------
    fun : callable
        ``fun(x, *args) -> float``, ``x`` a new float64 ndarray of shape (n,)
        on every call.
    x0 : array_like, shape (n,)
        Starting point.
    args : tuple, optional
        Extra arguments passed to ``fun`` and ``jac``.
    method : {"BFGS", "Newton", "GD", "Adam"}, case-insensitive
        "BFGS": quasi-Newton with a backtracking line search; "Newton":
        damped Newton steps with the gradient and Hessian estimated by
        central differences of ``fun`` (no ``jac``); "GD": gradient descent
        with a fixed learning rate; "Adam": Adam.
    jac : callable, optional
        ``jac(x, *args)`` returning the gradient as any array-like of n real
        numbers. None: central differences of ``fun`` with step ``eps``
        (2n evaluations of ``fun`` per gradient).
    tol : float, optional
        Sets ``gtol`` unless ``options`` gives it.
    options : dict, optional
        maxiter : int
            Iteration limit (defaults: BFGS and GD 1000, Adam 10000, Newton
            100).
        gtol : float
            Stop when the Euclidean norm of the gradient is below it
            (default 1e-6; Newton 1e-8).
        eps : float
            BFGS, GD: step of the central differences when ``jac`` is None
            (default 1e-7). Adam: the constant added to the denominator of
            its step (default 1e-8).
        lr : float
            GD, Adam: learning rate (default 0.001).
        beta1, beta2 : float
            Adam: moment decay rates (defaults 0.9 and 0.999).
        ``h``, ``lambda_`` : float
            Newton: step of the central differences (default 1e-5) and the
            damping added to the Hessian's diagonal (default 1e-6).
        disp : bool
            Print the exit message.

        An option the method does not use (``lr`` for BFGS, SciPy's
        ``xrtol``, a misspelt name) changes nothing and is named in an
        :class:`OptimizeWarning`, as SciPy does.

    Returns
    -------
    OptimizeResult
        ``x``, ``fun`` (the objective at ``x``), ``jac`` (the gradient at
        ``x``), ``nit`` (steps taken), ``nfev``, ``njev``, ``status`` (0
        converged, 1 iteration limit, 2 singular Hessian), ``success`` and
        ``message``, worded alike for all methods.

    Raises
    ------
    ValueError
        For an unsupported method, an option value of the wrong kind, or a
        gradient of the wrong shape.
    TypeError
        For complex input, or ``fun`` or ``jac`` returning something that is
        not real numbers.

    Warns
    -----
    OptimizeWarning
        "Unknown solver options: ..." naming the options the method does not
        use.
    RuntimeWarning
        When "Newton" is given a ``jac``, which it does not use.

    Notes
    -----
    BFGS measures the slope of its line search with central differences of
    ``fun`` (2n evaluations per step) whatever ``jac`` is, starts every line
    search at the step 0.1 and halves it at most 50 times. The reported
    ``jac`` is the last gradient evaluated when that was at ``x``, otherwise
    one more evaluation (counted in ``njev``; for Newton 2n evaluations of
    ``fun``, counted in ``nfev``).

    Examples
    --------
    >>> from tavlex.optimize import minimize
    >>> res = minimize(lambda x: (x[0] - 1.0) ** 2 + (x[1] + 2.0) ** 2, [0, 0])
    >>> res.success, res.x.round(5)
    (True, array([ 1., -2.]))
    """
    method = method_name(method, _DEFAULTS)
    settings = _settings(method, tol, options)
    disp = bool(settings.pop("disp", False))
    x0 = as_float_array(x0, "x0", (1,))
    # As in SciPy, a single extra argument need not be wrapped in a tuple.
    extra = args if isinstance(args, tuple) else (args,)
    if jac is not None and not callable(jac):
        raise ValueError("jac must be a callable or None (central differences)")
    run = _run(method, fun, jac, x0, extra, settings)
    if disp:
        print(_MESSAGES[run.status])
    return OptimizeResult(
        x=run.x,
        fun=run.fun,
        jac=run.jac,
        nit=run.nit,
        nfev=run.nfev,
        njev=run.njev,
        status=run.status,
        success=run.status == 0,
        message=_MESSAGES[run.status],
    )


def _settings(method: str, tol: float | None, options: Mapping[str, Any] | None) -> dict[str, Any]:
    given = dict(options or {})
    defaults = _DEFAULTS[method]
    unused = unused_options(given, (*defaults, *_COMMON_OPTIONS))
    if unused:
        warn_caller(f"Unknown solver options: {', '.join(unused)}", OptimizeWarning)
        for name in unused:
            del given[name]
    if tol is not None:
        given.setdefault("gtol", tol)
    settings: dict[str, Any] = {**defaults, **given}
    for name, value in settings.items():
        if name == "maxiter":
            settings[name] = as_count(value, name)
        elif name != "disp":
            settings[name] = as_float(value, name)
    return settings


def _run(
    method: str,
    fun: Callable[..., float],
    jac: Callable[..., npt.ArrayLike] | None,
    x0: FloatArray,
    extra: tuple[Any, ...],
    settings: dict[str, Any],
) -> _native.MinimizeRun:
    if method == "BFGS":
        return _native.bfgs(fun, jac, x0, args=extra, **settings)
    if method == "GD":
        return _native.gradient_descent(fun, jac, x0, args=extra, **settings)
    if method == "Adam":
        return _native.adam(fun, jac, x0, args=extra, gradient_step=_GRADIENT_STEP, **settings)
    if jac is not None:
        warn_caller("Method Newton does not use gradient information (jac).", RuntimeWarning)
    return _native.newton(fun, x0, args=extra, **settings)
