import math

import numpy as np
import pytest
import scipy.optimize

import _Tavlex as tv
import optim_model as model
from _Tavlex import optim
from helpers import library_grad, options
from optim_model import PROBLEMS, Boom, FailsAt, Recorder


def square(v):
    return sum(v[i] * v[i] for i in range(len(v)))


def twice(v):
    return v * 2.0


def bfgs_opts(**fields):
    return options(optim.BFGSOptions, **fields)


def test_max_iter_zero_still_evaluates_the_gradient_once():
    f, grad = Recorder(square), Recorder(twice)
    r = optim.bfgs(f, grad, tv.Vector([3.0, 4.0]), bfgs_opts(max_iter=0))
    assert (list(r.x), r.f_val, r.iterations, r.converged) == ([3.0, 4.0], 25.0, 0, False)
    assert r.message == "max iterations reached"
    assert grad.points == [(3.0, 4.0)] and f.points == [(3.0, 4.0)]


def test_stationary_start_converges_with_zero_iterations():
    f, grad = Recorder(square), Recorder(lambda v: v * 1e-7)
    r = optim.bfgs(f, grad, tv.Vector([1.0, -1.0]))
    assert (r.iterations, r.converged, r.message) == (0, True, "converged")
    assert grad.calls == 1 and f.points == [(1.0, -1.0)]


def test_one_step_calls_in_order():
    # grad at x0; the slope's 2n points; f(x0); the trial points; grad at
    # the new point; f there for f_val.
    f, grad = Recorder(square), Recorder(twice)
    r = optim.bfgs(f, grad, tv.Vector([1.0, 1.0]), bfgs_opts(max_iter=1))
    e = 1e-7
    assert f.points == [
        (1.0 + e, 1.0),
        (1.0 - e, 1.0),
        (1.0, 1.0 + e),
        (1.0, 1.0 - e),
        (1.0, 1.0),
        (0.8, 0.8),
        (0.8, 0.8),
    ]
    assert grad.points == [(1.0, 1.0), (0.8, 0.8)]
    assert (list(r.x), r.iterations, r.converged) == ([0.8, 0.8], 1, False)


def test_square_converges_in_140_steps_each_accepting_the_first_trial():
    f, grad = Recorder(square), Recorder(twice)
    r = optim.bfgs(f, grad, tv.Vector([1.0, 1.0]))
    assert (r.iterations, r.converged, r.message) == (140, True, "converged")
    assert [p[0] for p in grad.points[:4]] == pytest.approx([1.0, 0.8, 0.72, 0.648], rel=1e-15)
    assert all(p[0] == p[1] for p in grad.points)
    # 2n + 1 + 1 evaluations of f per step, one more for f_val.
    assert f.calls == 140 * 6 + 1 and grad.calls == 141
    assert r.f_val == square(r.x) < 1e-12


def test_wrong_sign_gradient_runs_out_after_1000_steps():
    # Every search rejects its 50 trials; the step then taken is 0.1 * 0.5**50
    # times p, never tested, and sigma stays under the curvature threshold.
    f, grad = Recorder(square), Recorder(lambda v: v * -2.0)
    r = optim.bfgs(f, grad, tv.Vector([1.0, 1.0]))
    assert (r.iterations, r.converged, r.message) == (1000, False, "max iterations reached")
    assert f.calls == 1000 * (2 * 2 + 51) + 1 and grad.calls == 1001
    # H stays the identity, so each step multiplies x by 1 + 2 alpha.
    alpha = 0.1 * 0.5**50
    assert r.x[0] == r.x[1] == pytest.approx((1.0 + 2.0 * alpha) ** 1000, rel=1e-15)
    assert r.x[0] > 1.0


@pytest.mark.parametrize(
    "above, trials", [(False, 1), (True, 2)], ids=["at-threshold-accepts", "ulp-above-rejects"]
)
def test_sufficient_decrease_threshold_and_grouping(above, trials):
    # f0 = 0, f = +-c beside x0 and grad 1 make the slope d = -1.25e7 along
    # p = -1. The threshold (0.1 * 1e-4) * d + f0 lies one ulp below
    # 0.1 * (1e-4 * d) + f0, so this tells the grouping apart, and >= from >.
    x0, e, c = 3.0, 1e-7, 1.25
    d = 0.0 + ((c - -c) / (e + e)) * -1.0
    threshold = (0.1 * 1e-4) * d + 0.0
    assert threshold < 0.1 * (1e-4 * d) + 0.0
    values = {x0 + e: c, x0 - e: -c, x0: 0.0}
    values[0.1 * -1.0 + x0] = math.nextafter(threshold, math.inf) if above else threshold
    f = Recorder(lambda v: values.get(v[0], -math.inf))
    r = optim.bfgs(f, lambda v: tv.Vector([1.0]), tv.Vector([x0]), bfgs_opts(max_iter=1))
    alpha = 0.1 * 0.5 ** (trials - 1)
    assert f.calls == 2 + 1 + trials + 1
    assert r.x[0] == alpha * -1.0 + x0


