"""The Lorenz attractor traced by rk45 (sigma = 10, rho = 28, beta = 8/3),
the same problem the ODE benchmarks time.

Writes lorenz.png: the trajectory in three dimensions coloured by time, and
x(t), which shows the irregular switching between the two lobes. Each point
is one accepted step of rk45; no interpolation is drawn between them.
"""

import sys
from typing import cast

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.collections import LineCollection
from matplotlib.figure import Figure, SubFigure
from mpl_toolkits.mplot3d.art3d import Line3DCollection
from mpl_toolkits.mplot3d.axes3d import Axes3D
from numpy.typing import NDArray

import _Tavlex as tv
from plotting import REPO, output_dir, save

sys.path.insert(0, str(REPO / "benchmarks"))
from lorenz import RHO, SIGMA, Y0, lorenz

T_END = 40.0
RTOL, ATOL = 1e-9, 1e-12  # tight enough that the steps are short and the curve smooth


def integrate() -> tuple[NDArray[np.float64], NDArray[np.float64]]:
    opts = tv.ode.RK45Options()
    opts.rtol, opts.atol = RTOL, ATOL
    sol = tv.ode.rk45(lorenz, 0.0, T_END, tv.Vector(Y0), opts)
    return sol.t_array(), sol.y_array()


def segments_of(points: NDArray[np.float64]) -> NDArray[np.float64]:
    """The segments between consecutive rows of `points`, for a LineCollection."""
    return np.stack([points[:-1], points[1:]], axis=1)


def plot(t: NDArray[np.float64], y: NDArray[np.float64]) -> Figure:
    fig = plt.figure(figsize=(12, 5.5), layout="constrained")
    # Two subfigures come as an array; matplotlib types the result as either.
    left, right = cast(
        "tuple[SubFigure, SubFigure]", fig.subfigures(1, 2, width_ratios=[1.1, 1], wspace=0.05)
    )
    space = cast(Axes3D, left.add_subplot(projection="3d"))
    # One straight segment per accepted step, coloured by the time it starts at.
    lines = Line3DCollection(segments_of(y), cmap="viridis", linewidths=0.6)
    lines.set_array(t[:-1])
    space.add_collection(lines)
    space.set(
        xlim=(y[:, 0].min(), y[:, 0].max()),
        ylim=(y[:, 1].min(), y[:, 1].max()),
        zlim=(y[:, 2].min(), y[:, 2].max()),
        xlabel="x",
        ylabel="y",
        zlabel="z",
        title="Trajectory from (1, 1, 1), coloured by time",
    )
    space.view_init(elev=20, azim=-60)
    space.set_box_aspect(None, zoom=0.9)  # keeps the z label inside its half

    trace = right.add_subplot()
    # LineCollection takes the (N, 2, 2) array of segments as documented; its stub
    # admits only a sequence of them.
    flat = LineCollection(
        segments_of(np.column_stack([t, y[:, 0]])),  # type: ignore[arg-type]
        cmap="viridis",
        linewidths=0.8,
    )
    flat.set_array(t[:-1])
    trace.add_collection(flat)
    trace.autoscale()
    trace.set(xlabel="time t", ylabel="x(t)", title="x switches irregularly between the two lobes")
    right.colorbar(flat, ax=trace, label="time t (the system is dimensionless)")
    fig.suptitle(
        f"Lorenz system, σ = {SIGMA:g}, ρ = {RHO:g}, β = 8/3: rk45, {len(t) - 1} accepted steps "
        f"to t = {T_END:g} (rtol = {RTOL:g}, atol = {ATOL:g})"
    )
    return fig


def main() -> None:
    args = output_dir(__doc__.splitlines()[0])
    save(plot(*integrate()), args.output_dir, "lorenz.png")


if __name__ == "__main__":
    main()
