"""Timing helpers shared by the benchmarks.

In the comparisons with NumPy's BLAS, both sides run single-threaded in one
worker process, in alternating rounds, and each figure is the minimum over
many repetitions of the thread's CPU time (the machine is shared with other
work: wall time would also count the spells when the scheduler ran another
process, and calls longer than a scheduling slice almost never run without
one; the peaks of kernel_rates are timed the same way). The worker runs
twice: once with OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE removed from its
environment (the anchor whose ratio counts), once with the environment as the
machine sets it.
"""

import json
import os
import pathlib
import subprocess
import sys
import time

BLAS_OVERRIDES = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS")
SINGLE_THREAD = {name: "1" for name in THREAD_VARIABLES}


def best_pair(ours, theirs, rounds, repeat, budget):
    """Minimum CPU times of ours() and theirs(): `rounds` rounds, each timing
    one side `repeat` times in a row (so its data stay in cache, as in a loop)
    and then the other, so that a busy spell of the machine hits both sides."""
    best = [float("inf"), float("inf")]
    start = time.perf_counter()
    for _ in range(rounds):
        for side, fn in enumerate((ours, theirs)):
            fn()  # first touch of memory, caches
            for _ in range(repeat):
                t = time.thread_time()
                fn()
                best[side] = min(best[side], time.thread_time() - t)
        if time.perf_counter() - start > budget:
            break
    return best


def best_wall_times(runs, repeats):
    """Smallest wall time of each of `runs` (callables), over `repeats` rounds
    that call each in turn, so that a slow spell of the machine (a busy host,
    a clock still rising) hits all of them; and each one's last result. For
    the callback benchmarks, whose runs are short and whose Python callables
    belong in the timing."""
    best = [float("inf")] * len(runs)
    results = [None] * len(runs)
    for _ in range(repeats):
        for k, run in enumerate(runs):
            start = time.perf_counter()
            results[k] = run()
            best[k] = min(best[k], time.perf_counter() - start)
    return best, results


def best_wall_time(run, repeats):
    """best_wall_times of one run: its smallest wall time and last result."""
    (best,), (result,) = best_wall_times([run], repeats)
    return best, result


def run_worker(script, env_changes, *args):
    """Runs `script` with `args` in a fresh process whose environment has
    `env_changes` applied (None removes a variable); returns the JSON object
    on its last line of output."""
    env = dict(os.environ)
    for name, value in env_changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    done = subprocess.run(
        [sys.executable, script, *args], env=env, check=True, capture_output=True, text=True
    )
    return json.loads(done.stdout.strip().splitlines()[-1])


def anchored_runs(script, *args):
    """The worker run twice, single-threaded: with the BLAS overrides removed
    (the anchor) and as set. Prints the settings and the BLAS each run used;
    the worker's JSON must carry threadpoolctl's BLAS records as "blas"."""
    machine = {name: os.environ.get(name) for name in BLAS_OVERRIDES}
    anchor = run_worker(script, {**SINGLE_THREAD, **{name: None for name in BLAS_OVERRIDES}}, *args)
    as_set = run_worker(script, SINGLE_THREAD, *args)

    def describe(result):
        return ", ".join(
            f"{b['internal_api']} {b['version']} {b['architecture']} "
            f"threads={b['num_threads']} ({os.path.basename(b['filepath'])})"
            for b in result["blas"]
        )

    print(
        "machine settings: "
        + ", ".join(f"{k}={v if v is not None else '(unset)'}" for k, v in machine.items())
    )
    print(f"anchor (both unset): {describe(anchor)}")
    print(f"as set:              {describe(as_set)}")
    return anchor, as_set


def kernel_rates(*args):
    """The JSON of the kernel_rates program built beside the module: the
    unfused multiply-add peak of this core per vector width ("peak", GFLOP/s)
    and its widest width ("widest"); with --variants, the rates of every
    kernel variant."""
    import _Tavlex

    program = pathlib.Path(_Tavlex.__file__).resolve().parent.parent / "benchmarks" / "kernel_rates"
    done = subprocess.run([program, *args], check=True, capture_output=True, text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


class Targets:
    """The speed targets that apply to this core, from its peaks (core_peaks).

    Where separate multiplies and adds reach the fused multiply-add peak
    within 15 % (a core with add pipes of its own, such as AMD Zen 2 to 4),
    results defined without fused multiply-adds cost nothing in speed, so the
    product and the factorizations must be at least as fast as NumPy's and
    SciPy's BLAS and LAPACK. Elsewhere (Intel cores, whose adds share the
    multiply pipes) the fused peak is twice the unfused one and the older
    limits stand. The two kinds are told apart at a ratio of 1.75: on a core
    shared with another hardware thread the unfused loop, which needs all four
    pipes, loses more than the fused one in busy spells (an AMD EPYC measured
    between 1.0 and 1.52, an Intel Xeon 2.0). With 512-bit vectors the large
    product and lu have shares of the unfused peak to reach; every core, a
    share for lu."""

    def __init__(self, unfused, fused, width):
        self.close_peaks = fused is not None and fused <= 1.75 * unfused
        self.wide = width == "512"

    def versus_reference(self, routine, n):
        """Target of ours / reference time (product, lu, solve, det, inv)."""
        if routine == "matmul":
            return "<= 1.0" if self.close_peaks and 256 <= n <= 2048 else "<= 1.25"
        if n < 300:
            return None
        return "<= 1.0" if self.close_peaks else "<= 1.5"

    def product_share(self, n):
        """Target of the product's share of the unfused peak."""
        return ">= 0.85" if self.wide and n >= 1000 else None

    def lu_share(self, n):
        """Target of lu's share of the unfused peak."""
        if n < 1000:
            return None
        return ">= 0.70" if self.wide else ">= 0.60"


def core_peaks(where):
    """This core's peaks at its widest vectors, in GFLOP/s: separate vector
    multiplies and adds, each one flop per lane (the convention of 2 n^3
    flops for the product), which our kernels are measured against; and
    fused multiply-adds, two flops per lane, which NumPy's BLAS is measured
    against (None where the core has none); and the Targets that follow from
    them. Printed, and recorded as reference rows."""
    from summary import record

    rates = kernel_rates()
    width = rates["widest"]
    unfused = rates["peak"][width]
    fused = rates.get("fused", {}).get(width)
    print(f"unfused multiply-add peak of this core: {unfused:.1f} GFLOP/s ({width}-bit)")
    record("unfused mul+add peak", f"{width}-bit, {where}", unfused, None, "GFLOP/s")
    if fused is not None:
        print(f"fused multiply-add peak of this core: {fused:.1f} GFLOP/s ({width}-bit)")
        record("fused mul-add peak", f"{width}-bit, {where}", fused, None, "GFLOP/s")
    return unfused, fused, Targets(unfused, fused, width)
