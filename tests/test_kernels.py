"""The fast kernels behind the containers give the bits of the plain loops.

The matrix product is blocked, packed and vectorised, element-wise results are
built in one pass, max/min scan in lanes, matvec runs rows side by side and the
NumPy exchange copies blocks: none of it may change a single bit of a result.
Small cases are checked against plain-Python models of the operation order,
large ones against NumPy running the same order (NumPy's element-wise multiply
and add are separately rounded IEEE operations), and every instruction-set
variant of the product against the plain loop by a C++ check program.
"""

import math
import os
import pathlib
import subprocess
import textwrap

import numpy as np
import pytest

import _Tavlex as tv
import core_model
from helpers import (
    EMULATED,
    MACHINE,
    MATRIX_LAYOUTS,
    VECTOR_LAYOUTS,
    VECTOR_PRODUCTS,
    fused_multiply_adds,
    module_instructions,
    python_command,
    run_check_program,
)

SPECIALS = [0.0, -0.0, math.inf, -math.inf, math.nan, 5e-324, 1.7976931348623157e308]


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64)


def assert_same_bits(got, want):
    """Bit-for-bit equality; a NaN only has to meet a NaN (an addition of two
    NaNs may pass on either payload, depending on the operand order)."""
    got, want = np.asarray(got, dtype=np.float64), np.asarray(want, dtype=np.float64)
    assert got.shape == want.shape
    both_nan = np.isnan(got) & np.isnan(want)
    mismatch = (bits(got) != bits(want)) & ~both_nan
    assert not mismatch.any(), (
        f"{mismatch.sum()} elements differ, first at {np.argwhere(mismatch)[0]}: "
        f"{got[mismatch][0]!r} vs {want[mismatch][0]!r}"
    )


def spread(gen, shape, special_every=0):
    """Values over many orders of magnitude (every rounding matters), with about
    one element in `special_every` replaced by a signed zero, an infinity, a
    NaN, a subnormal or the largest double."""
    values = gen.uniform(-1, 1, shape) * 10.0 ** gen.integers(-12, 12, shape)
    if special_every:
        mask = gen.random(shape) < 1 / special_every
        values[mask] = gen.choice(SPECIALS, size=int(mask.sum()))
    return values


def ordered_matmul(a, b):
    """NumPy running the same order over whole rows: one j at a time."""
    c = np.zeros((a.shape[0], b.shape[1]))
    with np.errstate(all="ignore"):
        for j in range(a.shape[1]):
            c = a[:, j : j + 1] * b[j : j + 1, :] + c
    return c


# "avx512-blocking": the AVX-512 tiling run with AVX2 instructions, so that
# its logic is checked where AVX-512 itself is missing.
@pytest.mark.parametrize("variant", ["portable", "avx2", "avx512", "avx512-blocking"])
def test_every_kernel_variant_matches_the_plain_loops(variant):
    assert "results equal to the plain loops" in run_check_program("kernel_variants", variant)


@pytest.mark.parametrize(
    "n, m, p",
    [(8, 8, 8), (16, 16, 16), (7, 9, 70), (13, 37, 29), (6, 700, 1), (1, 300, 17), (25, 2, 90)],
    ids=["8^3", "16^3", "7x9x70", "13x37x29", "long-j", "one-row", "short-j"],
)
def test_blocked_product_matches_the_python_model(n, m, p):
    gen = np.random.default_rng(n * 1000 + m * 10 + p)
    a, b = spread(gen, (n, m), special_every=3 * m), spread(gen, (m, p), special_every=3 * m)
    with np.errstate(all="ignore"):
        want = core_model.matmul(a.tolist(), b.tolist(), p)
    assert_same_bits((tv.Matrix(a) @ tv.Matrix(b)).numpy(), np.array(want).reshape(n, p))


@pytest.mark.parametrize(
    "n, m, p, special_every",
    [
        (121, 257, 131, 0),
        (127, 513, 33, 0),
        (5, 40, 1025, 0),
        (200, 300, 250, 0),
        (121, 257, 131, 300),
        (64, 600, 64, 600),
    ],
    ids=[
        "block-edges",
        "three-j-blocks",
        "two-panels",
        "square-ish",
        "specials",
        "sparse-specials",
    ],
)
def test_large_product_matches_the_same_order_in_numpy(n, m, p, special_every):
    gen = np.random.default_rng(n + m + p)
    a, b = spread(gen, (n, m), special_every), spread(gen, (m, p), special_every)
    got = (tv.Matrix(a) @ tv.Matrix(b)).numpy()
    assert_same_bits(got, ordered_matmul(a, b))
    # The check can tell orders apart: the same products summed over j from
    # the last to the first round differently on these operands.
    if not special_every:
        assert not np.array_equal(got, ordered_matmul(a[:, ::-1], b[::-1, :]))


