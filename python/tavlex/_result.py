"""The results of solve_ivp and minimize: dictionaries with attribute access,
as SciPy's, so they print readably, pickle, and read as ``res.x`` or
``res["x"]``."""

from typing import Any

from tavlex._validation import FloatArray


class _Result(dict[str, Any]):
    """A dict whose keys are also attributes."""

    def __getattr__(self, name: str) -> Any:
        try:
            return self[name]
        except KeyError as error:
            raise AttributeError(name) from error

    __setattr__ = dict.__setitem__
    __delattr__ = dict.__delitem__

    def __dir__(self) -> list[str]:
        return list(self.keys())

    def __repr__(self) -> str:
        if not self:
            return f"{type(self).__name__}()"
        width = max(map(len, self.keys())) + 1
        return "\n".join(
            f"{key.rjust(width)}: {_indented(value, width + 2)}" for key, value in self.items()
        )


def _indented(value: Any, indent: int) -> str:
    return repr(value).replace("\n", "\n" + " " * indent)


class OdeResult(_Result):
    """What :func:`tavlex.integrate.solve_ivp` returns: SciPy's fields, read
    as attributes or keys."""

    t: FloatArray
    """Time points, shape (n_points,)."""
    y: FloatArray
    """Values of the solution at ``t``, shape (n, n_points)."""
    sol: None
    """None: dense output is not offered."""
    t_events: None
    """None: events are not offered."""
    y_events: None
    """None: events are not offered."""
    nfev: int
    """Number of evaluations of the right-hand side."""
    njev: int
    """0: no Jacobian is used."""
    nlu: int
    """0: no LU decomposition is made."""
    status: int
    """0 when the solver reached the end of the interval, -1 when its attempt
    budget ran out before."""
    message: str
    """Human-readable description of the exit."""
    success: bool
    """True when ``status`` is 0."""


class OptimizeResult(_Result):
    """What :func:`tavlex.optimize.minimize` returns: SciPy's fields, read as
    attributes or keys."""

    x: FloatArray
    """The solution."""
    fun: float
    """The objective at ``x``."""
    jac: FloatArray
    """The gradient at ``x`` (the caller's, or central differences)."""
    nit: int
    """Number of steps taken."""
    nfev: int
    """Number of evaluations of the objective."""
    njev: int
    """Number of evaluations of the caller's gradient (or of the central
    differences standing in for it)."""
    status: int
    """0 converged, 1 iteration limit reached, 2 singular Hessian (Newton)."""
    success: bool
    """True when ``status`` is 0."""
    message: str
    """Description of the exit, worded alike for every method."""
