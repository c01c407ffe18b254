"""Hostile sizes and endless re-entry: clear errors at once, and the process survives.

Sizes here are either beyond 64 bits or the largest container, so they are
refused before any allocation, or far beyond this machine's memory, so the
allocation itself fails (MemoryError) without a page being touched. No test
requests storage that would fit: a size like 2**31 doubles (16 GiB) would be
really allocated and filled.
"""

import resource
import subprocess
import sys

import numpy as np
import pytest

import _Tavlex as tv

OVERFLOW_2_32 = "matrix size 4294967296x4294967296 overflows the element count"
TALL = 2**62  # rows of a matrix without columns: no storage, whatever the row count
SINGULAR = "matrix is singular (pivot ~ 0)"


@pytest.mark.parametrize(
    "make, exc, message",
    [
        (lambda: tv.Matrix.zeros(2**32, 2**32), ValueError, OVERFLOW_2_32),
        (lambda: tv.Matrix.ones(2**32, 2**32), ValueError, OVERFLOW_2_32),
        (lambda: tv.Matrix.eye(2**32), ValueError, OVERFLOW_2_32),
        (lambda: tv.Vector(2**60), ValueError, "vector too long"),
        (lambda: tv.Vector(2**61, 1.0), ValueError, "vector too long"),
        # Products and results whose shape has no storage behind it.
        (lambda: tv.Matrix(2**32, 0) @ tv.Matrix(0, 2**32), ValueError, OVERFLOW_2_32),
        # A wide matrix is refused before A^T A (2**32 x 2**32) is formed.
        (lambda: tv.linalg.lstsq(tv.Matrix(0, 2**32), tv.Vector(0)), RuntimeError, SINGULAR),
        (lambda: tv.matvec(tv.Matrix(TALL, 0), tv.Vector(0)), ValueError, "vector too long"),
        # Five characters of text per row of an empty matrix.
        (lambda: repr(tv.Matrix(TALL, 0)), ValueError, "text form too long"),
        (lambda: str(tv.Matrix(2**64 - 1, 0)), ValueError, "text form too long"),
        (lambda: tv.Matrix(TALL, 0).numpy(), ValueError, None),  # NumPy's own size limit
    ],
    ids=[
        "zeros",
        "ones",
        "eye",
        "Vector(2**60)",
        "Vector(2**61, fill)",
        "matmul",
        "lstsq",
        "matvec",
        "repr",
        "str",
        "numpy",
    ],
)
def test_sizes_beyond_64_bits_or_any_container(make, exc, message):
    with pytest.raises(exc) as info:
        make()
    if message is not None:
        assert str(info.value) == message


def machine_memory():
    """Bytes of memory and swap, or None where the kernel would grant any request."""
    with open("/proc/sys/vm/overcommit_memory") as mode:
        if mode.read().strip() == "1":  # always overcommit: the fill would exhaust the machine
            return None
    fields = {}
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            name, value = line.split(":")
            fields[name] = int(value.split()[0]) * 1024
    return fields["MemTotal"] + fields["SwapTotal"]


EIGHT_TIB = 2**43
beyond_memory = pytest.mark.skipif(
    machine_memory() is None or machine_memory() >= EIGHT_TIB // 2,
    reason="needs a machine whose memory is far below 8 TiB and no unconditional overcommit",
)


def peak_resident():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


@pytest.mark.real_allocator
@beyond_memory
@pytest.mark.parametrize(
    "make",
    [
        lambda: tv.Matrix(2**20, 2**20),
        lambda: tv.Matrix(2**20, 2**20, 1.5),
        lambda: tv.Matrix.zeros(2**20, 2**20),
        lambda: tv.Matrix.eye(2**20),
        lambda: tv.Vector(2**40),
        lambda: tv.Vector(2**40, -1.0),
        # Zero strides: 2**40 elements over one double of real memory.
        lambda: tv.Matrix(np.broadcast_to(np.float64(1.0), (2**20, 2**20))),
        lambda: tv.Vector(np.broadcast_to(np.float64(1.0), (2**40,))),
        lambda: tv.Matrix(2**40, 0) @ tv.Matrix(0, 1),
        lambda: repr(tv.Matrix(2**40, 0)),  # 5 TiB of text
    ],
    ids=[
        "Matrix",
        "Matrix-fill",
        "zeros",
        "eye",
        "Vector",
        "Vector-fill",
        "Matrix-zero-strides",
        "Vector-zero-stride",
        "matmul",
        "repr",
    ],
)
def test_eight_tib_beyond_the_machine_raises_memory_error_at_once(make):
    before = peak_resident()
    with pytest.raises(MemoryError):
        make()
    # Refused up front: no page of the request was written.
    assert peak_resident() - before < 64 * 2**20


