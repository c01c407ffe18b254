"""The C++ library cross-compiled for 64-bit Windows and run under Wine.

Debian's MinGW-w64 compiler (cmake/mingw-w64-x86_64.cmake, no Python) builds
the library twice: static, with the C++ variant checks and the substitution
check, and as a DLL. Each is installed into a prefix of its own (the DLL's is
<build>/mingw/prefix, the static library's <build>/mingw/prefix-static), and
tests/consumer builds the C++ tour and the program that prints the library's
texts against each through find_package, as a Windows user of the package
would. Wine runs them all as headless console programs, on this machine's
own processor: every kernel variant it supports runs, and the tour must print
exactly the bits the Linux module computes here. Windows is an LLP64
platform (`long` has 32 bits), so the texts with sizes beyond 32 bits must
come out as the module writes them too.

Selected by the `cross` marker and left out of `make test`: `make
windows-check` installs the toolchain and Wine and runs this file. The builds
and Wine's own prefix live under <build>/mingw and are reused.
"""

import os
import pathlib
import shutil
import subprocess

import pytest

from helpers import fused_multiply_adds
from test_cpp_consumer import (  # noqa: F401 (the fixtures of this file's tests too)
    BUILD,
    CMAKE,
    EXPORTED_INTERFACE,
    ROOT,
    cmake_build,
    messages_output,
    run,
    tour_output,
)

pytestmark = pytest.mark.cross

TRIPLE = "x86_64-w64-mingw32"
COMPILER = f"{TRIPLE}-g++-posix"
TOOLCHAIN = ROOT / "cmake" / "mingw-w64-x86_64.cmake"
# Debian's wine64 keeps its launcher and server in the package's folder.
WINE = pathlib.Path("/usr/lib/wine/wine64")
WINESERVER = pathlib.Path("/usr/lib/wine/wineserver")
WORK = BUILD / "mingw"
KINDS = {"static": "OFF", "shared": "ON"}
VARIANTS = ["portable", "avx2", "avx512"]
# Exit code of a variant check on a processor without that instruction set.
UNSUPPORTED = 77


def compiler_runtime_folders():
    """Where the MinGW runtime DLLs (libstdc++, libgcc, winpthreads) are."""
    libgcc = run(COMPILER, "-print-libgcc-file-name").strip()
    return [pathlib.Path(libgcc).parent, pathlib.Path("/usr") / TRIPLE / "lib"]


@pytest.fixture(scope="module")
def wine_env():
    """Wine's environment: a prefix of its own (made on first use, about 20 s),
    no debug chatter, the compiler's runtime DLLs on its search path; one
    server kept alive while the tests run, so each program starts at once."""
    if shutil.which(COMPILER) is None or not WINE.exists():
        pytest.fail(f"{COMPILER} or {WINE} missing: `make windows-check` installs them")
    env = dict(
        os.environ,
        WINEPREFIX=str(WORK / "wine"),
        WINEDEBUG="-all",
        WINEPATH=";".join(str(folder) for folder in compiler_runtime_folders()),
    )
    # The server runs in the prefix's folder, which must exist first.
    (WORK / "wine").mkdir(parents=True, exist_ok=True)
    subprocess.run([WINESERVER, "--persistent"], env=env, check=True)
    # Wine's own services start with the prefix and outlive the program that
    # started them: started here with no pipes, they hold none of a test's open.
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run([WINE, "wineboot", "--init"], env=env, check=True, timeout=300, **quiet)
    yield env
    subprocess.run([WINESERVER, "--kill"], env=env, check=False)


def wine(env, program, *arguments, dll_folder=None):
    """Runs a Windows console program under Wine; returns the finished
    process. Its text-mode output ends lines with CR LF, which the text
    decoding turns back into LF."""
    if dll_folder is not None:
        env = dict(env, WINEPATH=f"{dll_folder};{env['WINEPATH']}")
    return subprocess.run(
        [WINE, program, *arguments], capture_output=True, text=True, timeout=600, env=env
    )


def build_library(kind):
    """The library as a static library (with the check programs) or a DLL,
    with the library's own flags and warnings as errors; returns its build
    folder."""
    if shutil.which(COMPILER) is None:
        pytest.fail(f"{COMPILER} missing: `make windows-check` installs it")
    build_dir = WORK / kind
    defines = [
        f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}",
        "-DTAVLEX_PYTHON=OFF",
        f"-DBUILD_SHARED_LIBS={KINDS[kind]}",
        f"-DTAVLEX_BUILD_VARIANT_CHECKS={'ON' if kind == 'static' else 'OFF'}",
        "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON",
    ]
    cmake_build(ROOT, build_dir, *defines)
    return build_dir


