import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import _Tavlex as tv


def test_docstrings_of_module_and_submodules():
    assert tv.__doc__ == "Tavlex: C++ numerical computing library with python bindings"
    assert tv.linalg.__doc__ == "Linear algebra routines"
    assert tv.ode.__doc__ == "ODE solvers"
    assert tv.optim.__doc__ == "Optimization algorithms"
    assert "Matrix-vector multiply" in tv.matvec.__doc__


@pytest.mark.parametrize("name", ["linalg", "ode", "optim"])
def test_submodules_are_importable_by_dotted_name(name):
    import importlib

    sub = importlib.import_module(f"_Tavlex.{name}")
    assert sub is getattr(tv, name)
    assert sub.__name__ == f"_Tavlex.{name}"
    assert sys.modules[f"_Tavlex.{name}"] is sub


def test_reimport_yields_the_same_populated_module():
    import importlib

    saved = sys.modules.pop("_Tavlex")
    try:
        again = importlib.import_module("_Tavlex")
        assert again is saved
        assert again.Matrix is saved.Matrix
    finally:
        sys.modules["_Tavlex"] = saved


def run_python(code, python=sys.executable, **kwargs):
    return subprocess.run(
        [python, "-c", textwrap.dedent(code)], capture_output=True, text=True, check=False, **kwargs
    )


