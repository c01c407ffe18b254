"""The tavlex package itself: the built copy is the one imported, its version
is the distribution's, and its functions show real signatures and docs."""

import doctest
import inspect
import pathlib
import pickle
import re
import subprocess
import sys
import tomllib

import pytest
import scipy.optimize

import _Tavlex
import tavlex
from tavlex.integrate import solve_ivp

ROOT = pathlib.Path(__file__).resolve().parents[1]


def test_the_built_package_is_imported_with_its_native_part():
    package = pathlib.Path(tavlex.__file__).parent
    assert package != ROOT / "python" / "tavlex"
    assert (package / "py.typed").is_file()
    assert pathlib.Path(tavlex._native.__file__).parent == package


def test_version_is_the_distributions():
    with open(ROOT / "pyproject.toml", "rb") as config:
        assert tavlex.__version__ == tomllib.load(config)["project"]["version"]


MODULES = [tavlex, tavlex.linalg, tavlex.integrate, tavlex.optimize]
FUNCTIONS = [
    getattr(module, name)
    for module in MODULES[1:]
    for name in module.__all__
    if inspect.isfunction(getattr(module, name))
]


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
def test_dir_lists_the_public_names_only(module):
    assert dir(module) == sorted(module.__all__)
    assert all(hasattr(module, name) for name in module.__all__)


def documented_parameters(function):
    """The names that the numpydoc Parameters section of `function` lists,
    "a, b : float" giving two."""
    doc = inspect.getdoc(function)
    section = re.search(r"^Parameters\n-+\n(.*?)(?:\n\n[A-Z][a-z]+\n-+\n)", doc, re.S | re.M)
    assert section, f"{function.__name__} has no Parameters section"
    entries = re.findall(r"^(\S[^:\n]*?)(?: :.*)?$", section.group(1), re.M)
    return [name.strip() for entry in entries for name in entry.split(",")]


@pytest.mark.parametrize("function", FUNCTIONS, ids=lambda f: f.__name__)
def test_every_parameter_is_documented_in_order(function):
    signature = inspect.signature(function).parameters.values()
    expected = [("**" if p.kind is p.VAR_KEYWORD else "") + p.name for p in signature]
    assert documented_parameters(function) == expected
    doc = inspect.getdoc(function)
    assert "\nReturns\n-------\n" in doc and "\nExamples\n--------\n>>> " in doc


def test_the_entry_points_take_scipys_parameters():
    # The parameters a SciPy user passes by name, in SciPy's order.
    assert list(inspect.signature(solve_ivp).parameters) == [
        "fun", "t_span", "y0", "method", "t_eval", "dense_output", "events", "vectorized",
        "args", "options",
    ]  # fmt: skip
    assert list(inspect.signature(tavlex.optimize.minimize).parameters) == [
        "fun", "x0", "args", "method", "jac", "tol", "options",
    ]  # fmt: skip


def test_ode_result_is_a_plain_picklable_record():
    res = solve_ivp(lambda t, y: -y, (0.0, 1.0), [1.0])
    copy = pickle.loads(pickle.dumps(res))
    assert isinstance(copy, tavlex.OdeResult) and copy.keys() == res.keys()
    assert copy.y.tobytes() == res.y.tobytes() and copy.message == res.message


def outcome(action, record):
    try:
        return "returns", action(record)
    except Exception as error:
        return type(error).__name__, str(error)


# What a SciPy user does with a result record, done to ours and to SciPy's.
RECORD_ACTIONS = {
    "read an attribute": lambda r: r.x,
    "read a key": lambda r: r["fun"],
    "set an attribute": lambda r: (setattr(r, "extra", 5), dict(r))[1],
    "delete an attribute": lambda r: (delattr(r, "x"), dict(r))[1],
    "read a missing attribute": lambda r: r.missing,
    "delete a missing attribute": lambda r: delattr(r, "missing"),
    "list the attributes": lambda r: sorted(dir(r)),
    "compare with a dict": lambda r: r == {"x": 1.5, "fun": 2.0},
    "pickle": lambda r: (type(pickle.loads(pickle.dumps(r))) is type(r), dict(r)),
    "print an empty one": lambda r: repr(type(r)()).replace(type(r).__name__, "Result"),
}


@pytest.mark.parametrize("record", [tavlex.OptimizeResult, tavlex.OdeResult])
@pytest.mark.parametrize("action", list(RECORD_ACTIONS))
def test_the_records_behave_as_scipys(record, action):
    ours = outcome(RECORD_ACTIONS[action], record(x=1.5, fun=2.0))
    theirs = outcome(RECORD_ACTIONS[action], scipy.optimize.OptimizeResult(x=1.5, fun=2.0))
    assert ours == theirs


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
