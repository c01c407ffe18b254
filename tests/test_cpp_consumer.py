"""The C++ library as its users get it, three ways: an install prefix found by
CMake's find_package, pkg-config's flags on a plain compiler call, and
add_subdirectory of this tree (a shared library there, to check its exports).
Each way builds examples/cpp/tour.cpp and runs it; its printed bit patterns
must equal what the Python module computes for the same inputs here.

The builds live under <build>/consumer and are reused, so a rerun only
rebuilds what changed. The install prefix is filled from the build that made
the module being tested, so the library is not compiled again for it, and
every consumer is compiled by that build's compiler (GCC or Clang).
"""

import filecmp
import json
import math
import os
import pathlib
import shutil
import struct
import subprocess

import ninja
import pkgconf
import pytest

import _Tavlex as tv
import cmake

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(tv.__file__).resolve().parent.parent
WORK = BUILD / "consumer"
CMAKE = pathlib.Path(cmake.CMAKE_BIN_DIR) / "cmake"
NINJA = pathlib.Path(ninja.BIN_DIR) / "ninja"
TOUR = ROOT / "examples" / "cpp" / "tour.cpp"

pytestmark = [
    pytest.mark.skipif(
        not (BUILD / "CMakeCache.txt").exists(), reason="the module was not built in a CMake tree"
    ),
    # A sanitized libtavlex needs the sanitizer runtimes at every link; the
    # packaging is checked in the normal build.
    pytest.mark.skipif(
        bool(os.environ.get("TAVLEX_SANITIZED")), reason="packaging is checked in the normal build"
    ),
]


def run(*command, **kwargs):
    """Runs a command; on failure the assertion shows its whole output."""
    done = subprocess.run(
        [str(part) for part in command], capture_output=True, text=True, timeout=600, **kwargs
    )
    assert done.returncode == 0, f"{command}\n{done.stdout}\n{done.stderr}"
    return done.stdout


def cmake_build(source, build_dir, *defines):
    """Configures once (later builds re-run CMake themselves when needed), then builds."""
    if not (build_dir / "build.ninja").exists():
        generator = ["-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={NINJA}"]
        run(CMAKE, "-S", source, "-B", build_dir, *generator, *defines)
    run(CMAKE, "--build", build_dir)


def compiler():
    """The C++ compiler of the tested build."""
    return cache_entries(BUILD)["CMAKE_CXX_COMPILER"]


def cache_entries(build_dir):
    """CMakeCache.txt as {name: value}."""
    entries = {}
    for line in (build_dir / "CMakeCache.txt").read_text().splitlines():
        if line and not line.startswith(("#", "//")) and "=" in line:
            key, value = line.split("=", 1)
            entries[key.split(":", 1)[0]] = value
    return entries


def python_entries(build_dir):
    """Cache entries that FindPython or pybind11 would have left."""
    return sorted(
        key
        for key in cache_entries(build_dir)
        if key.lstrip("_").startswith(("Python", "PYTHON", "pybind11"))
    )


# ---------------------------------------------------------------------------
# What the tour must print: the same computations through the Python module.


def result_line(label, values):
    bits = "".join(f" {struct.unpack('<Q', struct.pack('<d', v))[0]:016x}" for v in values)
    return f"{label:<16}{bits}  #" + "".join(f" {v:.17g}" for v in values)


def text_line(label, text):
    return f"{label:<16} {text}"


@pytest.fixture(scope="module")
def tour_output():
    lines = []
    A = tv.Matrix(3, 3, [3.0, 2.0, -1.0, 2.0, -2.0, 4.0, -1.0, 0.5, -1.0])
    b = tv.Vector([1.0, -2.0, 0.0])
    lines.append(result_line("solve", tv.linalg.solve(A, b).numpy().tolist()))
    lines.append(result_line("det", [tv.linalg.det(A)]))
    with pytest.raises(RuntimeError) as singular:
        tv.linalg.solve(tv.Matrix(2, 2, [1.0, 2.0, 2.0, 4.0]), tv.Vector(2, 1.0))
    lines.append(text_line("singular", str(singular.value)))

    opts = tv.ode.RK45Options()
    opts.rtol, opts.atol = 1e-9, 1e-12
    sol = tv.ode.rk45(lambda t, y: -y, 0.0, 1.0, tv.Vector([1.0, 2.0]), opts)
    lines.append(text_line("rk45.points", str(len(sol.t))))
    lines.append(result_line("rk45.t_end", [sol.t[-1]]))
    lines.append(result_line("rk45.y_end", sol.y[-1].numpy().tolist()))

    Q = tv.Matrix(2, 2, [3.0, 1.0, 1.0, 2.0])
    c = tv.Vector([1.0, -2.0])
    bfgs_opts = tv.optim.BFGSOptions()
    bfgs_opts.tol = 1e-10
    result = tv.optim.bfgs(
        lambda x: (x - c).dot(tv.matvec(Q, x - c)),
        lambda x: tv.matvec(Q, x - c) * 2.0,
        tv.Vector(2),
        bfgs_opts,
    )
    lines.append(result_line("bfgs.x", result.x.numpy().tolist()))
    lines.append(result_line("bfgs.f_val", [result.f_val]))
    lines.append(text_line("bfgs.iterations", str(result.iterations)))
    lines.append(text_line("bfgs.message", result.message))
    return "".join(line + "\n" for line in lines)


