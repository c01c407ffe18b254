"""Gradient descent, Adam, Newton and BFGS on Rosenbrock's function from the
classic start (-1.2, 1).

Writes optimisers.png: each method's iterates over the contours of f, and f at
each iterate against the iteration number.

The optimisers return only their final point, so the paths are recovered
without changing them:
- gradient descent, Adam and BFGS call the gradient once at every iterate (and
  nowhere else), so a gradient callable that records its argument lists the
  iterates exactly; the final point of a run that stops on its iteration limit
  is the result's x;
- Newton's method takes no gradient and evaluates f at many perturbed points,
  so its path comes from re-running it with max_iter = 0, 1, 2, ... (a run is
  deterministic, so run k stops exactly at iterate k; Newton needs only a
  handful of steps here, so this costs little).
f at each iterate is evaluated afterwards by this script; it is not a value the
optimisers report.
"""

from collections.abc import Callable
from typing import Any

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.figure import Figure
from numpy.typing import NDArray

import _Tavlex as tv
from plotting import output_dir, save
from problems import rosenbrock, rosenbrock_grad

X0 = (-1.2, 1.0)
GD_LR, GD_MAX_ITER = 1e-3, 20000
ADAM_LR = 1e-2

type Gradient = Callable[[tv.Vector], tv.Vector]
# The shared signature of gradient_descent, adam and bfgs, each with its options class.
type FirstOrder[Opts] = Callable[
    [Callable[[tv.Vector], float], Gradient, tv.Vector, Opts], tv.optim.OptimResult
]
# A run's result and its iterates, one row per point from the start on.
type Run = tuple[tv.optim.OptimResult, NDArray[np.float64]]


def recording_gradient() -> tuple[Gradient, list[NDArray[np.float64]]]:
    """Rosenbrock's gradient, plus the list of points it was called at."""
    points: list[NDArray[np.float64]] = []

    def grad(v: tv.Vector) -> tv.Vector:
        points.append(v.numpy())
        return rosenbrock_grad(v)

    return grad, points


def path_from_gradient_calls[Opts](optimiser: FirstOrder[Opts], opts: Opts) -> Run:
    grad, points = recording_gradient()
    result = optimiser(rosenbrock, grad, tv.Vector(X0), opts)
    final = result.x.numpy()
    if not np.array_equal(points[-1], final):
        points.append(final)  # the iteration limit stopped it after an update
    return result, np.array(points)


def newton_path() -> Run:
    opts = tv.optim.NewtonOptions()
    result = tv.optim.newton(rosenbrock, tv.Vector(X0), opts)
    points: list[NDArray[np.float64]] = []
    for k in range(result.iterations + 1):
        opts.max_iter = k
        points.append(tv.optim.newton(rosenbrock, tv.Vector(X0), opts).x.numpy())
    assert np.array_equal(points[-1], result.x.numpy()), "re-runs must end where the run did"
    return result, np.array(points)


def run_all() -> dict[str, Run]:
    gd = tv.optim.GDOptions()
    gd.lr, gd.max_iter = GD_LR, GD_MAX_ITER
    adam = tv.optim.AdamOptions()
    adam.lr = ADAM_LR
    return {
        f"gradient descent (lr {GD_LR:g})": path_from_gradient_calls(tv.optim.gradient_descent, gd),
        f"Adam (lr {ADAM_LR:g})": path_from_gradient_calls(tv.optim.adam, adam),
        "Newton (numerical derivatives)": newton_path(),
        "BFGS": path_from_gradient_calls(tv.optim.bfgs, tv.optim.BFGSOptions()),
    }


def plot(runs: dict[str, Run]) -> Figure:
    fig, (plane, history) = plt.subplots(1, 2, figsize=(13, 5.5), layout="constrained")
    # Newton's second iterate lies far below the valley, hence the tall window.
    grid_x, grid_y = np.meshgrid(np.linspace(-2.0, 2.0, 400), np.linspace(-3.5, 3.0, 400))
    surface = 100.0 * (grid_y - grid_x**2) ** 2 + (1.0 - grid_x) ** 2
    levels = np.logspace(-1, 3.5, 12)
    contours = plane.contour(grid_x, grid_y, surface, levels=levels, colors="0.75", linewidths=0.7)
    plane.clabel(contours, contours.levels[::3], fmt="f = %.3g", fontsize="small", colors="0.35")

    # Gradient descent and Adam share the valley floor: the wider line underneath
    # keeps both visible.
    widths = [3.0, 1.2, 1.2, 1.2]
    for (label, (result, path)), color, width in zip(
        runs.items(), ["C0", "C1", "C2", "C3"], widths, strict=True
    ):
        f_values = [rosenbrock(p) for p in path]
        many = len(path) > 50  # long paths as lines, short ones with every iterate marked
        # Any: matplotlib takes line properties as untyped keyword arguments.
        style: dict[str, Any] = dict(color=color, lw=width, marker=None if many else "o", ms=3.5)
        plane.plot(path[:, 0], path[:, 1], **style)
        history.plot(
            np.arange(len(path)),
            f_values,
            **style,
            # Steps made; Adam's own `iterations` counts one more (its step
            # number t when it stopped).
            label=f"{label}: {len(path) - 1} steps, {result.message!r}",
        )
    plane.plot(*X0, "ks", ms=7, label="start (−1.2, 1)")
    plane.plot(1.0, 1.0, "k*", ms=12, label="minimum (1, 1)")
    plane.set(
        xlabel="x₀",
        ylabel="x₁",
        title="Iterates on the contours of f(x) = 100 (x₁ − x₀²)² + (1 − x₀)²",
    )
    plane.legend(loc="upper left", fontsize="small")

    history.set_xscale("symlog", linthresh=1.0, linscale=0.5)
    history.set(
        yscale="log",
        xlabel="step k (log scale beyond k = 1; k = 0 is the start)",
        ylabel="f(x_k) (log scale)",
        title="f at each iterate",
    )
    fig.legend(handles=history.lines, loc="outside lower center", ncols=2, fontsize="small")
    fig.suptitle(
        "Rosenbrock's function from (−1.2, 1): paths traced from the gradient calls "
        "(GD, Adam, BFGS) and from re-runs with growing max_iter (Newton)"
    )
    return fig


def main() -> None:
    args = output_dir(__doc__.splitlines()[0])
    save(plot(run_all()), args.output_dir, "optimisers.png")


if __name__ == "__main__":
    main()
