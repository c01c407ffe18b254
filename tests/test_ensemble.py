"""examples/ensemble.py on a small Dask cluster.

Two single-threaded worker processes integrate 40 pendulums with rk45; the
gathered arrays must equal a serial run in this process bit for bit, and
closing the cluster must end every process it started. The example's own
functions are imported, so this checks the code the example runs.
"""

import multiprocessing.resource_tracker
import os
import sys
from pathlib import Path

import numpy as np
import psutil
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "examples"))
import ensemble

MEMBERS = (5, 8)  # damping values x release angles
CHUNKS = 8


@pytest.fixture(scope="module")
def chunks():
    return np.array_split(ensemble.sweep_parameters(*MEMBERS), CHUNKS)


def test_cluster_results_equal_serial_bits_and_no_worker_outlives_the_cluster(chunks):
    serial = ensemble.run_serial(chunks)
    # Spawning processes starts the interpreter's resource tracker, a helper
    # that lives as long as this process; start it first so that only the
    # cluster's own processes count as new below.
    multiprocessing.resource_tracker.ensure_running()
    me = psutil.Process()
    before = {p.pid for p in me.children(recursive=True)}

    with ensemble.dask_client(n_workers=2) as client:
        worker_pids = client.run(os.getpid)
        spread = ensemble.run_on_cluster(client, chunks, timeout=60)
        started = [p for p in me.children(recursive=True) if p.pid not in before]

    assert len(worker_pids) == 2 and os.getpid() not in worker_pids.values()
    assert {pid for pid in worker_pids.values()} <= {p.pid for p in started}
    assert ensemble.identical(serial, spread)
    _, alive = psutil.wait_procs(started, timeout=10)
    assert alive == []
    assert [p for p in me.children(recursive=True) if p.pid not in before] == []

    # The arrays hold every member's whole solution: starts, ends and layout.
    members = MEMBERS[0] * MEMBERS[1]
    lengths = spread["lengths"]
    assert spread["summary"].shape == (members, len(ensemble.SUMMARY_COLUMNS))
    assert lengths.shape == (members,) and lengths.sum() == len(spread["t"]) == len(spread["y"])
    starts = np.concatenate([[0], np.cumsum(lengths)[:-1]])
    params = np.concatenate(chunks)
    np.testing.assert_array_equal(
        spread["y"][starts], np.column_stack([params[:, 1], np.zeros(members)])
    )
    np.testing.assert_array_equal(spread["t"][starts + lengths - 1], ensemble.T_END)
    np.testing.assert_array_equal(spread["summary"][:, 0], lengths - 1)


def _one_ulp_up(a):
    b = a.copy()
    b.flat[3] = np.nextafter(b.flat[3], np.inf)
    return b


@pytest.mark.parametrize(
    "change, same",
    [
        (lambda a: a.copy(), True),
        (_one_ulp_up, False),
        (lambda a: a[:-1].copy(), False),
        (lambda a: a.astype(np.float32), False),
    ],
    ids=["copy", "one-ulp", "shorter", "dtype"],
)
def test_identical_compares_bits_shape_and_dtype(change, same):
    a = np.linspace(0.5, 3.0, 7)
    assert ensemble.identical({"y": a}, {"y": change(a)}) is same


def test_identical_tells_signed_zeros_apart_and_matches_nans():
    assert not ensemble.identical({"y": np.array([0.0])}, {"y": np.array([-0.0])})
    assert ensemble.identical({"y": np.array([np.nan])}, {"y": np.array([np.nan])})
    assert not ensemble.identical({"y": np.zeros(2)}, {"t": np.zeros(2)})