@pytest.mark.parametrize(
    "grad, message",
    [
        (lambda v: tv.Vector([1.0, 2.0, 3.0]), "mat-vec shape argument mismatch"),
        (lambda v: tv.Vector([1.0] * (3 if v[0] != 1.0 else 2)), "vector size mismatch: 3 vs 2"),
    ],
    ids=["first-gradient", "second-gradient"],
)
def test_gradient_of_the_wrong_size(grad, message):
    with pytest.raises(ValueError) as info:
        optim.bfgs(square, grad, tv.Vector([1.0, 1.0]))
    assert str(info.value) == message


@pytest.mark.parametrize("fails_at", [1, 5, 6, 7], ids=["slope", "f0", "first-trial", "f_val"])
def test_objective_exception_propagates_unchanged(fails_at):
    f = FailsAt(square, fails_at)
    with pytest.raises(Boom) as info:
        optim.bfgs(f, twice, tv.Vector([1.0, 1.0]), bfgs_opts(max_iter=1))
    assert info.value is f.error


@pytest.mark.parametrize(
    "grad, exc, message",
    [
        (lambda v: None, RuntimeError, ""),
        (None, RuntimeError, "bad_function_call"),
    ],
    ids=["None-result", "None-callable"],
)
def test_unusable_gradients(grad, exc, message):
    with pytest.raises(exc) as info:
        optim.bfgs(square, grad, tv.Vector([1.0]))
    assert type(info.value) is exc and str(info.value) == message


@pytest.mark.parametrize(
    "problem, fields",
    [
        ("rosenbrock2", {}),
        ("rosenbrock4", {"max_iter": 60}),
        ("quadratic3", {}),
        ("log_bowl3", {"tol": 1e-9}),
        ("wrong-sign", {"max_iter": 20}),
    ],
    ids=["rosenbrock2", "rosenbrock4-60-steps", "quadratic3", "log_bowl3", "wrong-sign-20-steps"],
)
def test_matches_plain_python_model_bit_for_bit(problem, fields):
    if problem == "wrong-sign":
        f, grad, x0 = square, lambda v: [-2.0 * a for a in v], [1.0, 1.0]
    else:
        f, grad, x0 = PROBLEMS[problem]
    r = optim.bfgs(f, library_grad(grad), tv.Vector(x0), bfgs_opts(**fields))
    expected = model.bfgs(f, grad, x0, **fields)
    assert (list(r.x), r.f_val, r.iterations, r.converged, r.message) == expected


def test_negative_curvature_update_is_applied():
    # On this bump with quartic walls, step 9 of 30 meets negative curvature
    # (sigma = y . s about -0.11, well past the 1e-15 threshold); the update
    # still runs, so the model (which applies it) and the library agree bit for
    # bit over the steps that follow.
    def f(v):
        return -math.exp(-(v[0] ** 2) - 2.0 * v[1] ** 2) + 0.01 * (v[0] ** 4 + v[1] ** 4)

    def grad(v):
        e = math.exp(-(v[0] ** 2) - 2.0 * v[1] ** 2)
        return [2.0 * v[0] * e + 0.04 * v[0] ** 3, 4.0 * v[1] * e + 0.04 * v[1] ** 3]

    x0 = [2.0, 1.5]
    r = optim.bfgs(f, library_grad(grad), tv.Vector(x0), bfgs_opts(max_iter=30))
    curvatures = []
    expected = model.bfgs(f, grad, x0, max_iter=30, curvatures=curvatures)
    assert (list(r.x), r.f_val, r.iterations, r.converged, r.message) == expected
    first_negative = next(i for i, sigma in enumerate(curvatures) if sigma < -1e-15)
    assert first_negative == 8 and len(curvatures) == 30


@pytest.mark.parametrize("x0", [[-1.2, 1.0], [-1.2, 1.0, -0.5, 0.8, 1.3]], ids=["n=2", "n=5"])
def test_agrees_with_scipy_on_rosenbrock(x0):
    r = optim.bfgs(model.rosenbrock, library_grad(model.rosenbrock_grad), tv.Vector(x0))
    ref = scipy.optimize.minimize(
        scipy.optimize.rosen, np.array(x0), jac=scipy.optimize.rosen_der, method="BFGS"
    )
    assert r.converged and ref.success
    np.testing.assert_allclose(r.x.numpy(), ref.x, atol=1e-5)
    assert r.f_val == pytest.approx(ref.fun, abs=1e-10)
    assert np.linalg.norm(scipy.optimize.rosen_der(r.x.numpy())) < 1e-6