@pytest.fixture(scope="module", params=list(KINDS))
def library_build(request):
    return request.param, build_library(request.param)


@pytest.fixture(scope="module")
def installed(library_build):
    """The package installed from that build, and the consumer programs
    (tour, texts) built against it through find_package."""
    kind, build_dir = library_build
    prefix = WORK / ("prefix" if kind == "shared" else f"prefix-{kind}")
    run(CMAKE, "--install", build_dir, "--prefix", prefix)
    consumer = WORK / f"consumer-{kind}"
    defines = [
        f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}",
        "-DTAVLEX_CONSUMER_VIA=package",
        f"-DCMAKE_PREFIX_PATH={prefix}",
    ]
    cmake_build(ROOT / "tests" / "consumer", consumer, *defines)
    return kind, prefix, consumer


def run_consumer(installed, wine_env, name):
    _, prefix, consumer = installed
    done = wine(wine_env, consumer / f"{name}.exe", dll_folder=prefix / "bin")
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_tour_prints_the_bits_the_linux_module_computes(installed, wine_env, tour_output):  # noqa: F811
    assert run_consumer(installed, wine_env, "tour") == tour_output


def test_texts_with_numbers_read_as_the_linux_module_writes_them(
    installed,
    wine_env,
    messages_output,  # noqa: F811
):
    assert run_consumer(installed, wine_env, "messages") == messages_output


def test_install_holds_the_cmake_package_and_the_library_of_its_kind(installed):
    kind, prefix, consumer = installed
    package = prefix / "lib" / "cmake" / "Tavlex"
    assert (package / "TavlexConfig.cmake").is_file()
    # Users of the DLL, and only they, compile its declarations as dllimport.
    targets = (package / "TavlexTargets.cmake").read_text()
    assert ("TAVLEX_DLL" in targets) == (kind == "shared")
    imported = run(f"{TRIPLE}-objdump", "-p", consumer / "tour.exe")
    if kind == "shared":
        # The DLL in bin, its import library in lib; the tour loads the DLL.
        assert (prefix / "bin" / "libtavlex.dll").is_file()
        assert (prefix / "lib" / "libtavlex.dll.a").is_file()
        assert "DLL Name: libtavlex.dll" in imported
    else:
        assert (prefix / "lib" / "libtavlex.a").is_file()
        assert "libtavlex.dll" not in imported


@pytest.fixture(scope="module")
def static_build():
    return build_library("static")


@pytest.mark.parametrize("check", ["kernel_variants", "linalg_variants"])
@pytest.mark.parametrize("variant", VARIANTS)
def test_every_kernel_variant_matches_the_plain_loops_on_windows(
    static_build, wine_env, check, variant
):
    done = wine(wine_env, static_build / "tests" / f"{check}.exe", variant)
    if done.returncode == UNSUPPORTED:
        pytest.skip(done.stdout.strip() or f"this processor cannot run the {variant} variant")
    assert done.returncode == 0, done.stderr + done.stdout


def test_substitutions_match_on_windows(static_build, wine_env):
    done = wine(wine_env, static_build / "tests" / "substitutions.exe")
    assert done.returncode == 0, done.stderr + done.stdout


def test_library_has_no_fused_multiply_add(static_build):
    listing = run(f"{TRIPLE}-objdump", "-d", "--no-show-raw-insn", static_build / "libtavlex.a")
    instructions = [
        line.split("\t", 1)[-1].lstrip() for line in listing.splitlines() if "\t" in line
    ]
    assert fused_multiply_adds(instructions) == []
    # The AVX2 variants are there (and so scanned), not compiled away.
    assert any(i.startswith("vmulpd") and "%ymm" in i for i in instructions)


def test_dll_exports_the_interface_and_hides_the_internals():
    dll = build_library("shared") / "libtavlex.dll"
    table = run(f"{TRIPLE}-objdump", "-p", dll)
    exports = table[table.index("[Ordinal/Name Pointer] Table") :]
    exported = run("c++filt", input=exports)
    assert [name for name in EXPORTED_INTERFACE if name not in exported] == []
    assert "Tavlex::detail::" not in exported
