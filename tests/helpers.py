"""Helpers shared by the test files: float steps and bit comparisons, option
records, conversions between the models' lists and the extension's objects,
the warning of an rk45 run cut short, the C++ check programs, the
scan for fused multiply-adds, and the memory layouts of the NumPy exchange
tests."""

import contextlib
import math
import os
import pathlib
import platform
import shlex
import shutil
import subprocess
import sys

import numpy as np
import pytest

import _Tavlex as tv
import ode_model

# --- floats ------------------------------------------------------------------------------------


def ulps_above(x, n=1):
    """The double n units in the last place above x."""
    for _ in range(n):
        x = math.nextafter(x, math.inf)
    return x


def ulps_below(x, n=1):
    """The double n units in the last place below x."""
    for _ in range(n):
        x = math.nextafter(x, -math.inf)
    return x


def bits(values):
    """Exact identity of a sequence of doubles, as hex strings (tells 0.0 from
    -0.0; a failing comparison shows the differing elements readably)."""
    return [float(v).hex() for v in values]


def same_bits(a, b):
    """Bit-for-bit equality of two floats (tells -0.0 from 0.0, NaN equals NaN)."""
    return math.copysign(1.0, a) == math.copysign(1.0, b) and (a == b or (a != a and b != b))


# --- option records ----------------------------------------------------------------------------


def options(cls, **fields):
    """A new `cls` record (RK45Options, GDOptions, ...) with the given fields set."""
    opts = cls()
    for name, value in fields.items():
        setattr(opts, name, value)
    return opts


# --- exchange between the models' lists and the extension's objects ----------------------------


def to_matrix(rows, cols=None):
    """A tv.Matrix from a list of rows (cols is needed only when rows is empty)."""
    if cols is None:
        cols = len(rows[0]) if rows else 0
    return tv.Matrix(len(rows), cols, [x for row in rows for x in row])


def rows_of(matrix):
    """The elements of a tv.Matrix as a list of rows of Python floats."""
    return matrix.numpy().tolist()


def elements(vector):
    """The elements of a tv.Vector as a list of Python floats."""
    return vector.numpy().tolist()


def library_grad(grad):
    """A gradient on lists (as the models take it) as the library calls it:
    Vector in, Vector out."""
    return lambda v: tv.Vector(grad([v[i] for i in range(len(v))]))


# --- rk45's warning when its attempts run out ---------------------------------------------------


def rk45_stop_message(t, t_end, max_steps):
    """The text of the RuntimeWarning of an rk45 run that ended at t < t_end."""
    return (
        f"rk45 stopped at t = {t!r} before t_end = {t_end!r}: "
        f"the attempt budget max_steps = {max_steps} ran out"
    )


@contextlib.contextmanager
def rk45_stops_short(t, t_end, max_steps):
    """Expects the block to give exactly one warning: rk45 stopped at t. The
    context value is the list of recorded warnings."""
    with pytest.warns(RuntimeWarning) as record:
        yield record
    assert [str(w.message) for w in record] == [rk45_stop_message(t, t_end, max_steps)]


def rk45_warns_if_short(times, t_end, max_steps):
    """rk45_stops_short when a record with these `times` ends short of t_end
    (ode_model.stops_short); otherwise nothing, and pytest's warnings-as-errors
    fails the test on any warning."""
    if ode_model.stops_short(times, t_end):
        return rk45_stops_short(times[-1], t_end, max_steps)
    return contextlib.nullcontext()


# --- C++ check programs and the module's machine code ------------------------------------------


# The folder above the module's: a CMake build tree when `make build` made it.
BUILD_DIR = pathlib.Path(tv.__file__).resolve().parent.parent


def require_make_build(what):
    """Skips the test unless the module under test was built in a CMake tree
    (by `make build`), the only place that also holds `what`. A module
    installed with pip comes without it."""
    if not (BUILD_DIR / "CMakeCache.txt").exists():
        pytest.skip(f"{what} is built only by `make build`; this _Tavlex is an installed one")


def check_program(name):
    """The path of the C++ check program `name`, which `make build` puts in
    the build tree's tests/ folder beside the module's. A module that was not
    built in a CMake tree (installed with pip) comes without the programs, and
    so does a tree configured with TAVLEX_BUILD_VARIANT_CHECKS=OFF: the test
    is skipped there with that reason. Anywhere else a missing program is a
    failure."""
    require_make_build(name)
    cache = BUILD_DIR / "CMakeCache.txt"
    if "TAVLEX_BUILD_VARIANT_CHECKS:BOOL=OFF" in cache.read_text().splitlines():
        pytest.skip(f"{name} is not built: {BUILD_DIR} has TAVLEX_BUILD_VARIANT_CHECKS=OFF")
    program = BUILD_DIR / "tests" / name
    assert program.exists(), f"{program} is missing: build with `make build`"
    return program


