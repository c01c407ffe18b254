"""Optimization algorithms

Minimisation of a scalar function of a `Vector`: the central-difference
gradient `numerical_grad`, `gradient_descent` and `adam` (with the caller's
gradient), `newton` (finite-difference gradient and Hessian, no gradient
argument) and `bfgs` (quasi-Newton with a backtracking line search).

Objectives ``f(x)`` are called with a new `Vector` holding a copy of the point
and must return a number; gradients ``grad(x)`` must return a `Vector`. An
exception they raise propagates unchanged. Non-convergence is a result, not
an error: the optimisers return an `OptimResult` with ``converged`` false and
a message naming the exit. Option records are copied into each call and
never validated.
"""

from collections.abc import Callable

from _Tavlex import Vector

class OptimResult:
    """The outcome of an optimiser. Instances come only from the optimisers:
    calling the class raises ``TypeError``. All attributes are read-only."""

    @property
    def x(self) -> Vector:
        """The final point. A reference into this result (no copy): it keeps
        the result alive, and assigning to its elements changes the
        result."""

    @property
    def f_val(self) -> float:
        """The objective evaluated at `x` when the optimiser exits."""

    @property
    def iterations(self) -> int:
        """The step count the optimiser reports (see each optimiser)."""

    @property
    def converged(self) -> bool:
        """True only on the optimiser's gradient-norm exit."""

    @property
    def message(self) -> str:
        """A fixed English text naming the exit, for example
        "max iterations reached"."""

class GDOptions:
    """Settings of `gradient_descent`; never validated."""

    def __init__(self) -> None:
        """Options with the defaults: lr 0.001, tol 1e-06, max_iter 1000."""
    lr: float
    """Learning rate, the step is ``lr * grad(x)`` (default 0.001)."""
    tol: float
    """Converged when ``||grad|| < tol``, strictly (default 1e-06)."""
    max_iter: int
    """Maximum number of updates, a non-negative integer below 2**64
    (default 1000)."""

class AdamOptions:
    """Settings of `adam`; never validated."""

    def __init__(self) -> None:
        """Options with the defaults: lr 0.001, beta1 0.9, beta2 0.999,
        eps 1e-08, tol 1e-06, max_iter 10000."""
    lr: float
    """Learning rate (default 0.001)."""
    beta1: float
    """Decay of the first-moment estimate (default 0.9)."""
    beta2: float
    """Decay of the second-moment estimate (default 0.999)."""
    eps: float
    """Added to the square root of the second moment (default 1e-08)."""
    tol: float
    """Converged when ``||grad|| < tol``, strictly (default 1e-06)."""
    max_iter: int
    """Maximum number of steps, a non-negative integer below 2**64
    (default 10000)."""

class NewtonOptions:
    """Settings of `newton`; never validated."""

    def __init__(self) -> None:
        """Options with the defaults: tol 1e-08, max_iter 100, h 1e-05,
        ``lambda_`` 1e-06."""
    tol: float
    """Converged when ``||grad|| < tol``, strictly (default 1e-08)."""
    max_iter: int
    """Maximum number of Newton steps, a non-negative integer below 2**64
    (default 100)."""
    h: float
    """Finite-difference step of the gradient and Hessian estimates
    (default 1e-05)."""
    lambda_: float
    """Damping added to the Hessian's diagonal in every step
    (default 1e-06); never adapted."""

class BFGSOptions:
    """Settings of `bfgs`; never validated."""

    def __init__(self) -> None:
        """Options with the defaults: tol 1e-06, max_iter 1000."""
    tol: float
    """Converged when ``||grad|| < tol``, strictly (default 1e-06)."""
    max_iter: int
    """Maximum number of steps, a non-negative integer below 2**64
    (default 1000)."""

def numerical_grad(f: Callable[[Vector], float], x: Vector, eps: float = 1e-07) -> Vector:
    """The central-difference gradient of `f` at `x`.

    Component i is ``(f(x + eps e_i) - f(x - eps e_i)) / (eps + eps)``, the
    forward point evaluated first; the same absolute step for every
    component.

    Parameters
    ----------
    f : callable Vector -> float
        The objective.
    x : Vector
        The point; not modified.
    eps : float, default 1e-07
        The step. 0 gives NaN components without an error; a negative step
        gives the same estimate as its absolute value.

    Returns
    -------
    Vector
        The estimate, of the length of `x` (empty for an empty `x`, without
        calling `f`).

    Raises
    ------
    RuntimeError
        When `f` returns something that is not a number, or is ``None`` and
        `x` is not empty.

    Notes
    -----
    Cost: exactly 2n evaluations of `f`, never at `x` itself.
    """

def gradient_descent(
    f: Callable[[Vector], float],
    grad: Callable[[Vector], Vector],
    x0: Vector,
    opts: GDOptions = ...,
) -> OptimResult:
    """Gradient descent with a fixed learning rate: ``x = x - lr * grad(x)``.

    Stops with ``converged`` true, message ``"converged : |grad| < tol"``, as
    soon as the Euclidean norm of ``grad(x)`` is below ``opts.tol``
    (strictly; a NaN norm never converges); otherwise after
    ``opts.max_iter`` updates with "max iterations reached".

    Parameters
    ----------
    f : callable Vector -> float
        The objective; evaluated only once, at the final point, for
        ``f_val``.
    grad : callable Vector -> Vector
        Its gradient.
    x0 : Vector
        The starting point.
    opts : GDOptions, optional
        By default a `GDOptions` with its defaults, built once at import.

    Returns
    -------
    OptimResult
        ``iterations`` is the number of updates made (0 when x0 already
        passes the test; ``max_iter`` in the other exit).

    Raises
    ------
    ValueError
        "vector size mismatch: <len(x)> vs <len(step)>" when `grad` returns
        a vector of another length.
    RuntimeError
        When a callable returns a value of the wrong type or is ``None``.

    Notes
    -----
    Cost: one evaluation of `grad` per update, plus one at convergence and
    one evaluation of `f` at the end.
    """

