"""A tour of Tavlex on small real problems, each checked against NumPy.

Run with `make demo`. Every section prints what it computed and how far it
is from an independent NumPy/SciPy answer.
"""

import math

import numpy as np
import scipy.optimize
from scipy.integrate import solve_ivp

import _Tavlex as tv


def heading(title: str) -> None:
    print()
    print(title)
    print("-" * len(title))


def containers_section() -> None:
    heading("Matrices and vectors: a rotation and a heat-diffusion stencil")
    theta = np.pi / 6
    rotation = tv.Matrix(2, 2, [np.cos(theta), -np.sin(theta), np.sin(theta), np.cos(theta)])
    point = tv.Vector([1.0, 0.0])
    # Twelve rotations by 30 degrees bring the point back to where it started.
    turned = point
    for _ in range(12):
        turned = tv.matvec(rotation, turned)
    print("rotation R =", rotation, sep="\n")
    print("R^12 applied to", point, "gives", turned)
    print(
        "R^T R is the identity up to", (rotation.T() @ rotation - tv.Matrix.eye(2)).norm_frobenius()
    )

    # One explicit step of the 1-D heat equation on 6 points as a matrix product.
    n, r = 6, 0.25
    stencil = tv.Matrix(n, n)
    for i in range(n):
        stencil[i, i] = 1 - 2 * r
        if i > 0:
            stencil[i, i - 1] = r
        if i < n - 1:
            stencil[i, i + 1] = r
    u = tv.Vector([0.0, 0.0, 1.0, 1.0, 0.0, 0.0])
    for _ in range(5):
        u = tv.matvec(stencil, u)
    expected = np.linalg.matrix_power(stencil.numpy(), 5) @ np.array([0, 0, 1, 1, 0, 0.0])
    print("temperature after 5 steps:", u)
    print(
        "heat left in the rod:",
        round(u.sum(), 6),
        " max |ours - numpy| =",
        np.max(np.abs(u.numpy() - expected)),
    )


def ode_section() -> None:
    heading("ODE: a damped pendulum released at 150 degrees")
    # theta'' = -(g / L) sin(theta) - c theta', as the first-order system (theta, omega).
    g_over_l, damping = 9.81, 0.5

    def pendulum(t: float, y: tv.Vector) -> tv.Vector:
        theta, omega = y[0], y[1]
        return tv.Vector([omega, -g_over_l * math.sin(theta) - damping * omega])

    y0 = [math.radians(150.0), 0.0]
    opts = tv.ode.RK45Options()
    opts.rtol, opts.atol = 1e-9, 1e-12
    sol = tv.ode.rk45(pendulum, 0.0, 10.0, tv.Vector(y0), opts)
    times, states = sol.t_array(), sol.y_array()
    print(f"rk45 took {len(times) - 1} accepted steps to reach t = {times[-1]:g}")
    print("     t     theta (deg)    omega (rad/s)")
    for i in np.linspace(0, len(times) - 1, 6).astype(int):
        print(f"{times[i]:6.3f}  {math.degrees(states[i, 0]):12.6f}  {states[i, 1]:14.9f}")

    # Independent answer: SciPy's 8th-order integrator at tighter tolerances,
    # evaluated at the same times.
    reference = solve_ivp(
        lambda t, y: [y[1], -g_over_l * np.sin(y[0]) - damping * y[1]],
        (0.0, 10.0),
        y0,
        method="DOP853",
        rtol=1e-12,
        atol=1e-14,
        dense_output=True,
    )
    gap = np.max(np.abs(states - reference.sol(times).T))
    print("max |ours - scipy| over all recorded states:", f"{gap:.2e}")
    # Damping drains the energy E = omega^2 / 2 + (g / L)(1 - cos theta) swing by swing.
    energy = 0.5 * states[:, 1] ** 2 + g_over_l * (1.0 - np.cos(states[:, 0]))
    print(
        f"energy: {energy[0]:.6f} at t = 0, {energy[-1]:.6f} at t = 10,"
        f" never increasing: {bool(np.all(np.diff(energy) <= 1e-9))}"
    )
    print(
        "theta history via extract_component matches y_array:",
        tv.ode.extract_component(sol, 0) == states[:, 0].tolist(),
    )


