"""The C++ library as its users get it, three ways: an install prefix found by
CMake's find_package, pkg-config's flags on a plain compiler call, and
add_subdirectory of this tree (a shared library there, to check its exports).
Each way builds examples/cpp/tour.cpp and runs it; its printed bit patterns
must equal what the Python module computes for the same inputs here. The
find_package way runs twice: with the pip cmake that builds the module, and
with the distribution's own, older cmake (Debian 12's 3.25, which `make test`
installs when missing), which also configures, builds and installs the C++
library alone.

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
import re
import shutil
import struct
import subprocess
import tomllib

import pytest

import _Tavlex as tv

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(tv.__file__).resolve().parent.parent

# Everything here starts from the CMake tree that built the module, with the
# build tools of requirements-dev.txt. A module installed with pip comes from
# neither, so the whole file is skipped there (before those imports).
if not (BUILD / "CMakeCache.txt").exists():
    pytest.skip("the module was not built in a CMake tree (`make build`)", allow_module_level=True)

import ninja  # noqa: E402
import pkgconf  # noqa: E402

import cmake  # noqa: E402

WORK = BUILD / "consumer"
CMAKE = pathlib.Path(cmake.CMAKE_BIN_DIR) / "cmake"
DISTRO_CMAKE = pathlib.Path("/usr/bin/cmake")
NINJA = pathlib.Path(ninja.BIN_DIR) / "ninja"
TOUR = ROOT / "examples" / "cpp" / "tour.cpp"

# A sanitized libtavlex needs the sanitizer runtimes at every link; the
# packaging is checked in the normal build.
pytestmark = pytest.mark.skipif(
    bool(os.environ.get("TAVLEX_SANITIZED")), reason="packaging is checked in the normal build"
)


def run(*command, **kwargs):
    """Runs a command; on failure the assertion shows its whole output."""
    done = subprocess.run(
        [str(part) for part in command], capture_output=True, text=True, timeout=600, **kwargs
    )
    assert done.returncode == 0, f"{command}\n{done.stdout}\n{done.stderr}"
    return done.stdout


def cmake_build(source, build_dir, *defines, cmake_program=CMAKE):
    """Configures once (later builds re-run CMake themselves when needed), then builds."""
    if not (build_dir / "build.ninja").exists():
        generator = ["-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={NINJA}"]
        run(cmake_program, "-S", source, "-B", build_dir, *generator, *defines)
    run(cmake_program, "--build", build_dir)


def cmake_program(which):
    """The pip cmake, or the distribution's (skips where it is missing)."""
    if which == "pip":
        return CMAKE
    if not DISTRO_CMAKE.exists():
        pytest.skip(f"{DISTRO_CMAKE} is missing: `make test` installs Debian's cmake")
    return DISTRO_CMAKE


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


def install(cmake_program, build_dir, work):
    """The C++ package of build_dir installed into work/prefix (synced from a
    fresh stage, so unchanged files keep their times)."""
    stage, prefix = work / "stage", work / "prefix"
    shutil.rmtree(stage, ignore_errors=True)
    for component in ("Tavlex_Development", "Tavlex_Runtime"):
        run(cmake_program, "--install", build_dir, "--prefix", stage, "--component", component)
    prefix.mkdir(parents=True, exist_ok=True)
    sync_tree(stage, prefix)
    return prefix


@pytest.fixture(scope="module")
def prefix():
    return install(CMAKE, BUILD, WORK)


@pytest.fixture(scope="module")
def distro_prefix():
    """A top-level C++-only build of this tree by the distribution's cmake,
    installed: the library alone, with the options' defaults."""
    distro_cmake = cmake_program("distro")
    work = WORK / "distro-cmake"
    defines = ["-DTAVLEX_PYTHON=OFF", f"-DCMAKE_CXX_COMPILER={compiler()}"]
    cmake_build(ROOT, work / "build", *defines, cmake_program=distro_cmake)
    return install(distro_cmake, work / "build", work)


def test_install_holds_the_public_headers_and_no_internal_one(prefix):
    include = prefix / "include" / "tavlex"
    installed = {p.relative_to(include).as_posix() for p in include.rglob("*.hpp")}
    assert {"tavlex.hpp", "core/matrix.hpp", "linalg/solve.hpp", "ode/rk45.hpp"} <= installed
    # The folders decide: every header under include/ and no other (none of
    # src/), beside the generated version header.
    tree = ROOT / "include" / "tavlex"
    public = {p.relative_to(tree).as_posix() for p in tree.rglob("*.hpp")}
    assert installed == public | {"version.hpp"}
    # No installed header declares the library's internals.
    internal = re.compile(r"namespace\s+[\w:]*\bdetail\s*\{")
    assert [name for name in installed if internal.search((include / name).read_text())] == []
    # The umbrella header reaches every installed header.
    umbrella = run(
        compiler(), "-std=c++17", "-M", f"-I{prefix / 'include'}", include / "tavlex.hpp"
    )
    reached = {name for name in installed if str(include / name) in umbrella}
    assert reached == installed


def consume_package(prefix, build_dir, cmake_program):
    """find_package against the prefix; also compiles every installed header
    alone, with the prefix as the only Tavlex include path."""
    defines = [
        "-DTAVLEX_CONSUMER_VIA=package",
        f"-DCMAKE_PREFIX_PATH={prefix}",
        f"-DCMAKE_CXX_COMPILER={compiler()}",
    ]
    cmake_build(ROOT / "tests" / "consumer", build_dir, *defines, cmake_program=cmake_program)
    return build_dir / "tour"


