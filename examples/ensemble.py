"""An ensemble of damped pendulums, integrated by tavlex's solve_ivp (RK45) on
a Dask cluster and checked bit for bit against the same sweep run serially in
this process.

The sweep covers a grid of damping rates and release angles (32 x 32 = 1024
integrations by default). It is cut into chunks, one task per chunk; a task
receives its parameters as a NumPy array and returns NumPy arrays (the times
and states of every member, and a per-member summary): solve_ivp's results are
plain objects of NumPy arrays and numbers, which pickle like any other.

    python examples/ensemble.py [OUTPUT_DIR]              # local worker processes
    python examples/ensemble.py --scheduler tcp://host:8786  # an existing cluster

By default a LocalCluster of worker processes starts on this machine. Its
workers are new Python processes: they import tavlex by name, and find it
through PYTHONPATH, which they inherit (`make figures` and `make test` set it
to the build). On an existing cluster every worker machine needs the package
installed (`pip install .[examples]` in the checkout), and so does the
scheduler's, which unpickles the tasks; ideally the same build everywhere.
This script's own functions travel with the tasks.

Prints both wall times and whether the results are identical, and writes
ensemble.png with what the sweep found.
"""

import argparse
import importlib.util
import logging
import math
import sys
import time
from collections.abc import Iterator, Sequence
from contextlib import contextmanager
from typing import TYPE_CHECKING, Any

import cloudpickle
import numpy as np
from dask.distributed import Client, LocalCluster, wait
from numpy.typing import NDArray

import problems
from problems import G_OVER_L, pendulum_energy
from tavlex.integrate import solve_ivp

if TYPE_CHECKING:  # matplotlib is imported only where a figure is drawn
    from matplotlib.figure import Figure

T_END = 20.0  # s
SETTLED = 0.01  # a pendulum counts as settled once its energy is below 1 % of the initial
DAMPING_RANGE = (0.05, 1.0)  # 1/s
THETA0_RANGE_DEG = (5.0, 175.0)
SUMMARY_COLUMNS = (
    "accepted steps",
    "final theta [rad]",
    "final omega [rad/s]",
    "settling time [s]",
    "first pass through the bottom [s]",
)
TASK_TIMEOUT = 300  # s, for all tasks of one run together


def sweep_parameters(n_damping: int, n_theta: int) -> NDArray[np.float64]:
    """The grid as an array of rows (damping [1/s], theta0 [rad]), damping-major."""
    damping = np.linspace(*DAMPING_RANGE, n_damping)
    theta0 = np.radians(np.linspace(*THETA0_RANGE_DEG, n_theta))
    grid_damping, grid_theta = np.meshgrid(damping, theta0, indexing="ij")
    return np.column_stack([grid_damping.ravel(), grid_theta.ravel()])


def pendulum(t: float, y: NDArray[np.float64], damping: float) -> list[float]:
    """The right-hand side for a damping rate `damping` in 1/s."""
    theta, omega = float(y[0]), float(y[1])
    return [omega, -G_OVER_L * math.sin(theta) - damping * omega]


def integrate_member(
    damping: float, theta0: float
) -> tuple[NDArray[np.float64], NDArray[np.float64]]:
    """One pendulum released at rest: RK45 at rtol 1e-6, atol 1e-8 and steps
    of at most 1 s. Returns the times and the states as rows."""
    sol = solve_ivp(
        pendulum, (0.0, T_END), [theta0, 0.0], args=(damping,), rtol=1e-6, atol=1e-8, max_step=1.0
    )
    return sol.t, sol.y.T


