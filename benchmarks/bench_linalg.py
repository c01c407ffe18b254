"""Times linalg.lu, solve, det and inv beside NumPy/LAPACK on the same matrices.

Run with `make bench` (or directly, with the module on PYTHONPATH). The
reference is pinned to one thread, like Tavlex, so the ratio compares
algorithms and not core counts. `lu` is compared with SciPy's `lu_factor`
(LAPACK getrf), since numpy.linalg has no LU of its own.
"""

import os

# Before NumPy loads its BLAS: one thread, as Tavlex.
for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, "1")

import time  # noqa: E402

import numpy as np  # noqa: E402
import scipy.linalg  # noqa: E402

import _Tavlex as tv  # noqa: E402

SIZES = {100: 10, 300: 3, 1000: 1}  # n -> repeats (best of)


def best_time(function, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    rng = np.random.default_rng(2024)
    print(f"{'routine':<7} {'n':>5} {'tavlex [ms]':>12} {'reference [ms]':>15} {'ratio':>7}"
          f"  reference")
    for n, repeats in SIZES.items():
        # Eigenvalues in a disc of radius 1/2 around 1: well conditioned, and
        # the determinant stays far from overflow.
        a = np.eye(n) + rng.standard_normal((n, n)) / (2 * np.sqrt(n))
        b = rng.standard_normal(n)
        A, B = tv.Matrix(a), tv.Vector(b)
        cases = [
            ("lu", lambda: tv.linalg.lu(A), lambda: scipy.linalg.lu_factor(a), "scipy lu_factor"),
            ("solve", lambda: tv.linalg.solve(A, B), lambda: np.linalg.solve(a, b),
             "numpy.linalg.solve"),
            ("det", lambda: tv.linalg.det(A), lambda: np.linalg.det(a), "numpy.linalg.det"),
            ("inv", lambda: tv.linalg.inv(A), lambda: np.linalg.inv(a), "numpy.linalg.inv"),
        ]
        for name, ours, reference, label in cases:
            t_ours = best_time(ours, repeats)
            t_ref = best_time(reference, repeats)
            print(f"{name:<7} {n:>5} {t_ours * 1e3:>12.2f} {t_ref * 1e3:>15.2f} "
                  f"{t_ours / t_ref:>7.1f}  {label}", flush=True)
        # The timings mean something only if both sides computed the same thing.
        np.testing.assert_allclose(tv.linalg.solve(A, B).numpy(), np.linalg.solve(a, b),
                                   rtol=1e-9, atol=1e-12)
        np.testing.assert_allclose(tv.linalg.inv(A).numpy(), np.linalg.inv(a), rtol=1e-9,
                                   atol=1e-12)


if __name__ == "__main__":
    main()