def test_shapes_without_elements_stay_cheap_whatever_their_size():
    tall, wide = tv.Matrix(TALL, 0), tv.Matrix(0, TALL)
    assert tall.T().shape() == (0, TALL) and wide.T().shape() == (TALL, 0)
    assert (tall @ tv.Matrix(0, 0)).shape() == (TALL, 0)
    assert (tall + tall).shape() == (-tall).shape() == (tall * 2.0).shape() == (TALL, 0)
    assert tall.apply(None).shape() == (TALL, 0)
    assert tall.sum() == tall.norm_frobenius() == tv.linalg.norm_frobenius(wide) == 0.0
    assert tall.row(TALL - 1) == [] and wide.col(TALL - 1) == []
    assert repr(wide) == f"Matrix(0x{TALL}):\n"
    assert tv.Matrix(2**40, 0).numpy().shape == (2**40, 0)
    # Zero strides and a zero extent: an array of 2**59 rows without elements.
    assert tv.Matrix(np.broadcast_to(np.float64(1.0), (2**59, 0))).shape() == (2**59, 0)
    for make, message in [
        (tall.col, "col index out of range"),
        (wide.row, "row index out of range"),
    ]:
        with pytest.raises(IndexError, match=f"^{message}$"):
            make(0)
    with pytest.raises(ValueError, match=r"^LU decomposition requires square matrices$"):
        tv.linalg.lu(tall)


def test_zero_and_negative_strides_over_a_large_array():
    # One array with a zero stride (rows repeat) and a negative one (columns
    # run backwards) across 2**16 rows: the byte offsets are signed.
    base = np.arange(16.0)
    view = np.lib.stride_tricks.as_strided(base[15:], shape=(2**16, 16), strides=(0, -8))
    m = tv.Matrix(view)
    assert m.shape() == (2**16, 16)
    assert m.row(0) == m.row(2**16 - 1) == [float(15 - j) for j in range(16)]
    np.testing.assert_array_equal(m.numpy(), view)
    v = tv.Vector(view[:, 3])
    assert len(v) == 2**16 and v.min() == v.max() == 12.0
    reverse = tv.Vector(np.lib.stride_tricks.as_strided(base[15:], shape=(16,), strides=(-8,)))
    assert list(reverse) == [float(15 - j) for j in range(16)]


REENTRY = """
import sys
import _Tavlex as tv

def rhs(t, y):
    return tv.ode.rk4(rhs, 0.0, 1.0, y, 0.5).y[-1]

def objective(v):
    return tv.optim.numerical_grad(objective, v).norm()

def element(x):
    return tv.Matrix(1, 1, [x]).apply(element).sum()

runs = [lambda: tv.ode.rk4(rhs, 0.0, 1.0, tv.Vector([1.0]), 0.5),
        lambda: tv.optim.numerical_grad(objective, tv.Vector([1.0])),
        lambda: element(1.0)]
for limit in (1000, 10**6):
    sys.setrecursionlimit(limit)
    for run in runs:
        try:
            run()
        except RecursionError:
            print("RecursionError")
"""


def test_endless_reentry_raises_recursion_error():
    # Callables that call the routine that calls them, without end: each
    # level puts Python, the binding layer and the library on the C stack.
    # The interpreter measures that stack itself, so even with the recursion
    # limit raised far beyond what the stack holds, the re-entry ends in
    # RecursionError rather than a crash.
    result = subprocess.run(
        [sys.executable, "-c", REENTRY], capture_output=True, text=True, timeout=300, check=False
    )
    assert (result.returncode, result.stdout) == (0, "RecursionError\n" * 6), result.stderr[-2000:]