@pytest.mark.parametrize(
    "left, right",
    [((0, 40), (40, 300)), ((40, 300), (300, 0)), ((300, 0), (0, 40))],
    ids=["no-rows", "no-cols", "no-inner"],
)
def test_empty_products_are_positive_zeros(left, right):
    c = (tv.Matrix(*left, -0.0) @ tv.Matrix(*right, -0.0)).numpy()
    assert c.shape == (left[0], right[1])
    assert_same_bits(c, np.zeros(c.shape))


def test_product_of_negative_zeros_starts_from_positive_zero():
    # 0.0 + (-0.0) is 0.0: every element starts at +0.0 and stays there.
    for n in (3, 40):
        c = (tv.Matrix(n, n, -0.0) @ tv.Matrix(n, n, 1.0)).numpy()
        assert_same_bits(c, np.zeros((n, n)))


ELEMENTWISE = [
    ("a + b", lambda a, b: a + b, lambda x, y: x + y),
    ("a - b", lambda a, b: a - b, lambda x, y: x - y),
    ("a * s", lambda a, b: a * 0.7, lambda x, y: x * 0.7),
    ("s * a", lambda a, b: 0.7 * a, lambda x, y: 0.7 * x),
    ("a / s", lambda a, b: a / 3.0, lambda x, y: (1.0 / 3.0) * x),
    ("-a", lambda a, b: -a, lambda x, y: -x),
]


@pytest.mark.parametrize("op, ours, same_in_numpy", ELEMENTWISE, ids=[e[0] for e in ELEMENTWISE])
def test_elementwise_results_match_numpy_bit_for_bit(op, ours, same_in_numpy):
    gen = np.random.default_rng(11)
    x, y = spread(gen, (37, 29), 10), spread(gen, (37, 29), 10)
    with np.errstate(all="ignore"):
        want = same_in_numpy(x, y)
    assert_same_bits(ours(tv.Matrix(x), tv.Matrix(y)).numpy(), want)
    assert_same_bits(ours(tv.Vector(x.ravel()), tv.Vector(y.ravel())).numpy(), want.ravel())


EXTREME_CASES = {
    "nan-first": [math.nan, 1.0, 2.0],
    "nan-later": [1.0, math.nan, 3.0, math.nan],
    "only-nans-after": [-1.0] + [math.nan] * 20,
    "negative-zero-first": [-0.0, 0.0, -1.0],
    "positive-zero-first": [0.0, -0.0, -1.0],
    "zero-after-negatives": [-1.0, -2.0] * 9 + [-0.0, 0.0],
    "zero-tie-in-lanes": [-3.0] * 11 + [0.0] + [-0.0] * 10,
    # -0.0 sits in the last lane, 0.0 right after it in the first lane.
    "zero-tie-across-lanes": [-3.0] + [-1.0] * 7 + [-0.0, 0.0] + [-1.0] * 7,
    "zero-tie-across-lanes-min": [3.0] + [1.0] * 7 + [0.0, -0.0] + [1.0] * 7,
    "infinities": [-math.inf, 1.0, math.inf, -5.0, math.inf],
    "single": [4.5],
    "nine": [3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0, 6.0, 5.0],
}


@pytest.mark.parametrize("name", list(EXTREME_CASES))
def test_max_and_min_keep_the_sequential_scan_semantics(name):
    values = EXTREME_CASES[name]
    for container in (tv.Vector(np.array(values)), tv.Matrix(np.array([values]))):
        assert bits(container.max()) == bits(core_model.largest(values))
        assert bits(container.min()) == bits(core_model.smallest(values))


@pytest.mark.parametrize("length", [1, 7, 8, 9, 16, 17, 1000, 1003])
def test_max_and_min_of_random_data_with_nans_and_zeros(length):
    gen = np.random.default_rng(length)
    values = gen.choice([-0.0, 0.0, -1.0, -2.0, math.nan, -0.5], size=length).tolist()
    for start in (values, [-3.0, *values], [math.nan, *values]):
        v = tv.Vector(np.array(start))
        assert bits(v.max()) == bits(core_model.largest(start))
        assert bits(v.min()) == bits(core_model.smallest(start))
    big = spread(gen, length, 5)
    assert bits(tv.Vector(big).max()) == bits(core_model.largest(big.tolist()))
    assert bits(tv.Matrix(big.reshape(1, -1)).min()) == bits(core_model.smallest(big.tolist()))