def run_check_program(name, *arguments):
    """Runs the C++ check program `name` (see check_program) and returns its
    output; it must exit with 0. Exit code 77 means this processor cannot run
    the instruction-set variant named in `arguments`: the test is skipped
    with the program's reason."""
    done = subprocess.run(
        [check_program(name), *arguments], capture_output=True, text=True, timeout=120
    )
    if done.returncode == 77:
        pytest.skip(done.stdout.strip() or f"this processor cannot run {' '.join(arguments)}")
    assert done.returncode == 0, done.stderr + done.stdout
    return done.stdout


# The processor the module runs on (under qemu-user the emulated one).
MACHINE = platform.machine()
# Set by tools/aarch64-python: every instruction is emulated, tens of times
# slower, so the few tests whose sizes make them slow shrink them.
EMULATED = bool(os.environ.get("TAVLEX_EMULATED"))
# Fused multiply-add mnemonics, and the multiplications of the widest vectors
# that the module's kernels must contain (mnemonic, operand marker).
FUSED = {
    "x86_64": ("vfmadd", "vfmsub", "vfnmadd", "vfnmsub"),
    "aarch64": ("fmadd", "fmsub", "fnmadd", "fnmsub", "fmla", "fmls"),
}
VECTOR_PRODUCTS = {
    "x86_64": [("vmulpd", "%ymm"), ("vmulpd", "%zmm")],
    "aarch64": [("fmul", ".2d")],
}


def python_command():
    """How to start this interpreter again in a child process: its own path,
    or the command in TAVLEX_PYTHON_COMMAND (tools/aarch64-python sets it: an
    emulated interpreter starts under the emulator)."""
    return shlex.split(os.environ.get("TAVLEX_PYTHON_COMMAND", "")) or [sys.executable]


def module_instructions():
    """The module's disassembled instructions, one string each (mnemonic and
    operands), by the disassembler of its processor (on another machine the
    cross one, aarch64-linux-gnu-objdump). objdump comes with binutils, which
    the compiler that built the module needs, so its absence is a broken
    toolchain and fails the test."""
    objdump = shutil.which(f"{MACHINE}-linux-gnu-objdump") or shutil.which("objdump")
    assert objdump is not None, "objdump (binutils) is missing: the build toolchain is incomplete"
    listing = subprocess.run(
        [objdump, "-d", "--no-show-raw-insn", tv.__file__],
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    return [line.split("\t", 1)[-1].lstrip() for line in listing.splitlines() if "\t" in line]


def fused_multiply_adds(instructions, machine=MACHINE):
    """The fused multiply-add instructions among `instructions` of `machine`."""
    return [i for i in instructions if i.startswith(FUSED[machine])]


# --- memory layouts of NumPy arrays --------------------------------------------------------------


def unaligned(values):
    """A float64 array whose data start one byte past an 8-byte boundary."""
    raw = bytearray(values.nbytes + 1)
    array = np.frombuffer(raw, dtype=np.float64, count=values.size, offset=1)
    array[...] = values.ravel()
    return array.reshape(values.shape)


# Views of a 6 x 7 array (row 2 and column 3 exist) in every layout a 2-D
# argument can arrive in.
MATRIX_LAYOUTS = {
    "c-order": lambda a: a,
    "transposed": lambda a: a.T,
    "fortran": np.asfortranarray,
    "reversed-rows": lambda a: a[::-1],
    "reversed-both": lambda a: a[::-1, ::-1],
    "negative-strides": lambda a: a[::2, ::-3],
    "every-other-column": lambda a: a[:, ::2],
    "zero-row-stride": lambda a: np.broadcast_to(a[2], (5, 7)),
    "one-column": lambda a: a[:, 3:4],
    "one-row-strided": lambda a: a[4:5, ::3],
    "unaligned": unaligned,
    "empty-rows": lambda a: a[:0],
    "empty-cols": lambda a: a[:, :0],
}

# Views of a 1-D array of at least 6 elements.
VECTOR_LAYOUTS = {
    "contiguous": lambda v: v,
    "reversed": lambda v: v[::-1],
    "strided": lambda v: v[::3],
    "zero-stride": lambda v: np.broadcast_to(v[5], 4),
    "unaligned": unaligned,
    "empty": lambda v: v[:0],
}
