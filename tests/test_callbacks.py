"""How the solvers and optimisers call Python callables: arguments, results, signatures."""

import threading

import numpy as np
import pytest

import _Tavlex as tv
from _Tavlex import ode, optim
from helpers import run_check_program


def decay(t, y):
    return y * -1.0


def solution():
    """A record whose states are [1, 2], [0.5, 1], [0.25, 0.5]."""
    return ode.euler(decay, 0.0, 1.0, tv.Vector([1.0, 2.0]), 0.5)


def result():
    """A record whose x is (0, 0): the minimum of v . v."""
    return optim.bfgs(lambda v: v.dot(v), lambda v: v * 2.0, tv.Vector([0.0, 0.0]))


# Each case runs a routine with a callable that returns a Vector referring into
# an earlier record (a fresh Python object on every access, referenced by
# nobody else). That Vector must be copied: taking its storage over would
# empty the record.
RETURNS_A_REFERENCE = [
    (
        "euler",
        solution,
        lambda held: ode.euler(lambda t, y: held.y[0], 0.0, 1.0, tv.Vector([0.0, 0.0]), 0.5),
        lambda held, out: list(out.y[-1]) == [1.0, 2.0],
    ),
    (
        "rk4",
        solution,
        lambda held: ode.rk4(lambda t, y: held.y[1], 0.0, 1.0, tv.Vector([0.0, 0.0]), 1.0),
        lambda held, out: list(out.y[-1]) == [0.5, 1.0],
    ),
    (
        "rk45",
        solution,
        lambda held: ode.rk45(lambda t, y: held.y[2], 0.0, 1.0, tv.Vector([0.0, 0.0])),
        lambda held, out: list(out.y[-1]) == pytest.approx([0.25, 0.5]),
    ),
    (
        "gradient_descent",
        result,
        lambda held: optim.gradient_descent(lambda v: 0.0, lambda v: held.x, tv.Vector([1.0, 1.0])),
        lambda held, out: out.converged,
    ),
    (
        "adam",
        result,
        lambda held: optim.adam(lambda v: 0.0, lambda v: held.x, tv.Vector([1.0, 1.0])),
        lambda held, out: out.converged,
    ),
    (
        "bfgs",
        result,
        lambda held: optim.bfgs(lambda v: 0.0, lambda v: held.x, tv.Vector([1.0, 1.0])),
        lambda held, out: out.converged,
    ),
]


@pytest.mark.parametrize(
    "name, make_record, run, check",
    RETURNS_A_REFERENCE,
    ids=[case[0] for case in RETURNS_A_REFERENCE],
)
def test_a_returned_reference_into_a_record_is_copied(name, make_record, run, check):
    held = make_record()
    before = [list(v) for v in held.y] if hasattr(held, "y") else list(held.x)
    out = run(held)
    assert check(held, out)
    after = [list(v) for v in held.y] if hasattr(held, "y") else list(held.x)
    assert after == before


def test_a_returned_vector_kept_by_the_callable_is_left_unchanged():
    kept = []

    def rhs(t, y):
        out = y * -1.0
        kept.append((out, list(out)))
        return out

    ode.rk45(rhs, 0.0, 1.0, tv.Vector([1.0, 2.0]))
    assert kept and all(list(v) == values for v, values in kept)


def test_a_returned_subclass_instance_is_copied():
    # Nobody refers to the returned object afterwards, but a subclass can
    # still look at it while it is destroyed.
    seen_at_deletion = []

    class Watched(tv.Vector):
        def __del__(self):
            seen_at_deletion.append(list(self))

    sol = ode.euler(lambda t, y: Watched([1.0, 2.0]), 0.0, 1.0, tv.Vector([0.0, 0.0]), 0.5)
    assert [list(v) for v in sol.y] == [[0.0, 0.0], [0.5, 1.0], [1.0, 2.0]]
    assert seen_at_deletion == [[1.0, 2.0], [1.0, 2.0]]


def test_each_call_gets_a_new_vector_of_the_exact_class():
    seen = []

    def objective(v):
        seen.append(v)
        v[0] = 1e300  # changes only this copy
        return 0.0

    x = tv.Vector([1.0, 2.0])
    g = optim.numerical_grad(objective, x, 0.5)
    assert list(g) == [0.0, 0.0] and list(x) == [1.0, 2.0]
    assert len({id(v) for v in seen}) == len(seen) == 4
    assert all(type(v) is tv.Vector for v in seen)
    assert [v[1] for v in seen] == [2.0, 2.0, 2.5, 1.5]


