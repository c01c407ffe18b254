"""The C++ library cross-compiled for AArch64 Linux and run under qemu-user.

Debian's cross compiler (cmake/aarch64-linux-gnu.cmake, no Python) builds the
library and the C++ variant checks; the tour of examples/cpp is built against
an install of that library (find_package, every installed header compiled on
its own too), and so is the program that prints the library's texts with
numbers. On AArch64 only the portable kernels exist, made of NEON
vectors: the variant checks compare them with the plain loops there, and the
tour must print exactly the bits the x86-64 module computes here, through the
same comparison as tests/test_cpp_consumer.py.

Selected by the `cross` marker and left out of `make test`: `make
cross-check` installs the toolchain and the emulator and runs this file. The
builds live under <build>/cross-aarch64 and are reused.
"""

import pathlib
import shutil
import subprocess

import pytest

from test_cpp_consumer import (  # noqa: F401 (the fixtures of this file's tests too)
    BUILD,
    CMAKE,
    ROOT,
    cmake_build,
    messages_output,
    run,
    tour_output,
)

pytestmark = pytest.mark.cross

TRIPLE = "aarch64-linux-gnu"
SYSROOT = pathlib.Path("/usr") / TRIPLE
TOOLCHAIN = ROOT / "cmake" / f"{TRIPLE}.cmake"
WORK = BUILD / "cross-aarch64"
# The elimination checked on matrices up to 130 x 130 (every leaf, tile and
# row-block boundary; seconds under emulation, where the largest take
# minutes); the x86-64 runs of `make test` cover the depth blocks beyond.
CHECKS = {"kernel_variants": [], "linalg_variants": ["130"]}


def emulate(program, *arguments):
    """Runs an AArch64 program under qemu-user with the target's C and C++
    runtime from the cross sysroot; returns the finished process."""
    return subprocess.run(
        ["qemu-aarch64", "-L", str(SYSROOT), str(program), *arguments],
        capture_output=True,
        text=True,
        timeout=600,
    )


@pytest.fixture(scope="module")
def library_build():
    """The library and the variant checks, with the library's own flags and
    warnings as errors."""
    missing = [tool for tool in (f"{TRIPLE}-g++", "qemu-aarch64") if shutil.which(tool) is None]
    if missing:
        pytest.fail(f"{', '.join(missing)} missing: `make cross-check` installs them")
    build_dir = WORK / "library"
    defines = [
        f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}",
        "-DTAVLEX_PYTHON=OFF",
        "-DTAVLEX_BUILD_VARIANT_CHECKS=ON",
        "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON",
    ]
    cmake_build(ROOT, build_dir, *defines)
    return build_dir


@pytest.fixture(scope="module")
def cross_tour(library_build):
    """The tour built against an install of the cross-compiled library."""
    prefix = WORK / "prefix"
    run(CMAKE, "--install", library_build, "--prefix", prefix)
    build_dir = WORK / "consumer"
    defines = [
        f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}",
        "-DTAVLEX_CONSUMER_VIA=package",
        f"-DCMAKE_PREFIX_PATH={prefix}",
    ]
    cmake_build(ROOT / "tests" / "consumer", build_dir, *defines)
    return build_dir / "tour"


@pytest.mark.parametrize("check", list(CHECKS))
def test_portable_kernels_match_the_plain_loops_on_aarch64(library_build, check):
    done = emulate(library_build / "tests" / check, "portable", *CHECKS[check])
    assert done.returncode == 0, done.stderr + done.stdout
    # Only the portable kernels were built: the x86-64 names are unknown.
    done = emulate(library_build / "tests" / check, "avx2")
    assert (done.returncode, done.stderr) == (2, "unknown variant avx2\n")


def test_tour_prints_the_bits_the_x86_64_module_computes(cross_tour, tour_output):  # noqa: F811
    done = emulate(cross_tour)
    assert done.returncode == 0, done.stderr
    assert done.stdout == tour_output


def test_texts_with_numbers_read_as_the_x86_64_module_writes_them(cross_tour, messages_output):  # noqa: F811
    done = emulate(cross_tour.parent / "messages")
    assert done.returncode == 0, done.stderr
    assert done.stdout == messages_output


def test_library_has_no_fused_multiply_add(library_build):
    # GCC fuses a multiply and an add on AArch64 unless told not to; the
    # library's flags forbid it, and the portable kernels are NEON code.
    listing = run(f"{TRIPLE}-objdump", "-d", "--no-show-raw-insn", library_build / "libtavlex.a")
    instructions = [line.split("\t")[1:] for line in listing.splitlines() if "\t" in line]
    mnemonics = [fields[0].strip() for fields in instructions if fields]
    fused = {"fmadd", "fmsub", "fnmadd", "fnmsub", "fmla", "fmls"}
    assert [m for m in mnemonics if m in fused] == []
    assert any(fields[0].strip() == "fmul" and ".2d" in "".join(fields) for fields in instructions)