@pytest.fixture(scope="module")
def package_build(prefix):
    return consume_package(prefix, WORK / "package", CMAKE)


@pytest.fixture(scope="module")
def distro_package_build(distro_prefix):
    return consume_package(distro_prefix, WORK / "distro-cmake" / "package", DISTRO_CMAKE)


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
    ["package_build", "distro_package_build", "pkg_config_build", "subdirectory_tour"],
    ids=["find_package", "find_package-distro-cmake", "pkg-config", "add_subdirectory"],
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
    assert "python/" not in commands and "tests/cpp/" not in commands
    built = run(NINJA, "-C", subdirectory_build, "-t", "targets", "all")
    assert "_Tavlex" not in built and "kernel_variants" not in built
    # Nor the static library of this tree's own programs.
    assert list(subdirectory_build.rglob("libtavlex_internal*")) == []
    # The library's floating-point flags are its own, not its users'.
    (tour,) = [c for c in json.loads(commands) if c["file"].endswith("tour.cpp")]
    assert "-ffp-contract" not in tour["command"]


# A sample of the public interface that a shared library must export: free
# functions of each area, a member function, and the type information that lets
# a user catch the singularity error.
EXPORTED_INTERFACE = [
    "Tavlex::linalg::solve(",
    "Tavlex::Matrix::matmul(",
    "Tavlex::ode::rk45(",
    "Tavlex::optim::bfgs(",
    "typeinfo for Tavlex::linalg::SingularMatrixError",
]


def test_shared_library_exports_the_interface_and_hides_the_internals(subdirectory_build):
    (library,) = (subdirectory_build / "tavlex").glob("libtavlex.so.*.*.*")
    exported = run("nm", "-D", "-C", "--defined-only", library)
    assert [name for name in EXPORTED_INTERFACE if name not in exported] == []
    # The library's own symbols are there (hundreds, in namespaces detail), but
    # not in its dynamic symbol table; libstdc++'s template instances may be.
    assert "Tavlex::detail::" in run("nm", "-C", "--defined-only", library)
    assert [line for line in exported.splitlines() if "Tavlex::" in line and "detail" in line] == []


@pytest.mark.parametrize("which", ["pip", "distro"], ids=["pip-cmake", "distro-cmake"])
def test_cxx_only_configure_never_looks_for_python_nor_adds_test_programs(which):
    """A top-level configure with TAVLEX_PYTHON=OFF and no Python on PATH."""
    build_dir = WORK / f"cxx-only-{which}"
    shutil.rmtree(build_dir, ignore_errors=True)
    # PATH: CMake and the compiler's tools, each linked into a folder of its own.
    tools = build_dir / "tools"
    tools.mkdir(parents=True)
    for tool in ["c++", "as", "ld", "ar", "ranlib"]:
        (tools / tool).symlink_to(shutil.which(tool))
    (tools / "cmake").symlink_to(cmake_program(which))
    path = str(tools)
    assert [name for name in ["python", "python3"] if shutil.which(name, path=path)] == []
    env = {"PATH": path, "CXX": "c++"}
    generator = ["-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={NINJA}"]
    out = run(
        tools / "cmake", "-S", ROOT, "-B", build_dir, *generator, "-DTAVLEX_PYTHON=OFF", env=env
    )
    assert "Python" not in out
    assert python_entries(build_dir) == []
    assert cache_entries(build_dir)["TAVLEX_INSTALL"] == "ON"
    # The check programs and kernel_rates (-march=native) only on request.
    targets = run(NINJA, "-C", build_dir, "-t", "targets", "all")
    assert "libtavlex.a" in targets
    assert [
        name for name in ["kernel_variants", "substitutions", "kernel_rates"] if name in targets
    ] == []


def test_version_header_carries_the_project_version(prefix):
    program = WORK / "version" / "version"
    program.parent.mkdir(parents=True, exist_ok=True)
    source = program.with_suffix(".cpp")
    source.write_text(
        "#include <cstdio>\n#include <tavlex/version.hpp>\n"
        'int main() { std::printf("%d.%d.%d\\n", TAVLEX_VERSION_MAJOR, TAVLEX_VERSION_MINOR,'
        " TAVLEX_VERSION_PATCH); }\n"
    )
    run(compiler(), "-std=c++17", f"-I{prefix / 'include'}", source, "-o", program)
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    assert run(program) == project["version"] + "\n"


@pytest.mark.parametrize(
    "statement, warns",
    [
        ("v.normalized();", True),
        ("Tavlex::linalg::solve(A, v);", True),
        ("A.transpose();", True),
        ("Tavlex::Vector w = v.normalized(); (void)w;", False),
    ],
    ids=["member", "function", "matrix", "kept"],
)
def test_a_discarded_result_is_a_compile_warning(prefix, statement, warns, request):
    source = WORK / "nodiscard" / f"{request.node.callspec.id}.cpp"
    source.parent.mkdir(parents=True, exist_ok=True)
    source.write_text(
        "#include <tavlex/tavlex.hpp>\n"
        "void use(const Tavlex::Matrix& A, const Tavlex::Vector& v) { " + statement + " }\n"
    )
    done = subprocess.run(
        [compiler(), "-std=c++17", "-fsyntax-only", "-Werror", f"-I{prefix / 'include'}", source],
        capture_output=True,
        text=True,
    )
    if warns:
        assert done.returncode != 0
        assert "nodiscard" in done.stderr or "unused-result" in done.stderr, done.stderr
    else:
        assert done.returncode == 0, done.stderr
