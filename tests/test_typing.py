"""The stubs against the module and against typed code.

stubtest compares every name, kind and signature of the stubs with the
imported module (the allowlist names the binding artefacts it may not
match), and the package's stub of its private extension (tavlex/_native.pyi)
with that extension; `mypy --strict` checks the examples,
tests/typing/check_types.py and the user script tests/typing/use_tavlex.py,
whose `# type: ignore[code]` lines must each suppress a real error, so stubs
too loose to catch those mistakes fail the run. All run at once, each in its
own process, since each spends most of its time reading NumPy's stubs.
"""

import os
import pathlib
import subprocess
import sys

import pytest

pytest.importorskip("mypy", reason="the typing checks need mypy (pip install '.[test]')")
# The stubs do not depend on how the module was compiled: `make test` checks
# them, and the sanitizer run need not read NumPy's stubs a second time.
pytestmark = pytest.mark.skipif(
    bool(os.environ.get("TAVLEX_SANITIZED")), reason="checked by the normal build's run"
)

ROOT = pathlib.Path(__file__).resolve().parents[1]
CONFIG = ROOT / "pyproject.toml"
ALLOWLIST = ROOT / "tests" / "typing" / "stubtest-allowlist.txt"
NATIVE_ALLOWLIST = ROOT / "tests" / "typing" / "stubtest-native-allowlist.txt"


@pytest.fixture(scope="module")
def checks(tmp_path_factory):
    commands = {
        "stubtest": [
            *(sys.executable, "-m", "mypy.stubtest", "_Tavlex"),
            *("--mypy-config-file", CONFIG, "--allowlist", ALLOWLIST, "--concise"),
        ],
        # The package's private extension against its stub.
        "stubtest_native": [
            *(sys.executable, "-m", "mypy.stubtest", "tavlex._native"),
            *("--mypy-config-file", CONFIG, "--allowlist", NATIVE_ALLOWLIST, "--concise"),
        ],
        # The files to check come from [tool.mypy] in pyproject.toml.
        "mypy": [sys.executable, "-m", "mypy", "--config-file", CONFIG],
    }
    # Each process writes its own cache: two mypy processes filling one cache
    # folder at once can crash with an internal error.
    running = {
        name: subprocess.Popen(
            command,
            cwd=ROOT,
            env={**os.environ, "MYPY_CACHE_DIR": str(tmp_path_factory.mktemp(f"{name}-cache"))},
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
        for name, command in commands.items()
    }
    yield running
    for process in running.values():
        process.kill()
        process.wait()


def finished(process):
    output, _ = process.communicate(timeout=600)
    return process.returncode, output


def test_stubs_match_the_module(checks):
    returncode, output = finished(checks["stubtest"])
    assert returncode == 0, output


def test_native_stub_matches_the_package_extension(checks):
    returncode, output = finished(checks["stubtest_native"])
    assert returncode == 0, output


def test_strict_mypy_accepts_the_examples_and_rejects_the_marked_mistakes(checks):
    returncode, output = finished(checks["mypy"])
    assert returncode == 0, output
    assert output.startswith("Success: no issues found"), output
