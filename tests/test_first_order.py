import math

import pytest

import _Tavlex as tv
import optim_model as model
from _Tavlex import optim
from helpers import library_grad, options
from optim_model import PROBLEMS, Boom, Recorder


def square(v):
    return sum(v[i] * v[i] for i in range(len(v)))


def twice(v):
    return v * 2.0


def gd(**fields):
    return options(optim.GDOptions, **fields)


def adam_opts(**fields):
    return options(optim.AdamOptions, **fields)


OPTIMISERS = [
    (optim.gradient_descent, gd, "max iterations reached", 0),
    (optim.adam, adam_opts, "maximum iterations reached", 1),
]
OPTIMISER_IDS = ["gradient_descent", "adam"]


@pytest.mark.parametrize("run, make_opts, max_iter_message, _", OPTIMISERS, ids=OPTIMISER_IDS)
def test_max_iter_zero_never_calls_grad(run, make_opts, max_iter_message, _):
    f, grad = Recorder(square), Recorder(twice)
    r = run(f, grad, tv.Vector([3.0, 4.0]), make_opts(max_iter=0))
    assert (list(r.x), r.f_val, r.iterations, r.converged) == ([3.0, 4.0], 25.0, 0, False)
    assert r.message == max_iter_message
    assert grad.calls == 0 and f.points == [(3.0, 4.0)]


@pytest.mark.parametrize("run, make_opts, _, start_count", OPTIMISERS, ids=OPTIMISER_IDS)
def test_stationary_start_converges_at_once(run, make_opts, _, start_count):
    # gradient_descent counts updates (0), adam the step number (1).
    f, grad = Recorder(square), Recorder(lambda v: v * 1e-7)
    r = run(f, grad, tv.Vector([1.0, -1.0]), make_opts())
    assert r.converged is True and r.iterations == start_count
    assert r.message == ("converged : |grad| < tol" if start_count == 0 else "converged!")
    assert grad.points == [(1.0, -1.0)] and f.points == [(1.0, -1.0)]


def test_gradient_descent_halves_to_two_to_the_minus_21():
    f, grad = Recorder(square), Recorder(twice)
    r = optim.gradient_descent(f, grad, tv.Vector([1.0]), gd(lr=0.25))
    assert r.converged is True and r.message == "converged : |grad| < tol"
    assert r.iterations == 21
    assert r.x[0] == 2.0**-21 and r.f_val == 2.0**-42
    assert grad.points == [(2.0**-k,) for k in range(22)]
    assert f.points == [(2.0**-21,)]


@pytest.mark.parametrize("run, make_opts, max_iter_message, _", OPTIMISERS, ids=OPTIMISER_IDS)
@pytest.mark.parametrize(
    "gradient",
    [lambda v: v * 0.0, lambda v: tv.Vector([math.nan] * len(v))],
    ids=["zero-grad-tol-0", "nan-grad"],
)
def test_never_converged_runs_every_step(run, make_opts, max_iter_message, _, gradient):
    # A zero gradient does not pass |g| < 0, and a NaN norm never passes.
    grad = Recorder(gradient)
    r = run(square, grad, tv.Vector([1.0, 2.0]), make_opts(tol=0.0, max_iter=7))
    assert r.converged is False and r.iterations == 7 and r.message == max_iter_message
    assert grad.calls == 7


def test_adam_first_step_moves_by_lr_against_the_gradient_sign():
    grad = Recorder(twice)
    r = optim.adam(square, grad, tv.Vector([1.0, -1.0]), adam_opts(max_iter=1))
    assert r.x[0] == pytest.approx(0.999, abs=1e-10) and r.x[1] == pytest.approx(-0.999, abs=1e-10)
    assert (
        list(r.x) == model.adam(square, lambda v: [2.0 * a for a in v], [1.0, -1.0], max_iter=1)[0]
    )
    assert grad.calls == 1


def test_adam_beta_one_gives_nan_without_error():
    r = optim.adam(square, twice, tv.Vector([1.0]), adam_opts(beta1=1.0, max_iter=3))
    assert math.isnan(r.x[0]) and r.converged is False


@pytest.mark.parametrize("run", [optim.gradient_descent, optim.adam], ids=OPTIMISER_IDS)
@pytest.mark.parametrize("culprit", ["f", "grad"])
def test_callable_exceptions_propagate_unchanged(run, culprit):
    err = Boom(culprit)

    def boom(v):
        raise err

    f, grad = (boom, twice) if culprit == "f" else (square, boom)
    with pytest.raises(Boom) as info:
        run(f, grad, tv.Vector([1.0]))
    assert info.value is err


