"""Core containers against NumPy: time ours / time NumPy on the same inputs.

Prints one table: the matrix product at n = 256, 512, 1024, 2048 (also as a share
of this core's unfused multiply-add peak, measured in the same run, beside
NumPy's share of the fused multiply-add peak its BLAS runs at); element-wise
operations, reductions, matvec and the NumPy exchange on 10^6 elements
(1000 x 1000 matrices, vectors of 10^6); then the peak memory of a
4000 x 4000 product.

Both sides run single-threaded in the same worker process, in alternating
rounds, and each figure is the minimum over many repetitions (the machine is
shared with other work).
The NumPy anchor runs twice: once with OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE
removed from the worker's environment (the ratio that counts), once with the
environment as the machine sets it. Run with --quick for a short smoke run.
"""

import json
import pathlib
import sys
import time

from harness import SINGLE_THREAD, anchored_runs, best_pair, core_peaks, run_worker
from summary import record


def cases(np, tv):
    """(label, size, ours, numpy_equivalent, flops) for every benchmarked operation."""
    rng = np.random.default_rng(7)
    out = []
    for n in (256, 512, 1024, 2048):
        an, bn = rng.standard_normal((n, n)), rng.standard_normal((n, n))
        a, b = tv.Matrix(an), tv.Matrix(bn)
        out.append(
            (
                "matmul  a @ b",
                f"{n}x{n}",
                lambda a=a, b=b: a @ b,
                lambda an=an, bn=bn: an @ bn,
                2 * n**3,
            )
        )
    side = 1000
    an, bn = rng.standard_normal((side, side)), rng.standard_normal((side, side))
    a, b = tv.Matrix(an), tv.Matrix(bn)
    vn = rng.standard_normal(side)
    v = tv.Vector(vn)
    size = "1000x1000"
    out += [
        ("Matrix a + b", size, lambda: a + b, lambda: an + bn, 0),
        ("Matrix a - b", size, lambda: a - b, lambda: an - bn, 0),
        ("Matrix a * s", size, lambda: a * 2.5, lambda: an * 2.5, 0),
        ("Matrix a / s", size, lambda: a / 3.0, lambda: an / 3.0, 0),
        ("Matrix -a", size, lambda: -a, lambda: -an, 0),
        ("Matrix sum", size, a.sum, an.sum, 0),
        ("Matrix norm_frobenius", size, a.norm_frobenius, lambda: np.linalg.norm(an), 0),
        ("Matrix max", size, a.max, an.max, 0),
        ("Matrix min", size, a.min, an.min, 0),
        ("matvec(A, x)", size, lambda: tv.matvec(a, v), lambda: an @ vn, 0),
        ("Matrix(array)", size, lambda: tv.Matrix(an), lambda: np.array(an), 0),
        ("Matrix(array.T)", size, lambda: tv.Matrix(an.T), lambda: np.array(an.T, order="C"), 0),
        ("Matrix.numpy()", size, a.numpy, an.copy, 0),
    ]
    xn, yn = rng.standard_normal(10**6), rng.standard_normal(10**6)
    x, y = tv.Vector(xn), tv.Vector(yn)
    size = "10^6"
    out += [
        ("Vector x + y", size, lambda: x + y, lambda: xn + yn, 0),
        ("Vector x * s", size, lambda: x * 2.5, lambda: xn * 2.5, 0),
        ("Vector x / s", size, lambda: x / 3.0, lambda: xn / 3.0, 0),
        ("Vector dot", size, lambda: x.dot(y), lambda: xn @ yn, 0),
        ("Vector sum", size, x.sum, xn.sum, 0),
        ("Vector max", size, x.max, xn.max, 0),
        ("Vector(array)", size, lambda: tv.Vector(xn), lambda: np.array(xn), 0),
        ("Vector.numpy()", size, x.numpy, xn.copy, 0),
    ]
    return out


def worker(quick):
    import numpy as np
    import threadpoolctl

    import _Tavlex as tv

    threadpoolctl.threadpool_limits(1)
    blas = [i for i in threadpoolctl.threadpool_info() if i["user_api"] == "blas"]
    rows = []
    for label, size, ours, theirs, flops in cases(np, tv):
        repeat = 1 if quick else (3 if flops > 10**8 else 15)
        rounds = 1 if quick else 4
        t_ours, t_np = best_pair(ours, theirs, rounds, repeat, 1.0 if quick else 5.0)
        rows.append({"label": label, "size": size, "ours": t_ours, "numpy": t_np, "flops": flops})
    print(json.dumps({"blas": blas, "rows": rows}))


