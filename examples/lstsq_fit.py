"""A least-squares fit with linalg.lstsq: five years of synthetic monthly
readings with a linear trend, a yearly cycle and measurement noise, fitted by
f(t) = c0 + c1 t + c2 cos(2 pi t) + c3 sin(2 pi t) (t in years).

Writes lstsq_fit.png: the readings with the fitted and the true curve, and the
residuals against the noise level they should match. numpy.linalg.lstsq on the
same design matrix is the independent check printed in the title.
"""

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.figure import Figure
from numpy.typing import NDArray

import _Tavlex as tv
from plotting import output_dir, save

TRUE_COEF = np.array([400.0, 2.1, 3.0, -1.5])  # ppm, ppm/year, ppm, ppm
NOISE = 0.6  # ppm, standard deviation of the readings
SEED = 20261217


def basis(t: NDArray[np.float64]) -> NDArray[np.float64]:
    """The design matrix: one row per time, one column per coefficient."""
    return np.column_stack([np.ones_like(t), t, np.cos(2 * np.pi * t), np.sin(2 * np.pi * t)])


def fit() -> tuple[
    NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64]
]:
    rng = np.random.default_rng(SEED)
    t = np.arange(60) / 12.0
    readings = basis(t) @ TRUE_COEF + rng.normal(0.0, NOISE, t.size)
    design = basis(t)
    coef = tv.linalg.lstsq(tv.Matrix(design), tv.Vector(readings)).numpy()
    reference = np.linalg.lstsq(design, readings, rcond=None)[0]
    return t, readings, coef, reference


def plot(
    t: NDArray[np.float64],
    readings: NDArray[np.float64],
    coef: NDArray[np.float64],
    reference: NDArray[np.float64],
) -> Figure:
    fig, (data, residuals) = plt.subplots(
        2, 1, figsize=(10, 7), sharex=True, height_ratios=[2.2, 1], layout="constrained"
    )
    fine = np.linspace(t[0], t[-1], 600)
    data.plot(t, readings, "o", ms=4, color="0.3", label=f"readings (noise σ = {NOISE} ppm)")
    data.plot(fine, basis(fine) @ TRUE_COEF, "--", color="C2", lw=1.2, label="true curve")
    data.plot(fine, basis(fine) @ coef, color="C0", lw=1.5, label="lstsq fit")
    data.set(ylabel="concentration [ppm]", title="Readings, the true curve and the fit")
    names = ["offset", "trend", "cos", "sin"]
    units = ["ppm", "ppm/yr", "ppm", "ppm"]
    table = "fitted coefficients\n" + "\n".join(
        f"{n:>6} {c:8.3f} (true {tc:g}) {u}"
        for n, c, tc, u in zip(names, coef, TRUE_COEF, units, strict=True)
    )
    data.text(
        0.98,
        0.04,
        table,
        transform=data.transAxes,
        ha="right",
        va="bottom",
        family="monospace",
        fontsize="small",
        bbox=dict(facecolor="white", edgecolor="0.8"),
    )
    data.legend(loc="upper left")

    r = readings - basis(t) @ coef
    residuals.axhline(0.0, color="0.5", lw=0.8)
    residuals.axhspan(-NOISE, NOISE, color="C0", alpha=0.12, label="± noise σ")
    residuals.plot(
        t, r, "o", ms=4, color="C0", label=f"residuals (RMS {np.sqrt(np.mean(r**2)):.2f} ppm)"
    )
    residuals.set(xlabel="time t [years]", ylabel="reading − fit [ppm]", title="Residuals")
    limit = 1.8 * np.max(np.abs(r))  # headroom above the points for the legend
    residuals.set_ylim(-limit, limit)
    residuals.legend(loc="upper left", ncols=2)
    gap = np.max(np.abs(coef - reference))
    fig.suptitle(
        "Least squares by the normal equations (linalg.lstsq): a synthetic CO₂-like series, "
        f"60 monthly readings, 4 coefficients\nmax |ours − numpy.linalg.lstsq| = {gap:.1e} "
        "over the coefficients"
    )
    return fig


def main() -> None:
    args = output_dir(__doc__.splitlines()[0])
    save(plot(*fit()), args.output_dir, "lstsq_fit.png")


if __name__ == "__main__":
    main()
