"""Helpers shared by the test files: float steps and bit comparisons, option
records, the C++ check programs, the scan for fused multiply-adds, and the
memory layouts of the NumPy exchange tests."""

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


# --- C++ check programs and the module's machine code ------------------------------------------


def run_check_program(name, *arguments):
    """Runs the C++ check program `name` (built beside the module by `make
    build`) with `arguments` (the variant checks take an instruction-set
    variant). Exit code 77 means this processor cannot run the variant: the
    test is skipped with the program's reason. A module installed with pip
    comes without the programs, so the check is skipped there; in a `make`
    build a missing program is a failure."""
    module_dir = pathlib.Path(tv.__file__).resolve().parent
    program = module_dir.parent / "tests" / name
    if not program.exists() and module_dir.name != "module":
        pytest.skip(f"{name} is built only by `make build`; this _Tavlex is an installed one")
    assert program.exists(), f"{program} is missing: build with `make build`"
    done = subprocess.run([program, *arguments], capture_output=True, text=True, timeout=120)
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
    cross one, aarch64-linux-gnu-objdump); skips the test where none is
    installed."""
    objdump = shutil.which(f"{MACHINE}-linux-gnu-objdump") or shutil.which("objdump")
    if objdump is None:
        pytest.skip("objdump not available")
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