def linalg_section() -> None:
    heading("Linear algebra: g from a thrown ball, and a resistor ladder")
    # Heights of a ball thrown upwards, sampled every 0.1 s with 1 cm of
    # measurement noise. A least-squares parabola through them gives g.
    rng = np.random.default_rng(1)
    t = np.linspace(0.0, 1.5, 16)
    h = 1.2 + 8.0 * t - 0.5 * 9.81 * t**2 + rng.normal(0.0, 0.01, t.size)
    design = tv.Matrix(np.column_stack([np.ones_like(t), t, t * t]))
    coef = tv.linalg.lstsq(design, tv.Vector(h))
    reference = np.linalg.lstsq(design.numpy(), h, rcond=None)[0]
    print(f"fitted h(t) = {coef[0]:.4f} + ({coef[1]:.4f}) t + ({coef[2]:.4f}) t^2")
    print(
        f"estimated g = {-2 * coef[2]:.4f} m/s^2 (true 9.81);",
        "max |ours - numpy.linalg.lstsq| =",
        np.max(np.abs(coef.numpy() - reference)),
    )

    # Node voltages of a four-node resistor ladder fed by a 1 A source at node
    # 0: Kirchhoff's current law gives G v = i with G the conductance matrix.
    g_series, g_shunt = 1 / 100, 1 / 220  # siemens
    n = 4
    G = tv.Matrix(n, n)
    for k in range(n):
        G[k, k] = g_shunt + g_series * ((k > 0) + (k < n - 1))
        if k + 1 < n:
            G[k, k + 1] = G[k + 1, k] = -g_series
    current = tv.Vector([1.0, 0.0, 0.0, 0.0])
    v = tv.linalg.solve(G, current)
    print("node voltages [V]:", v)
    gauss_jordan = tv.linalg.gauss_jordan(G, current)
    print(
        "max |ours - numpy.linalg.solve| =",
        np.max(np.abs(v.numpy() - np.linalg.solve(G.numpy(), current.numpy()))),
        "; Gauss-Jordan differs by",
        np.max(np.abs((gauss_jordan - v).numpy())),
    )
    factors = tv.linalg.lu(G)
    print(
        "LU pivots rows",
        factors.perm,
        "sign",
        factors.sign,
        "; det(G) =",
        tv.linalg.det(G),
        "vs numpy",
        np.linalg.det(G.numpy()),
    )
    print("|G inv(G) - I|_F =", (G @ tv.linalg.inv(G) - tv.Matrix.eye(n)).norm_frobenius())


def optim_section() -> None:
    heading("Optimisation: the Rosenbrock valley by BFGS and Newton")

    def rosenbrock(v: tv.Vector) -> float:
        return 100.0 * (v[1] - v[0] * v[0]) ** 2 + (1.0 - v[0]) ** 2

    def rosenbrock_grad(v: tv.Vector) -> tv.Vector:
        t = v[1] - v[0] * v[0]
        return tv.Vector([-400.0 * v[0] * t - 2.0 * (1.0 - v[0]), 200.0 * t])

    x0 = tv.Vector([-1.2, 1.0])
    reference = scipy.optimize.minimize(
        scipy.optimize.rosen, x0.numpy(), jac=scipy.optimize.rosen_der, method="BFGS"
    )
    print("start", x0, " f =", rosenbrock(x0))
    # BFGS uses the gradient we give it; Newton differentiates f numerically.
    for name, result in (
        ("bfgs", tv.optim.bfgs(rosenbrock, rosenbrock_grad, x0)),
        ("newton", tv.optim.newton(rosenbrock, x0)),
    ):
        print(
            f"{name:>6}: {result.message!r} after {result.iterations} iterations,"
            f" x = {result.x.numpy()}, f = {result.f_val:.3e}"
        )
        print(
            f"        max |x - scipy BFGS x| = {np.max(np.abs(result.x.numpy() - reference.x)):.1e}"
        )
    print(f" scipy: {reference.nit} iterations, x = {reference.x}")


def main() -> None:
    print("Tavlex", "-", tv.__doc__)
    containers_section()
    linalg_section()
    ode_section()
    optim_section()


if __name__ == "__main__":
    main()