@pytest.fixture(scope="module")
def messages_output():
    """What tests/consumer/messages.cpp must print: the module's own texts for the
    same values and the same failures."""
    huge = 2**33 + 5
    samples = [1e23, -0.0, 2.5e-5, -math.inf, math.inf, 0.1]
    lines = [f"matrix: {tv.Matrix(2, 3, samples)!r}", f"vector: {tv.Vector(samples)!r}"]
    failures = {
        "overflow": (ValueError, lambda: tv.Matrix(huge, huge)),
        "matrix index": (IndexError, lambda: tv.Matrix(2, 3)[huge, 1]),
        "vector index": (IndexError, lambda: tv.Vector(3)[huge]),
        "size mismatch": (ValueError, lambda: tv.Vector(3) + tv.Vector(2)),
        "data size": (ValueError, lambda: tv.Matrix(2, 3, [0.0] * 5)),
        "stalled": (
            RuntimeError,
            lambda: tv.ode.euler(lambda t, y: y, 1e20, 2e20, tv.Vector(1), 1.0),
        ),
    }
    for label, (kind, action) in failures.items():
        with pytest.raises(kind) as failure:
            action()
        lines.append(f"{label}: {failure.value}")
    return "".join(line + "\n" for line in lines)


# ---------------------------------------------------------------------------
# The install prefix, from the tested build.


def sync_tree(source, target):
    """Makes target a copy of source, touching only files whose bytes differ,
    so the consumer builds see unchanged headers and library as unchanged."""
    for path in source.rglob("*"):
        copy = target / path.relative_to(source)
        if path.is_dir():
            copy.mkdir(parents=True, exist_ok=True)
        elif not copy.exists() or not filecmp.cmp(path, copy, shallow=False):
            shutil.copy2(path, copy)
    for path in sorted(target.rglob("*"), reverse=True):
        if not (source / path.relative_to(target)).exists():
            path.rmdir() if path.is_dir() else path.unlink()


@pytest.fixture(scope="module")
def prefix():
    stage, prefix = WORK / "stage", WORK / "prefix"
    shutil.rmtree(stage, ignore_errors=True)
    for component in ("Tavlex_Development", "Tavlex_Runtime"):
        run(CMAKE, "--install", BUILD, "--prefix", stage, "--component", component)
    prefix.mkdir(parents=True, exist_ok=True)
    sync_tree(stage, prefix)
    return prefix


def test_install_holds_the_public_headers_and_no_internal_one(prefix):
    include = prefix / "include" / "tavlex"
    installed = {p.relative_to(include).as_posix() for p in include.rglob("*.hpp")}
    assert {"tavlex.hpp", "core/matrix.hpp", "linalg/solve.hpp", "ode/rk45.hpp"} <= installed
    # The kernels and the error-message builders stay inside the library.
    assert not [name for name in installed if "kernels" in name or name.endswith("errors.hpp")]
    # The umbrella header reaches every installed header.
    umbrella = run(
        compiler(), "-std=c++17", "-M", f"-I{prefix / 'include'}", include / "tavlex.hpp"
    )
    reached = {name for name in installed if str(include / name) in umbrella}
    assert reached == installed


@pytest.fixture(scope="module")
def package_build(prefix):
    """find_package against the prefix; also compiles every installed header
    alone, with the prefix as the only Tavlex include path."""
    build_dir = WORK / "package"
    defines = [
        "-DTAVLEX_CONSUMER_VIA=package",
        f"-DCMAKE_PREFIX_PATH={prefix}",
        f"-DCMAKE_CXX_COMPILER={compiler()}",
    ]
    cmake_build(ROOT / "tests" / "consumer", build_dir, *defines)
    return build_dir / "tour"