@pytest.mark.parametrize("rows, cols", [(0, 3), (3, 0), (1, 1), (4, 4), (5, 7), (9, 13), (11, 2)])
def test_matvec_matches_the_python_model(rows, cols):
    gen = np.random.default_rng(rows * 100 + cols)
    a, x = spread(gen, (rows, cols), 6), spread(gen, cols, 6)
    with np.errstate(all="ignore"):
        want = core_model.matvec(a.tolist(), x.tolist())
    assert_same_bits(tv.matvec(tv.Matrix(a), tv.Vector(x)).numpy(), np.array(want))


def test_large_matvec_matches_the_same_order_in_numpy():
    gen = np.random.default_rng(5)
    a, x = spread(gen, (1001, 517), 700), spread(gen, 517, 700)
    y = np.zeros(1001)
    with np.errstate(all="ignore"):
        for j in range(517):
            y = a[:, j] * x[j] + y
    assert_same_bits(tv.matvec(tv.Matrix(a), tv.Vector(x)).numpy(), y)


# Doubles whose bits must come through unchanged: a signalling NaN, a NaN with
# a payload and its sign set, negative zero, the smallest subnormal.
ODD_BITS = [0x7FF0000000000001, 0xFFF8DEADBEEF0001, 0x8000000000000000, 0x0000000000000001]


def odd_matrix():
    base = np.arange(1.0, 43.0).reshape(6, 7)
    base.view(np.uint64).flat[[0, 9, 20, 41]] = ODD_BITS
    return base


@pytest.mark.parametrize("layout", list(MATRIX_LAYOUTS))
def test_matrix_from_any_layout_copies_every_bit(layout):
    view = MATRIX_LAYOUTS[layout](odd_matrix())
    m = tv.Matrix(view)
    assert m.shape() == view.shape
    out = m.numpy()
    assert np.array_equal(out.view(np.uint64), np.ascontiguousarray(view).view(np.uint64))
    assert out.flags.c_contiguous and out.flags.owndata


@pytest.mark.parametrize("layout", list(VECTOR_LAYOUTS))
def test_vector_from_any_layout_copies_every_bit(layout):
    view = VECTOR_LAYOUTS[layout](odd_matrix().ravel())
    out = tv.Vector(view).numpy()
    assert np.array_equal(out.view(np.uint64), np.ascontiguousarray(view).view(np.uint64))


@pytest.mark.skipif(
    bool(os.environ.get("TAVLEX_SANITIZED")),
    reason="AddressSanitizer's shadow memory and redzones change the peak",
)
def test_product_memory_stays_within_operands_and_a_small_workspace():
    # A 4000 x 4000 result (122 MiB) from two 7.8 MiB operands: the peak may
    # grow by the result and the packing workspace (at most 2.3 MiB), so a
    # hidden copy of either operand or of the result would show. VmHWM is the
    # peak of this process's own memory (ru_maxrss would start from the peak
    # of the forking parent). Under emulation 2000 rows and columns (31 MiB,
    # operands of 3.9 MiB each) keep a copy visible at an eighth of the work.
    n = 2000 if EMULATED else 4000
    script = textwrap.dedent(f"""
        import re, _Tavlex as tv
        def peak():
            status = open("/proc/self/status").read()
            return int(re.search(r"VmHWM:\\s+(\\d+) kB", status).group(1)) * 1024
        a, b = tv.Matrix({n}, 256, 0.5), tv.Matrix(256, {n}, 0.25)
        before = peak()
        c = a @ b
        after = peak()
        assert c[{n - 1}, {n - 1}] == 32.0
        print(after - before)
    """)
    if not pathlib.Path("/proc/self/status").exists():
        pytest.skip("needs /proc/self/status")
    done = subprocess.run(
        [*python_command(), "-c", script], capture_output=True, text=True, check=True, timeout=600
    )
    growth = int(done.stdout)
    result = n * n * 8
    assert result <= growth < result + 4 * 2**20


def test_module_has_no_fused_multiply_add_and_has_wide_variants():
    instructions = module_instructions()
    assert fused_multiply_adds(instructions) == []
    # The variants really are compiled for their instruction sets.
    for mnemonic, operand in VECTOR_PRODUCTS[MACHINE]:
        assert any(i.startswith(mnemonic) and operand in i for i in instructions), operand