def adam(
    f: Callable[[Vector], float],
    grad: Callable[[Vector], Vector],
    x0: Vector,
    opts: AdamOptions = ...,
) -> OptimResult:
    """Adam: bias-corrected first- and second-moment estimates of the
    gradient.

    At step t (from 1): ``m = (1 - beta1) g + beta1 m``, ``v = (g (1 -
    beta2)) g + beta2 v``, and ``x -= ((m / c1) lr) / (sqrt(v / c2) + eps)``
    with ``c1 = 1 - beta1**t``, ``c2 = 1 - beta2**t``, element by element.
    Stops with "converged!" when the norm of ``grad(x)`` is below
    ``opts.tol`` (strictly), otherwise after ``opts.max_iter`` steps with
    "maximum iterations reached".

    Parameters
    ----------
    f : callable Vector -> float
        The objective; evaluated only once, at the final point.
    grad : callable Vector -> Vector
        Its gradient.
    x0 : Vector
        The starting point.
    opts : AdamOptions, optional
        By default an `AdamOptions` with its defaults, built once at import.

    Returns
    -------
    OptimResult
        In the converged exit ``iterations`` is the step number t at which
        the test passed, one more than the updates made (1 when x0 already
        passes), unlike `gradient_descent`.

    Raises
    ------
    IndexError
        "vector index <i>is out of range" when `grad` returns a vector
        shorter than x (a longer one is accepted; its extra components only
        count in the norm).
    RuntimeError
        When a callable returns a value of the wrong type or is ``None``.

    Notes
    -----
    Cost: one evaluation of `grad` per step and one of `f` at the end.
    """

def newton(f: Callable[[Vector], float], x0: Vector, opts: NewtonOptions = ...) -> OptimResult:
    """Newton's method with finite-difference gradient and Hessian.

    Each step estimates the gradient g (`numerical_grad` with step
    ``opts.h``) and the Hessian H by central differences of `f` alone, adds
    ``opts.lambda_`` to H's diagonal, and takes the full step
    ``x = x + solve(H, -g)`` (no line search). Exits:

    - ``"converged : ||grad|| < tolerance"`` (``converged`` true) when the norm
      of g is below ``opts.tol``, strictly;
    - "Hessian is singular" when the solve fails (any error in it is
      absorbed; x is the point before that step);
    - "max iterations reached" after ``opts.max_iter`` steps.

    Parameters
    ----------
    f : callable Vector -> float
        The objective; there is no gradient argument.
    x0 : Vector
        The starting point.
    opts : NewtonOptions, optional
        By default a `NewtonOptions` with its defaults, built once at
        import.

    Returns
    -------
    OptimResult
        ``iterations`` counts completed steps.

    Raises
    ------
    RuntimeError
        When `f` returns something that is not a number or is ``None``.

    Notes
    -----
    Cost: 2n^2 + 2n + 1 evaluations of `f` per step, plus one at the end,
    and one O(n^3) linear solve per step.
    """

def bfgs(
    f: Callable[[Vector], float],
    grad: Callable[[Vector], Vector],
    x0: Vector,
    opts: BFGSOptions = ...,
) -> OptimResult:
    """BFGS with a backtracking line search.

    Keeps an inverse-Hessian approximation H, starting from the identity;
    moves along ``p = H (-g)`` with a backtracking line search (initial
    step 0.1, halved up to 50 times, sufficient-decrease coefficient 1e-4,
    the slope measured with `numerical_grad` at step 1e-7), and applies the
    BFGS inverse update ``H = (I - rho s y^T) H (I - rho y s^T) + rho s s^T``
    when ``|s . y| > 1e-15``. Stops with "converged" when the norm of the
    caller's gradient is below ``opts.tol`` (strictly), otherwise after
    ``opts.max_iter`` steps with "max iterations reached".

    Parameters
    ----------
    f : callable Vector -> float
        The objective.
    grad : callable Vector -> Vector
        Its gradient (used for the direction and the update, not for the
        line search's slope).
    x0 : Vector
        The starting point.
    opts : BFGSOptions, optional
        By default a `BFGSOptions` with its defaults, built once at import.

    Returns
    -------
    OptimResult
        ``iterations`` counts completed steps (0 when x0 already passes).

    Raises
    ------
    ValueError
        "mat-vec shape argument mismatch" when the first gradient, at x0, has
        another length than x0 (unless it already passes the tolerance, or
        `max_iter` is 0); "vector size mismatch: <length> vs <n>" when a
        later gradient has another length than the n of x0.
    RuntimeError
        When a callable returns a value of the wrong type or is ``None``.

    Notes
    -----
    Cost per step: 2n + 1 + t evaluations of `f` (t trial points, 1 to 50),
    one of `grad`, and O(n^3) time and O(n^2) memory for the update.
    """
