"""The C++ program shown in the documentation builds against the library
and prints what the page says it prints. (The Python examples of the pages
run as doctests: see testpaths in pyproject.toml.)"""

import os
import pathlib
import shutil
import subprocess

import pytest

from helpers import BUILD_DIR, require_make_build

DOCS = pathlib.Path(__file__).resolve().parent.parent / "docs"
ROOT = DOCS.parent


@pytest.fixture(scope="module")
def library_archive():
    # `make build` leaves the static library beside the module folder.
    require_make_build("the C++ library")
    archive = BUILD_DIR / "libtavlex.a"
    assert archive.exists(), f"{archive} is missing: build with `make build`"
    return archive


def test_cpp_first_steps_prints_the_documented_output(library_archive, tmp_path):
    compiler = os.environ.get("CXX") or shutil.which("g++") or shutil.which("c++")
    assert compiler, "no C++ compiler on PATH"
    flags = ["-std=c++17", "-O2", "-ffp-contract=off", "-Wall", "-Wextra", "-Werror"]
    if os.environ.get("TAVLEX_SANITIZED"):
        # The archive of `make sanitize` is instrumented and needs the runtimes.
        flags += ["-fsanitize=address,undefined"]
    program = tmp_path / "first_steps"
    source = DOCS / "examples" / "first_steps.cpp"
    command = [
        compiler,
        *flags,
        f"-I{ROOT / 'include'}",
        str(source),
        str(library_archive),
        "-o",
        program,
    ]
    built = subprocess.run(command, capture_output=True, text=True, timeout=300)
    assert built.returncode == 0, built.stderr
    done = subprocess.run([program], capture_output=True, text=True, timeout=60, check=True)
    assert done.stdout == (DOCS / "examples" / "first_steps.out").read_text()
