import gc
import math
import random

import pytest

import _Tavlex as tv
import optim_model as model
from _Tavlex import optim
from optim_model import Recorder

OPTION_DEFAULTS = [
    (optim.GDOptions, {"lr": 0.001, "tol": 1e-6, "max_iter": 1000}),
    (
        optim.AdamOptions,
        {"lr": 0.001, "beta1": 0.9, "beta2": 0.999, "eps": 1e-8, "tol": 1e-6, "max_iter": 10000},
    ),
    (optim.NewtonOptions, {"tol": 1e-8, "max_iter": 100, "h": 1e-5, "lambda_": 1e-6}),
    (optim.BFGSOptions, {"tol": 1e-6, "max_iter": 1000}),
]
OPTION_IDS = [cls.__name__ for cls, _ in OPTION_DEFAULTS]


def test_submodule_registers_its_names_in_order():
    public = [name for name in vars(optim) if not name.startswith("__")]
    assert public == [
        "OptimResult",
        "GDOptions",
        "AdamOptions",
        "NewtonOptions",
        "BFGSOptions",
        "numerical_grad",
        "gradient_descent",
        "adam",
        "newton",
        "bfgs",
    ]


def test_nothing_carries_a_docstring():
    for cls in (optim.OptimResult, *(cls for cls, _ in OPTION_DEFAULTS)):
        assert cls.__doc__ is None, cls
    for fn in (optim.numerical_grad, optim.gradient_descent, optim.adam, optim.newton, optim.bfgs):
        # pybind11 always writes the signature line; nothing may follow it.
        assert fn.__doc__.startswith(fn.__name__ + "(")
        assert fn.__doc__.count("\n") == 1, fn.__doc__


@pytest.mark.parametrize("cls, defaults", OPTION_DEFAULTS, ids=OPTION_IDS)
def test_option_defaults_and_types(cls, defaults):
    opts = cls()
    for name, value in defaults.items():
        got = getattr(opts, name)
        assert got == value and type(got) is type(value), name


@pytest.mark.parametrize("cls, defaults", OPTION_DEFAULTS, ids=OPTION_IDS)
def test_option_fields_are_read_write_and_unchecked(cls, defaults):
    opts = cls()
    floats = [name for name in defaults if name != "max_iter"]
    for name in floats:
        setattr(opts, name, 7)  # an int is stored as a float
    opts.max_iter = 2**64 - 1
    assert [getattr(opts, name) for name in floats] == [7.0] * len(floats)
    assert all(type(getattr(opts, name)) is float for name in floats)
    assert opts.max_iter == 2**64 - 1
    for name in floats:  # no validation: NaN and -inf are kept
        setattr(opts, name, math.nan)
        assert math.isnan(getattr(opts, name))
        setattr(opts, name, -math.inf)
        assert getattr(opts, name) == -math.inf
    fresh = cls()
    assert {name: getattr(fresh, name) for name in defaults} == defaults


@pytest.mark.parametrize("cls", [cls for cls, _ in OPTION_DEFAULTS], ids=OPTION_IDS)
@pytest.mark.parametrize(
    "value", [-1, 2.5, 2**64, "3", None], ids=["negative", "float", "too-big", "str", "None"]
)
def test_max_iter_rejects_non_counts(cls, value):
    opts = cls()
    with pytest.raises(TypeError, match="incompatible function arguments"):
        opts.max_iter = value
    assert opts.max_iter == cls().max_iter


@pytest.mark.parametrize("cls", [cls for cls, _ in OPTION_DEFAULTS], ids=OPTION_IDS)
def test_options_have_only_a_no_argument_constructor(cls):
    with pytest.raises(TypeError):
        cls(tol=0.5)
    with pytest.raises(TypeError):
        cls(0.5)
    with pytest.raises(TypeError):
        cls().tol = "small"


@pytest.fixture
def result():
    """A real result: gradient descent from (3, -4) with max_iter 0 leaves x0."""
    opts = optim.GDOptions()
    opts.max_iter = 0
    return optim.gradient_descent(
        lambda v: v.dot(v), lambda v: v * 2.0, tv.Vector([3.0, -4.0]), opts
    )


def test_result_fields(result):
    assert list(result.x) == [3.0, -4.0]
    assert result.f_val == 25.0 and type(result.f_val) is float
    assert result.iterations == 0 and type(result.iterations) is int
    assert result.converged is False
    assert result.message == "max iterations reached"


def test_result_has_no_python_constructor():
    with pytest.raises(TypeError, match="No constructor defined!"):
        optim.OptimResult()