def peak_memory_worker(n):
    """Peak resident growth of one n x n product beyond its operands. VmHWM is
    this process's own peak (ru_maxrss would include the forking parent's)."""
    import re

    import _Tavlex as tv

    def peak():
        status = pathlib.Path("/proc/self/status").read_text()
        return int(re.search(r"VmHWM:\s+(\d+) kB", status).group(1)) * 1024

    a, b = tv.Matrix(n, n, 0.5), tv.Matrix(n, n, 0.25)
    before = peak()
    t = time.perf_counter()
    c = a @ b
    seconds = time.perf_counter() - t
    after = peak()
    assert c[0, 0] == 0.125 * n
    print(json.dumps({"n": n, "growth": after - before, "result": 8 * n * n, "seconds": seconds}))


def main():
    quick = "--quick" in sys.argv
    peak, fused_peak, targets = core_peaks("with the product")
    anchor, as_set = anchored_runs(__file__, "--worker", *(["--quick"] if quick else []))
    head = (
        f"{'operation':24} {'size':>10} {'ours ms':>9} {'NumPy ms':>9} {'ratio':>6}"
        f" {'GFLOP/s':>8} | {'NumPy ms':>9} {'ratio':>6}  (as set)"
    )
    print(head)
    print("-" * len(head))
    for row, other in zip(anchor["rows"], as_set["rows"], strict=True):
        ours = min(row["ours"], other["ours"])
        rate = f"{row['flops'] / ours / 1e9:8.1f}" if row["flops"] else " " * 8
        print(
            f"{row['label']:24} {row['size']:>10} {ours * 1e3:9.3f} {row['numpy'] * 1e3:9.3f}"
            f" {ours / row['numpy']:6.2f} {rate} | {other['numpy'] * 1e3:9.3f}"
            f" {ours / other['numpy']:6.2f}"
        )
        if row["flops"]:
            target = targets.versus_reference("matmul", int(row["size"].split("x")[0]))
        else:
            target = "<= 1.1"
        record(row["label"], row["size"], ours / row["numpy"], target, "ours / NumPy time")
    for row, other in zip(anchor["rows"], as_set["rows"], strict=True):
        if row["flops"]:
            # Large products must run close to what separate multiplies and
            # adds allow where a target applies; the rest are for reference.
            n = int(row["size"].split("x")[0])
            share = row["flops"] / min(row["ours"], other["ours"]) / 1e9 / peak
            record(
                f"{row['label']} share",
                row["size"],
                share,
                targets.product_share(n),
                "GFLOP/s / unfused peak",
            )
            if fused_peak is not None:
                # How close the reference comes to its own ceiling on this
                # core in the same minutes: what the machine lets a product
                # keep of its peak.
                numpy_share = row["flops"] / min(row["numpy"], other["numpy"]) / 1e9 / fused_peak
                record(
                    f"{row['label']} NumPy share",
                    row["size"],
                    numpy_share,
                    None,
                    "NumPy GFLOP/s / fused peak",
                )
    n = 1000 if quick else 4000
    mem = run_worker(__file__, SINGLE_THREAD, "--memory", str(n))
    mib = 1024 * 1024
    print(
        f"\npeak memory of a {n}x{n} product: grew {mem['growth'] / mib:.1f} MiB while computing"
        f" (result {mem['result'] / mib:.1f} MiB, so {(mem['growth'] - mem['result']) / mib:.1f}"
        f" MiB of workspace) in {mem['seconds']:.2f} s"
    )
    record(
        "peak memory of a product",
        f"{n}x{n}",
        (mem["growth"] - mem["result"]) / mib,
        "<= 8",
        "MiB beyond the result",
    )


if __name__ == "__main__":
    if "--worker" in sys.argv:
        worker("--quick" in sys.argv)
    elif "--memory" in sys.argv:
        peak_memory_worker(int(sys.argv[sys.argv.index("--memory") + 1]))
    else:
        main()
