"""A damped pendulum released at 150 degrees, integrated by rk45 and by
SciPy's solve_ivp (the same Dormand-Prince 5(4) pair, the same tolerances).

Writes pendulum.png: the phase portrait, the energy draining away, the step
lengths each controller chose, and each solver's error against a much tighter
SciPy DOP853 run. The markers are rk45's accepted steps: the only points its
solution record holds.
"""

import math
from typing import Any

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.figure import Figure
from numpy.typing import NDArray
from scipy.integrate import solve_ivp

import _Tavlex as tv
from plotting import output_dir, save
from problems import damped_pendulum, pendulum_energy

DAMPING = 0.3  # 1/s
THETA0_DEG = 150.0
T_END = 20.0  # s
RTOL, ATOL = 1e-6, 1e-8  # rk45's defaults, given to SciPy as well

# solve_ivp's result (an OdeResult with a dense `sol`): SciPy ships no types.
type ScipySolution = Any


def integrate() -> tuple[NDArray[np.float64], NDArray[np.float64], ScipySolution, ScipySolution]:
    rhs = damped_pendulum(DAMPING)
    y0 = [math.radians(THETA0_DEG), 0.0]
    sol = tv.ode.rk45(rhs, 0.0, T_END, tv.Vector(y0))  # default options: RTOL, ATOL

    def rhs_numpy(t: float, y: NDArray[np.float64]) -> NDArray[np.float64]:
        return rhs(t, tv.Vector(y)).numpy()

    scipy_sol = solve_ivp(
        rhs_numpy, (0.0, T_END), y0, method="RK45", rtol=RTOL, atol=ATOL, dense_output=True
    )
    reference = solve_ivp(
        rhs_numpy, (0.0, T_END), y0, method="DOP853", rtol=1e-12, atol=1e-14, dense_output=True
    )
    return sol.t_array(), sol.y_array(), scipy_sol, reference


def plot(
    t: NDArray[np.float64],
    y: NDArray[np.float64],
    scipy_sol: ScipySolution,
    reference: ScipySolution,
) -> Figure:
    fig, ((phase, energy), (steps, error)) = plt.subplots(
        2, 2, figsize=(11, 8), layout="constrained"
    )
    fine_t = np.linspace(0.0, T_END, 4000)
    fine_y = scipy_sol.sol(fine_t).T
    # Any: matplotlib takes line properties as untyped keyword arguments.
    ours: dict[str, Any] = dict(
        ls="none", marker="o", ms=3.5, color="C0", label=f"Tavlex rk45 ({len(t) - 1} steps)"
    )
    theirs: dict[str, Any] = dict(
        color="C1", lw=1.2, label=f"SciPy solve_ivp RK45 ({len(scipy_sol.t) - 1} steps)"
    )

    phase.plot(np.degrees(fine_y[:, 0]), fine_y[:, 1], **theirs)
    phase.plot(np.degrees(y[:, 0]), y[:, 1], **ours)
    phase.set(
        xlabel="angle θ [deg]",
        ylabel="angular velocity ω [rad/s]",
        title="Phase portrait: spiralling into rest",
    )
    phase.margins(y=0.18)  # headroom for the legend above the spiral
    phase.legend(loc="upper right", fontsize="small")

    energy.semilogy(fine_t, pendulum_energy(fine_y), **theirs)
    energy.semilogy(t, pendulum_energy(y), **ours)
    energy.set(
        xlabel="time t [s]",
        ylabel="energy E [J] (log scale)",
        title="Energy drained by damping (m = 1 kg, L = 1 m)",
    )
    energy.legend(fontsize="small")

    # Each step length is drawn at the time the step ends.
    steps.plot(scipy_sol.t[1:], np.diff(scipy_sol.t), **theirs)
    steps.plot(t[1:], np.diff(t), **ours)
    steps.set(
        xlabel="time t [s]",
        ylabel="accepted step length [s] (log scale)",
        yscale="log",
        title="Step lengths (rk45 starts at dt_init = 1e-3 s)",
    )
    steps.legend(loc="lower right", fontsize="small")

    error.semilogy(scipy_sol.t, np.abs(scipy_sol.y[0] - reference.sol(scipy_sol.t)[0]), **theirs)
    error.semilogy(t, np.abs(y[:, 0] - reference.sol(t)[0]), **ours)
    error.set(
        xlabel="time t [s]",
        ylabel="|θ − θ_ref| [rad] (log scale)",
        title="Angle error vs SciPy DOP853 at rtol 1e-12",
    )
    error.legend(loc="lower right", fontsize="small")
    fig.suptitle(
        f"Damped pendulum, θ(0) = {THETA0_DEG:g}°, ω(0) = 0, damping {DAMPING} 1/s; "
        f"both solvers rtol = {RTOL:g}, atol = {ATOL:g}"
    )
    return fig


def main() -> None:
    args = output_dir(__doc__.splitlines()[0])
    save(plot(*integrate()), args.output_dir, "pendulum.png")


if __name__ == "__main__":
    main()