@pytest.fixture(scope="module")
def pkg_config_build(prefix):
    """The flags of tavlex.pc on a plain compiler call."""
    (pc_file,) = prefix.rglob("tavlex.pc")
    env = dict(os.environ, PKG_CONFIG_PATH=str(pc_file.parent))
    flags = run(pkgconf.get_executable(), "--cflags", "--libs", "tavlex", env=env).split()
    assert "-ltavlex" in flags
    program = WORK / "pkgconfig" / "tour"
    inputs = [TOUR, pc_file, *prefix.rglob("libtavlex*"), *prefix.rglob("*.hpp")]
    if not program.exists() or program.stat().st_mtime < max(p.stat().st_mtime for p in inputs):
        program.parent.mkdir(parents=True, exist_ok=True)
        run(compiler(), "-std=c++17", TOUR, *flags, "-o", program)
    return program


@pytest.fixture(scope="module")
def subdirectory_build():
    """The consumer project with this tree added as a subdirectory, a shared
    libtavlex, and neither a build type nor flags of its own."""
    build_dir = WORK / "subdirectory"
    defines = [
        "-DTAVLEX_CONSUMER_VIA=subdirectory",
        "-DBUILD_SHARED_LIBS=ON",
        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
        f"-DCMAKE_CXX_COMPILER={compiler()}",
    ]
    cmake_build(ROOT / "tests" / "consumer", build_dir, *defines)
    return build_dir


@pytest.fixture(scope="module")
def subdirectory_tour(subdirectory_build):
    return subdirectory_build / "tour"


@pytest.mark.parametrize(
    "way",
    ["package_build", "pkg_config_build", "subdirectory_tour"],
    ids=["find_package", "pkg-config", "add_subdirectory"],
)
def test_tour_prints_the_bits_the_module_computes(way, request, tour_output):
    assert run(request.getfixturevalue(way)) == tour_output


@pytest.mark.parametrize("way", ["package_build", "subdirectory_tour"])
def test_texts_with_numbers_read_as_the_module_writes_them(way, request, messages_output):
    program = request.getfixturevalue(way).parent / "messages"
    assert run(program) == messages_output


def test_subdirectory_builds_the_library_alone_and_leaves_the_parent_alone(subdirectory_build):
    cache = cache_entries(subdirectory_build)
    assert cache["CMAKE_BUILD_TYPE"] == ""
    assert python_entries(subdirectory_build) == []
    commands = (subdirectory_build / "compile_commands.json").read_text()
    assert "python/module.cpp" not in commands and "tests/cpp/" not in commands
    built = run(NINJA, "-C", subdirectory_build, "-t", "targets", "all")
    assert "_Tavlex" not in built and "kernel_variants" not in built
    # The library's floating-point flags are its own, not its users'.
    (tour,) = [c for c in json.loads(commands) if c["file"].endswith("tour.cpp")]
    assert "-ffp-contract" not in tour["command"]


def test_shared_library_exports_the_interface_and_hides_the_internals(subdirectory_build):
    (library,) = (subdirectory_build / "tavlex").glob("libtavlex.so.*.*.*")
    exported = run("nm", "-D", "-C", "--defined-only", library)
    interface = [
        "Tavlex::linalg::solve(",
        "Tavlex::Matrix::matmul(",
        "Tavlex::ode::rk45(",
        "Tavlex::optim::bfgs(",
        "typeinfo for Tavlex::linalg::SingularMatrixError",
    ]
    assert [name for name in interface if name not in exported] == []
    # The library's own symbols are there (hundreds, in namespaces detail), but
    # not in its dynamic symbol table; libstdc++'s template instances may be.
    assert "Tavlex::detail::" in run("nm", "-C", "--defined-only", library)
    assert [line for line in exported.splitlines() if "Tavlex::" in line and "detail" in line] == []


def test_cxx_only_configure_never_looks_for_python():
    """A top-level configure with TAVLEX_PYTHON=OFF and no Python on PATH."""
    build_dir = WORK / "cxx-only"
    shutil.rmtree(build_dir, ignore_errors=True)
    # PATH: CMake and the compiler's tools, each linked into a folder of its own.
    tools = build_dir / "tools"
    tools.mkdir(parents=True)
    for tool in ["c++", "as", "ld", "ar", "ranlib"]:
        (tools / tool).symlink_to(shutil.which(tool))
    path = f"{CMAKE.parent}{os.pathsep}{tools}"
    assert [name for name in ["python", "python3"] if shutil.which(name, path=path)] == []
    env = {"PATH": path, "CXX": "c++"}
    generator = ["-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={NINJA}"]
    out = run(CMAKE, "-S", ROOT, "-B", build_dir, *generator, "-DTAVLEX_PYTHON=OFF", env=env)
    assert "Python" not in out
    assert python_entries(build_dir) == []
    assert cache_entries(build_dir)["TAVLEX_INSTALL"] == "ON"
