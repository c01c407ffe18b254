"""linalg.lu, solve, det and inv against LAPACK through NumPy/SciPy: time ours /
time NumPy on the same matrices.

Prints one table for n = 100, 300, 512, 1000 and 1024, and lu's rate as a
share of this core's unfused multiply-add peak (2 n^3 / 3 flops), measured in
the same run, beside SciPy's share of the fused multiply-add peak its LAPACK
runs at. `lu` is compared with SciPy's
`lu_factor` (LAPACK getrf), since numpy.linalg has no LU of its own; `solve`,
`det` and `inv` with their numpy.linalg namesakes.

Both sides run single-threaded in the same worker process, in alternating
rounds, and each figure is the minimum over several repetitions (the machine is
shared with other work). The NumPy anchor runs twice: once with
OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE removed from the worker's environment
(the ratio that counts), once with the environment as the machine sets it.
Run with --quick for a short smoke run.
"""

import json
import sys

from harness import anchored_runs, best_pair, core_peaks
from summary import record

SIZES = (100, 300, 512, 1000, 1024)


def cases(np, scipy_linalg, tv):
    """(routine, n, ours, reference, reference label) for every benchmarked call."""
    rng = np.random.default_rng(2024)
    out = []
    for n in SIZES:
        # Eigenvalues in a disc of radius 1/2 around 1: well conditioned, and
        # the determinant stays far from overflow.
        a = np.eye(n) + rng.standard_normal((n, n)) / (2 * np.sqrt(n))
        b = rng.standard_normal(n)
        A, B = tv.Matrix(a), tv.Vector(b)
        # The timings mean something only if both sides computed the same thing.
        np.testing.assert_allclose(
            tv.linalg.solve(A, B).numpy(), np.linalg.solve(a, b), rtol=1e-9, atol=1e-12
        )
        np.testing.assert_allclose(
            tv.linalg.inv(A).numpy(), np.linalg.inv(a), rtol=1e-9, atol=1e-12
        )
        np.testing.assert_allclose(tv.linalg.det(A), np.linalg.det(a), rtol=1e-9)
        out += [
            (
                "lu",
                n,
                lambda A=A: tv.linalg.lu(A),
                lambda a=a: scipy_linalg.lu_factor(a),
                "scipy lu_factor",
            ),
            (
                "solve",
                n,
                lambda A=A, B=B: tv.linalg.solve(A, B),
                lambda a=a, b=b: np.linalg.solve(a, b),
                "numpy.linalg.solve",
            ),
            (
                "det",
                n,
                lambda A=A: tv.linalg.det(A),
                lambda a=a: np.linalg.det(a),
                "numpy.linalg.det",
            ),
            (
                "inv",
                n,
                lambda A=A: tv.linalg.inv(A),
                lambda a=a: np.linalg.inv(a),
                "numpy.linalg.inv",
            ),
        ]
    return out


def worker(quick):
    import numpy as np
    import scipy.linalg
    import threadpoolctl

    import _Tavlex as tv

    threadpoolctl.threadpool_limits(1)
    blas = [i for i in threadpoolctl.threadpool_info() if i["user_api"] == "blas"]
    rows = []
    for routine, n, ours, theirs, label in cases(np, scipy.linalg, tv):
        repeat = 1 if quick else {100: 10, 300: 5, 512: 3, 1000: 2, 1024: 2}[n]
        rounds = 1 if quick else 4
        t_ours, t_np = best_pair(ours, theirs, rounds, repeat, 0.5 if quick else 3.0)
        rows.append({"routine": routine, "n": n, "ours": t_ours, "numpy": t_np, "label": label})
    print(json.dumps({"blas": blas, "rows": rows}))


def kernel_variant():
    """The elimination variant the library picks here: the widest instruction
    set the processor reports (the same probe as the library's dispatch)."""
    try:
        with open("/proc/cpuinfo") as info:
            flags = next(
                (line.split(":", 1)[1].split() for line in info if line.startswith("flags")), []
            )
    except OSError:
        return "unknown"
    return "avx512" if "avx512f" in flags else "avx2" if "avx2" in flags else "portable"


def main():
    quick = ["--quick"] if "--quick" in sys.argv else []
    peak, fused_peak, targets = core_peaks("with the elimination")
    anchor, as_set = anchored_runs(__file__, "--worker", *quick)
    print(f"Tavlex elimination kernels: {kernel_variant()} (chosen at run time)")
    head = (
        f"{'routine':<7} {'n':>5} {'ours ms':>9} {'NumPy ms':>9} {'ratio':>6}"
        f" | {'NumPy ms':>9} {'ratio':>6} (as set)  reference"
    )
    print(head)
    print("-" * len(head))
    for row, other in zip(anchor["rows"], as_set["rows"], strict=True):
        ours = min(row["ours"], other["ours"])
        print(
            f"{row['routine']:<7} {row['n']:>5} {ours * 1e3:9.3f} {row['numpy'] * 1e3:9.3f}"
            f" {ours / row['numpy']:6.2f} | {other['numpy'] * 1e3:9.3f}"
            f" {ours / other['numpy']:6.2f}           {row['label']}"
        )
        if row["routine"] == "lu":
            # Large factorizations must run close to what separate
            # multiplies and adds allow; small ones are shown for reference.
            share = 2 * row["n"] ** 3 / 3 / ours / 1e9 / peak
            target = targets.lu_share(row["n"])
            record("linalg.lu share", f"n={row['n']}", share, target, "GFLOP/s / unfused peak")
            if fused_peak is not None:
                reference = min(row["numpy"], other["numpy"])
                record(
                    "linalg.lu SciPy share",
                    f"n={row['n']}",
                    2 * row["n"] ** 3 / 3 / reference / 1e9 / fused_peak,
                    None,
                    "lu_factor GFLOP/s / fused peak",
                )
        if row["n"] >= 300:
            record(
                f"linalg.{row['routine']}",
                f"n={row['n']} vs {row['label']}",
                ours / row["numpy"],
                targets.versus_reference(row["routine"], row["n"]),
                "ours / reference time",
            )


if __name__ == "__main__":
    if "--worker" in sys.argv:
        worker("--quick" in sys.argv)
    else:
        main()