@pytest.mark.parametrize(
    "function, parameter",
    [
        (
            tv.Vector.apply,
            "arg0: collections.abc.Callable[[typing.SupportsFloat | typing.SupportsIndex], float]",
        ),
        (optim.numerical_grad, "f: collections.abc.Callable[[_Tavlex.Vector], float]"),
        (optim.bfgs, "grad: collections.abc.Callable[[_Tavlex.Vector], _Tavlex.Vector]"),
        (
            ode.rk45,
            "f: collections.abc.Callable[[typing.SupportsFloat | typing.SupportsIndex, "
            "_Tavlex.Vector], _Tavlex.Vector]",
        ),
    ],
    ids=["element-map", "objective", "gradient", "right-hand-side"],
)
def test_callable_parameters_keep_their_signatures(function, parameter):
    assert parameter in function.__doc__


def test_a_routine_run_on_another_thread_calls_back_on_that_thread():
    threads = set()

    def rhs(t, y):
        threads.add(threading.get_ident())
        return decay(t, y)

    results = []
    worker = threading.Thread(
        target=lambda: results.append(ode.rk45(rhs, 0.0, 1.0, tv.Vector([1.0])))
    )
    worker.start()
    worker.join()
    expected = ode.rk45(decay, 0.0, 1.0, tv.Vector([1.0]))
    assert threads == {worker.ident}
    assert [v[0] for v in results[0].y] == [v[0] for v in expected.y]


class FloatWithOwnConversion(float):
    def __float__(self):
        return -1.0


class Convertible:
    def __float__(self):
        return 2.25


class Indexable:
    def __index__(self):
        return 7


@pytest.mark.parametrize(
    "value, expected",
    [
        (1.5, 1.5),
        (3, 3.0),
        (True, 1.0),
        (np.float64(2.5), 2.5),
        (FloatWithOwnConversion(4.5), 4.5),
        (Convertible(), 2.25),
        (Indexable(), 7.0),
    ],
    ids=["float", "int", "bool", "numpy-float64", "float-subclass", "__float__", "__index__"],
)
def test_objective_results_convert_like_any_float_argument(value, expected):
    # A float or float subclass is read directly (its own __float__ is not
    # called); anything else through its numeric conversions.
    opts = optim.BFGSOptions()
    opts.max_iter = 0
    r = optim.bfgs(lambda v: value, lambda v: v, tv.Vector([1.0]), opts)
    assert type(r.f_val) is float and r.f_val == expected


class ConversionRaises:
    """A result whose conversion raises `error`: from __float__ where a number is
    expected, from attribute lookup (which a Vector's conversion makes on an
    object of a foreign type) where a Vector is."""

    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error

    def __getattr__(self, name):
        raise self.error


class Abort(BaseException):
    pass


# Each runs a routine whose one callable returns `result`.
CALLABLE_KINDS = [
    pytest.param(lambda result: tv.Vector([1.0]).apply(lambda x: result), id="element-map"),
    pytest.param(
        lambda result: optim.bfgs(lambda v: result, lambda v: v, tv.Vector([1.0])), id="objective"
    ),
    pytest.param(
        lambda result: optim.bfgs(lambda v: v.dot(v), lambda v: result, tv.Vector([1.0])),
        id="gradient",
    ),
    pytest.param(
        lambda result: ode.rk45(lambda t, y: result, 0.0, 1.0, tv.Vector([1.0])), id="rhs"
    ),
]


@pytest.mark.parametrize("run", CALLABLE_KINDS)
@pytest.mark.parametrize(
    "error", [KeyboardInterrupt(), SystemExit(3), Abort()], ids=["Ctrl-C", "exit", "BaseException"]
)
def test_an_interrupt_while_a_result_converts_propagates_unchanged(run, error):
    with pytest.raises(type(error)) as excinfo:
        run(ConversionRaises(error))
    assert excinfo.value is error


@pytest.mark.parametrize("run", CALLABLE_KINDS)
def test_a_result_that_fails_to_convert_gives_the_cast_error(run):
    with pytest.raises(RuntimeError) as excinfo:
        run(ConversionRaises(ValueError("not a number")))
    assert type(excinfo.value) is RuntimeError
    assert str(excinfo.value).startswith(
        "Unable to cast Python instance of type <class 'test_callbacks.ConversionRaises'>"
    )


def test_cpp_optimisers_never_copy_their_callables():
    # In C++ the objective and gradient are std::functions the caller owns;
    # tests/cpp/callable_copies.cpp counts the copies each optimiser and each
    # numerical derivative makes of them (none is allowed).
    run_check_program("callable_copies", "all")