def test_numpy_is_imported_on_first_use_not_at_import():
    result = run_python(
        """
        import sys
        import _Tavlex as tv
        m = tv.Matrix(2, 2, [1.0, 2.0, 3.0, 4.0])
        print("numpy" in sys.modules)
        m.numpy()
        print("numpy" in sys.modules)
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["False", "True"]


def other_cpython():
    """A CPython of another version on this machine, if any."""
    for candidate in ("python3.11", "python3.12", "python3.13", "/usr/bin/python3"):
        path = shutil.which(candidate)
        if (
            path
            and not run_python(
                "import sys; assert sys.version_info[:2] != (3, 14)", path
            ).returncode
        ):
            return path
    return None


def test_loading_into_another_cpython_fails_with_version_mismatch(tmp_path):
    python = other_cpython()
    if python is None:
        pytest.skip("no CPython of another version on this machine")
    shutil.copy(tv.__file__, tmp_path / "_Tavlex.so")
    version = run_python("import sys; print(sys.version)", python).stdout.strip()
    # Lazy binding, so the module's own version check answers rather than the
    # dynamic loader complaining about a missing libpython symbol.
    result = run_python(
        """
        import os, sys
        sys.setdlopenflags(os.RTLD_LAZY)
        try:
            import _Tavlex
        except ImportError as e:
            print(e)
        """,
        python,
        cwd=tmp_path,
        env={**os.environ, "PYTHONPATH": str(tmp_path)},
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == (
        "Python version mismatch: module was compiled for Python 3.14, "
        f"but the interpreter version is incompatible: {version}."
    )


def test_callable_exception_propagates_unchanged():
    class Boom(ValueError):
        pass

    def f(x):
        raise Boom("from the callable")

    with pytest.raises(Boom, match="from the callable"):
        tv.Matrix(2, 2).apply(f)


@pytest.mark.parametrize("container", [tv.Matrix(1, 2), tv.Vector(2)], ids=["matrix", "vector"])
def test_callable_returning_non_number_raises_runtime_error(container):
    with pytest.raises(RuntimeError, match=r"^Unable to cast Python instance of type "):
        container.apply(lambda x: "text")


@pytest.mark.parametrize("container", [tv.Matrix(1, 1), tv.Vector(1)], ids=["matrix", "vector"])
def test_none_as_callable_fails_only_when_called(container):
    with pytest.raises(RuntimeError, match=r"^bad_function_call"):
        container.apply(None)
    assert tv.Matrix(0, 0).apply(None).shape() == (0, 0)
    assert tv.Matrix(0, 3).apply(None).shape() == (0, 3)
    assert len(tv.Vector(0).apply(None)) == 0


def test_non_callable_does_not_match():
    with pytest.raises(TypeError):
        tv.Matrix(1, 1).apply(3.0)


def test_positional_only_parameters_reject_keywords():
    with pytest.raises(TypeError):
        tv.Matrix.zeros(rows=2, cols=3)
    assert tv.Matrix(rows=2, cols=3).shape() == (2, 3)
    assert tv.Matrix(rows=1, cols=2, data=[1, 2])[0, 1] == 2.0
    assert len(tv.Vector(n=2, fill=7.0)) == 2


def test_wrong_argument_type_lists_the_signatures():
    with pytest.raises(TypeError, match="incompatible function arguments") as info:
        tv.matvec(tv.Vector(2), tv.Matrix(2, 2))
    assert "_Tavlex.Matrix" in str(info.value)


@pytest.mark.parametrize("cls", [tv.Matrix, tv.Vector], ids=["Matrix", "Vector"])
def test_classes_have_no_dict_docstring_or_equality(cls):
    obj = cls(1, 1) if cls is tv.Matrix else cls(1)
    assert cls.__doc__ is None
    assert not hasattr(obj, "__dict__")
    assert obj != (cls(1, 1) if cls is tv.Matrix else cls(1))  # identity equality only
    with pytest.raises(TypeError):
        memoryview(obj)


def bound_classes():
    for module in (tv, tv.linalg, tv.ode, tv.optim):
        for name, obj in vars(module).items():
            if isinstance(obj, type) and not name.startswith("_"):
                yield obj


def unbound_calls():
    for cls in bound_classes():
        for name, attr in vars(cls).items():
            if callable(attr) and name not in ("__new__", "__init_subclass__", "__subclasshook__"):
                yield pytest.param(cls, name, id=f"{cls.__name__}.{name}")


@pytest.mark.parametrize("cls, name", list(unbound_calls()))
@pytest.mark.parametrize("self", [None, 1.5, object()], ids=["None", "float", "object"])
def test_methods_called_on_a_foreign_self_raise_type_error(cls, name, self):
    # Called unbound with a `self` of the wrong type (None included), every
    # method refuses its arguments instead of dereferencing a null pointer.
    attr = getattr(cls, name)
    for args in ((), (1,), (1, 1), (None, None)):
        with pytest.raises(TypeError):
            attr(self, *args)


def properties():
    for cls in bound_classes():
        for name, attr in vars(cls).items():
            if isinstance(attr, property):
                yield pytest.param(attr, id=f"{cls.__name__}.{name}")


@pytest.mark.parametrize("prop", list(properties()))
@pytest.mark.parametrize("self", [None, 1.5, object()], ids=["None", "float", "object"])
def test_properties_on_a_foreign_self_raise_type_error(prop, self):
    with pytest.raises(TypeError):
        prop.fget(self)
    if prop.fset is not None:
        with pytest.raises(TypeError):
            prop.fset(self, 1.0)


@pytest.mark.parametrize("cls", list(bound_classes()), ids=lambda c: c.__name__)
def test_instances_never_initialised_are_refused(cls):
    # __new__ without __init__ leaves the C++ value unbuilt: every method and
    # attribute must refuse it rather than read uninitialised storage.
    blank = cls.__new__(cls)
    members = [
        name
        for name, attr in vars(cls).items()
        if name not in ("__new__", "__init__", "__init_subclass__", "__subclasshook__")
        and (callable(attr) or isinstance(attr, property))
    ]
    assert members

    def use(name):
        attr = getattr(blank, name)
        return attr() if callable(attr) else attr

    for name in members:
        with pytest.raises(TypeError):
            use(name)
    if cls is tv.Vector:
        with pytest.raises(TypeError):
            blank[0]
        with pytest.raises(TypeError):
            len(blank)
        with pytest.raises(RuntimeError, match=r"^Unable to cast Python instance"):
            tv.ode.euler(lambda t, y: blank, 0.0, 1.0, tv.Vector(1), 1.0)