@pytest.mark.parametrize("name", ["x", "f_val", "iterations", "converged", "message"])
def test_result_attributes_are_read_only(result, name):
    with pytest.raises(AttributeError):
        setattr(result, name, getattr(result, name))


def test_result_x_is_a_reference_that_keeps_the_record_alive(result):
    result.x[0] = 5.0
    assert result.x[0] == 5.0
    x = result.x
    del result
    gc.collect()
    assert list(x) == [5.0, -4.0]


# numerical_grad


def test_numerical_grad_example_calls_in_order():
    f = Recorder(lambda v: v[0] ** 2 + 3.0 * v[1])
    x = tv.Vector([1.0, 2.0])
    g = optim.numerical_grad(f, x)
    eps = 1e-7
    assert f.points == [(1.0 + eps, 2.0), (1.0 - eps, 2.0), (1.0, 2.0 + eps), (1.0, 2.0 - eps)]
    assert g[0] == pytest.approx(2.0, abs=1e-7) and g[1] == pytest.approx(3.0, abs=1e-7)
    assert list(x) == [1.0, 2.0]


@pytest.mark.parametrize(
    "f, n",
    [
        (model.rosenbrock, 2),
        (model.rosenbrock, 5),
        (model.log_bowl, 4),
        (lambda v: math.sin(v[0]) * math.exp(v[1] * v[2]), 3),
    ],
    ids=["rosenbrock2", "rosenbrock5", "log_bowl4", "sin-exp3"],
)
@pytest.mark.parametrize("eps", [1e-7, 1e-3, 0.3, -1e-4], ids=lambda e: f"eps={e}")
def test_numerical_grad_matches_model_bit_for_bit(f, n, eps):
    rng = random.Random(1 + n)
    for _ in range(5):
        x = [rng.uniform(-2.0, 2.0) for _ in range(n)]
        assert list(optim.numerical_grad(f, tv.Vector(x), eps)) == model.numerical_grad(f, x, eps)


def test_numerical_grad_negative_eps_equals_positive():
    # With -eps the two points swap and the denominator changes sign: the
    # same quotient, bit for bit, as the model computes it for +eps.
    f, x = model.rosenbrock, [0.3, -0.7, 1.1]
    expected = model.numerical_grad(f, x, 1e-4)
    assert list(optim.numerical_grad(f, tv.Vector(x), -1e-4)) == expected
    assert list(optim.numerical_grad(f, tv.Vector(x), 1e-4)) == expected


def test_numerical_grad_zero_eps_is_nan_without_error():
    g = optim.numerical_grad(lambda v: v.dot(v), tv.Vector([1.0, 2.0]), 0.0)
    assert len(g) == 2 and all(math.isnan(a) for a in g)


def test_numerical_grad_of_empty_vector_never_calls_f():
    def f(v):
        raise AssertionError("called")

    assert len(optim.numerical_grad(f, tv.Vector([]))) == 0
    assert len(optim.numerical_grad(None, tv.Vector([]))) == 0


def test_numerical_grad_points_are_copies():
    # Vandalising the point it receives cannot move the next points.
    def f(v):
        value = v.sum()
        v[0] = 1e300
        return value

    recorder = Recorder(f)
    x = tv.Vector([1.0, 2.0])
    assert list(optim.numerical_grad(recorder, x, 0.5)) == [1.0, 1.0]
    assert recorder.points == [(1.5, 2.0), (0.5, 2.0), (1.0, 2.5), (1.0, 1.5)]
    assert list(x) == [1.0, 2.0]


class Boom(Exception):
    pass


def test_numerical_grad_propagates_the_callable_exception_unchanged():
    err = Boom("third point")
    calls = []

    def f(v):
        calls.append(1)
        if len(calls) == 3:
            raise err
        return 0.0

    with pytest.raises(Boom) as info:
        optim.numerical_grad(f, tv.Vector([1.0, 2.0]))
    assert info.value is err and len(calls) == 3


@pytest.mark.parametrize(
    "f, message",
    [
        (lambda v: "1.0", "Unable to cast Python instance of type <class 'str'>"),
        (lambda v: None, "Unable to cast Python instance of type <class 'NoneType'>"),
        (None, "bad_function_call"),
    ],
    ids=["str", "None-result", "None-callable"],
)
def test_numerical_grad_bad_objectives(f, message):
    with pytest.raises(RuntimeError) as info:
        optim.numerical_grad(f, tv.Vector([1.0]))
    assert str(info.value).startswith(message)