@pytest.mark.parametrize("run", [optim.gradient_descent, optim.adam], ids=OPTIMISER_IDS)
@pytest.mark.parametrize(
    "grad, exc, message",
    [
        (lambda v: None, RuntimeError, ""),
        (lambda v: [1.0], RuntimeError, "Unable to cast Python instance of type <class 'list'>"),
        (None, RuntimeError, "bad_function_call"),
    ],
    ids=["None-result", "list-result", "None-callable"],
)
def test_unusable_gradients(run, grad, exc, message):
    # A None gradient is a RuntimeError from the call, not a TypeError that
    # blames the arguments of the optimiser.
    with pytest.raises(exc) as info:
        run(square, grad, tv.Vector([1.0]))
    assert type(info.value) is exc and str(info.value).startswith(message)
    assert message or str(info.value) == ""


@pytest.mark.parametrize(
    "extra, message",
    [([0.5], "vector size mismatch: 2 vs 3"), (None, "vector size mismatch: 2 vs 1")],
    ids=["longer", "shorter"],
)
def test_gradient_descent_rejects_a_gradient_of_the_wrong_size(extra, message):
    grad = (lambda v: tv.Vector([1.0, 1.0, *extra])) if extra else (lambda v: tv.Vector([1.0]))
    with pytest.raises(ValueError) as info:
        optim.gradient_descent(square, grad, tv.Vector([1.0, 2.0]))
    assert str(info.value) == message


def test_adam_short_gradient_raises_the_index_error():
    with pytest.raises(IndexError) as info:
        optim.adam(square, lambda v: tv.Vector([2.0 * v[0]]), tv.Vector([1.0, 2.0]))
    assert str(info.value) == "vector index 1is out of range"


@pytest.mark.parametrize("extra, converges", [(0.0, True), (1.0, False)], ids=["zero", "one"])
def test_adam_long_gradient_is_ignored_in_the_update_but_counted_in_the_norm(extra, converges):
    opts = adam_opts(lr=0.1, max_iter=400)
    exact = optim.adam(square, twice, tv.Vector([1.0, -2.0]), opts)
    longer = optim.adam(
        square, lambda v: tv.Vector([*list(v * 2.0), extra]), tv.Vector([1.0, -2.0]), opts
    )
    assert exact.converged is True
    assert longer.converged is converges
    if converges:
        assert list(longer.x) == list(exact.x) and longer.iterations == exact.iterations
    else:
        assert longer.iterations == 400


def test_options_object_is_not_changed_by_the_call():
    opts = gd(lr=0.25, max_iter=5)
    optim.gradient_descent(square, twice, tv.Vector([1.0]), opts)
    assert (opts.lr, opts.tol, opts.max_iter) == (0.25, 1e-6, 5)


GD_CASES = [
    ("quadratic3", {"lr": 0.1, "max_iter": 400}),
    ("log_bowl3", {"lr": 0.3, "tol": 1e-9}),
    ("rosenbrock2", {"lr": 0.001, "max_iter": 300}),
]
ADAM_CASES = [
    ("quadratic3", {"lr": 0.05, "max_iter": 3000}),
    ("log_bowl3", {"lr": 0.1, "beta1": 0.8, "beta2": 0.99, "eps": 1e-6, "max_iter": 2000}),
    ("rosenbrock2", {"lr": 0.01, "max_iter": 500}),
]


@pytest.mark.parametrize(
    "run, make_opts, model_run, problem, fields",
    [(optim.gradient_descent, gd, model.gradient_descent, *case) for case in GD_CASES]
    + [(optim.adam, adam_opts, model.adam, *case) for case in ADAM_CASES],
    ids=[f"gd-{p}" for p, _ in GD_CASES] + [f"adam-{p}" for p, _ in ADAM_CASES],
)
def test_matches_plain_python_model_bit_for_bit(run, make_opts, model_run, problem, fields):
    f, grad, x0 = PROBLEMS[problem]
    r = run(f, library_grad(grad), tv.Vector(x0), make_opts(**fields))
    expected = model_run(f, grad, x0, **fields)
    assert (list(r.x), r.f_val, r.iterations, r.converged, r.message) == expected