def summarise(t: NDArray[np.float64], y: NDArray[np.float64]) -> list[float]:
    """One row of SUMMARY_COLUMNS; NaN where the event does not happen by T_END."""
    energy = pendulum_energy(y)
    settled = np.flatnonzero(energy <= SETTLED * energy[0])
    settling_time = t[settled[0]] if settled.size else np.nan
    # θ changes sign between two accepted steps: interpolate linearly between them.
    crossed = np.flatnonzero(np.signbit(y[1:, 0]) != np.signbit(y[:-1, 0]))
    if crossed.size:
        i = crossed[0]
        bottom = t[i] + (t[i + 1] - t[i]) * y[i, 0] / (y[i, 0] - y[i + 1, 0])
    else:
        bottom = np.nan
    return [len(t) - 1, y[-1, 0], y[-1, 1], settling_time, bottom]


def integrate_chunk(params: NDArray[np.float64]) -> dict[str, NDArray[Any]]:
    """The task: parameter rows in, NumPy arrays out.

    "t" and "y" hold every member's t_array() and y_array() one after the
    other, "lengths" says how many points each member has, and "summary" has
    one row per member with the SUMMARY_COLUMNS.
    """
    runs = [integrate_member(damping, theta0) for damping, theta0 in params]
    return {
        "t": np.concatenate([t for t, _ in runs]),
        "y": np.concatenate([y for _, y in runs]),
        "lengths": np.array([len(t) for t, _ in runs]),
        "summary": np.array([summarise(t, y) for t, y in runs], dtype=float),
    }


def combine(chunk_results: Sequence[dict[str, NDArray[Any]]]) -> dict[str, NDArray[Any]]:
    """One dict of arrays for the whole sweep, chunks in order."""
    return {key: np.concatenate([r[key] for r in chunk_results]) for key in chunk_results[0]}


def run_serial(chunks: Sequence[NDArray[np.float64]]) -> dict[str, NDArray[Any]]:
    return combine([integrate_chunk(chunk) for chunk in chunks])


def run_on_cluster(
    client: Client, chunks: Sequence[NDArray[np.float64]], timeout: float = TASK_TIMEOUT
) -> dict[str, NDArray[Any]]:
    # pure=False: every task really runs, even for chunks that happen to be equal.
    futures = client.map(integrate_chunk, chunks, pure=False)
    wait(futures, timeout=timeout)
    return combine(client.gather(futures))


def identical(a: dict[str, NDArray[Any]], b: dict[str, NDArray[Any]]) -> bool:
    """Bit-for-bit equality of two results (NaN equals NaN, -0.0 differs from 0.0)."""
    return a.keys() == b.keys() and all(
        a[k].dtype == b[k].dtype and a[k].shape == b[k].shape and a[k].tobytes() == b[k].tobytes()
        for k in a
    )


def _can_import_tavlex() -> bool:
    return importlib.util.find_spec("tavlex") is not None


@contextmanager
def dask_client(
    scheduler: str | None = None, n_workers: int = 2, timeout: float = 60
) -> Iterator[Client]:
    """A client of the cluster at `scheduler`, or of a new LocalCluster of
    `n_workers` single-threaded worker processes without a dashboard, which is
    shut down on leaving (its worker processes end with it)."""
    # The task functions travel by value, so the workers need only tavlex and
    # NumPy, not these example files (a script run directly is __main__, whose
    # functions cloudpickle sends by value anyway).
    for module in (problems, sys.modules[__name__]):
        if module.__name__ != "__main__":
            cloudpickle.register_pickle_by_value(module)
    if scheduler:
        with Client(scheduler, timeout=timeout) as client:
            check_cluster(client)
            yield client
        return
    with (
        LocalCluster(
            n_workers=n_workers,
            threads_per_worker=1,
            processes=True,
            host="127.0.0.1",
            dashboard_address=None,
            # Without a dashboard the scheduler still serves its health and
            # metrics pages, by default on port 8787: a free port instead, so
            # that a second cluster on the machine does not collide with it.
            scheduler_kwargs={"dashboard": False, "dashboard_address": "127.0.0.1:0"},
            silence_logs=logging.ERROR,
        ) as cluster,
        Client(cluster, timeout=timeout) as client,
    ):
        check_cluster(client)
        yield client


