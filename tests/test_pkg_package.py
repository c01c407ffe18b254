"""The tavlex package itself: the built copy is the one imported, its version
is the distribution's, and its functions show real signatures and docs."""

import doctest
import inspect
import pathlib
import pickle
import subprocess
import sys
import tomllib

import pytest

import _Tavlex
import tavlex
from tavlex.integrate import solve_ivp
from tavlex.linalg import lu_solve, solve
from tavlex.optimize import minimize

ROOT = pathlib.Path(__file__).resolve().parents[1]


def test_the_built_package_is_imported_with_its_native_part():
    package = pathlib.Path(tavlex.__file__).parent
    assert package != ROOT / "python" / "tavlex"
    assert (package / "py.typed").is_file()
    assert pathlib.Path(tavlex._native.__file__).parent == package


def test_version_is_the_distributions():
    with open(ROOT / "pyproject.toml", "rb") as config:
        assert tavlex.__version__ == tomllib.load(config)["project"]["version"]


@pytest.mark.parametrize(
    "function, parameters",
    [
        (solve, ["a", "b"]),
        (lu_solve, ["lu_and_piv", "b", "trans"]),
        (solve_ivp, ["fun", "t_span", "y0", "method", "t_eval", "args", "options"]),
        (minimize, ["fun", "x0", "args", "method", "jac", "tol", "options"]),
    ],
    ids=["solve", "lu_solve", "solve_ivp", "minimize"],
)
def test_signatures_and_docstrings_are_real(function, parameters):
    assert list(inspect.signature(function).parameters) == parameters
    doc = inspect.getdoc(function)
    assert "Parameters\n----------" in doc and "Returns\n-------" in doc


def test_ode_result_is_a_plain_picklable_record():
    res = solve_ivp(lambda t, y: -y, (0.0, 1.0), [1.0])
    copy = pickle.loads(pickle.dumps(res))
    assert isinstance(copy, tavlex.OdeResult) and copy.y.tobytes() == res.y.tobytes()
    assert copy.t is copy["t"] and sorted(dir(copy)) == sorted(copy.keys())


@pytest.mark.parametrize("module", [tavlex.linalg, tavlex.integrate, tavlex.optimize])
def test_docstring_examples_run(module):
    failures, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failures == 0


def test_the_wheels_component_installs_the_package_beside_the_module(tmp_path):
    # What scikit-build-core puts in the wheel: the install component
    # Tavlex_Python of this build.
    build = pathlib.Path(_Tavlex.__file__).resolve().parent.parent
    if not (build / "CMakeCache.txt").is_file():
        pytest.skip("an installed module: no build folder to install from")
    cmake = pathlib.Path(sys.executable).parent / "cmake"
    subprocess.run(
        [cmake, "--install", build, "--component", "Tavlex_Python", "--prefix", tmp_path],
        check=True,
        capture_output=True,
    )
    package = {p.name for p in (tmp_path / "tavlex").iterdir()}
    expected = {"__init__.py", "linalg.py", "integrate.py", "optimize.py", "py.typed"}
    assert expected | {"_native.pyi"} <= package
    assert any(name.startswith("_native.") and name.endswith(".so") for name in package)
    assert any(p.name.startswith("_Tavlex.") for p in tmp_path.iterdir())