def check_cluster(client: Client) -> None:
    """Fails early, with the fix, when the scheduler or a worker cannot import
    the module. The scheduler needs it too: it unpickles the tasks, and they
    name the module."""
    missing = [address for address, found in client.run(_can_import_tavlex).items() if not found]
    if not client.run_on_scheduler(_can_import_tavlex):
        missing.insert(0, "the scheduler")
    if missing:
        raise RuntimeError(
            "cannot import tavlex on " + ", ".join(missing) + ": install the package there "
            "(or put the build on PYTHONPATH before starting the scheduler and the workers)"
        )


def plot(
    params: NDArray[np.float64],
    n_damping: int,
    n_theta: int,
    summary: NDArray[np.float64],
    title: str,
) -> Figure:
    # matplotlib is imported only where a figure is drawn: tasks and tests need none.
    from plotting import plt

    damping = params[:, 0].reshape(n_damping, n_theta)[:, 0]
    theta0 = np.degrees(params[:, 1].reshape(n_damping, n_theta)[0])
    fig, axes = plt.subplots(1, 3, figsize=(16, 5), layout="constrained")
    panels = [
        (4, "time [s]", "First pass through the bottom (θ = 0)"),
        (3, f"time until E ≤ {SETTLED:.0%} of E(0) [s]", "Settling time"),
        (0, "accepted steps", f"rk45 accepted steps to t = {T_END:g} s"),
    ]
    cmap = plt.get_cmap("viridis").with_extremes(bad="0.85")
    for ax, (column, unit, name) in zip(axes, panels, strict=True):
        values = np.ma.masked_invalid(summary[:, column].reshape(n_damping, n_theta))
        mesh = ax.pcolormesh(theta0, damping, values, cmap=cmap, shading="nearest")
        fig.colorbar(mesh, ax=ax, label=unit)
        ax.set(xlabel="release angle θ(0) [deg]", ylabel="damping rate c [1/s]", title=name)
    fig.suptitle(f"{title}\ngrey: the event does not happen before t = {T_END:g} s")
    return fig


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scheduler", metavar="ADDRESS", help="an existing Dask scheduler")
    parser.add_argument("--workers", type=int, default=2, help="local worker processes (default 2)")
    parser.add_argument(
        "--grid", type=int, nargs=2, default=(32, 32), metavar=("N_DAMPING", "N_THETA")
    )
    parser.add_argument("--chunks", type=int, default=32, help="tasks to cut the sweep into")
    from plotting import output_dir, save  # matplotlib, as in plot()

    args = output_dir(None, parser)
    n_damping, n_theta = args.grid
    params = sweep_parameters(n_damping, n_theta)
    chunks = np.array_split(params, args.chunks)
    print(f"{len(params)} rk45 integrations of a damped pendulum to t = {T_END:g} s")

    start = time.perf_counter()
    serial = run_serial(chunks)
    serial_time = time.perf_counter() - start
    print(f"serial, in this process:        {serial_time:7.2f} s")

    start = time.perf_counter()
    with dask_client(args.scheduler, args.workers) as client:
        ready = time.perf_counter()
        where = (
            args.scheduler
            or f"a LocalCluster of {len(client.scheduler_info()['workers'])} worker processes"
        )
        distributed = run_on_cluster(client, chunks)
        done = time.perf_counter()
    print(f"on {where}: {done - ready:7.2f} s for the tasks")
    print(f"  (and {ready - start:.2f} s to start or reach the cluster)")
    same = identical(serial, distributed)
    print("results identical bit for bit:", same)

    title = (
        f"{len(params)} damped pendulums by rk45: serial {serial_time:.1f} s; "
        f"Dask {done - ready:.1f} s on {where}; bit-identical: {'yes' if same else 'NO'}"
    )
    save(
        plot(params, n_damping, n_theta, distributed["summary"], title),
        args.output_dir,
        "ensemble.png",
    )
    return 0 if same else 1


if __name__ == "__main__":
    raise SystemExit(main())
