"""tavlex.optimize.minimize: the core's optimisers bit for bit with their
evaluation counts, SciPy's result fields and meaning, and one-line errors."""

import itertools
import pickle
import warnings

import numpy as np
import pytest
import scipy.optimize

import _Tavlex as tv
from helpers import options
from tavlex.optimize import OptimizeResult, OptimizeWarning, minimize


def rosen(v):
    s = 0.0
    for i in range(len(v) - 1):
        s += 100.0 * (v[i + 1] - v[i] * v[i]) ** 2 + (1.0 - v[i]) ** 2
    return s


def rosen_grad(v):
    g = [0.0] * len(v)
    for i in range(len(v) - 1):
        r = v[i + 1] - v[i] * v[i]
        g[i] += -400.0 * v[i] * r - 2.0 * (1.0 - v[i])
        g[i + 1] += 200.0 * r
    return g


def bowl(v):
    return (v[0] - 1.0) ** 2 + 2.0 * (v[1] + 3.0) ** 2


def bowl_grad(v):
    return [2.0 * (v[0] - 1.0), 4.0 * (v[1] + 3.0)]


class Counted:
    """A function on Python floats, for the package (ndarray in) and the core
    (Vector in, Vector out for gradients), counting its calls and keeping the
    points it was called at."""

    def __init__(self, function, vector_out=False):
        self.function, self.vector_out, self.points = function, vector_out, []

    @property
    def calls(self):
        return len(self.points)

    def __call__(self, x):
        point = [float(v) for v in x]
        self.points.append(point)
        value = self.function(point)
        return tv.Vector(value) if self.vector_out else value


def core_run(method, f, grad, x0, core_options):
    """The core optimiser on counted callables: (result, f, gradient), the
    gradient None for Newton."""
    fc = Counted(f)
    if method == "Newton":
        r = tv.optim.newton(fc, tv.Vector(x0), options(tv.optim.NewtonOptions, **core_options))
        return r, fc, None
    if grad is None:
        gc = Counted(lambda v: list(tv.optim.numerical_grad(fc, tv.Vector(v), 1e-7)), True)
    else:
        gc = Counted(grad, True)
    run, record = {
        "BFGS": (tv.optim.bfgs, tv.optim.BFGSOptions),
        "GD": (tv.optim.gradient_descent, tv.optim.GDOptions),
        "Adam": (tv.optim.adam, tv.optim.AdamOptions),
    }[method]
    r = run(fc, gc, tv.Vector(x0), options(record, **core_options))
    return r, fc, gc


def moves(points, final):
    """How often x changed along the gradient's points and the final point:
    the steps taken, counted from the path itself."""
    path = [*points, final]
    return sum(a != b for a, b in itertools.pairwise(path))


def on_floats(function):
    return lambda x: function(x.tolist())


# (method, objective, gradient, x0, minimize's options, the core's options,
#  whether the reported jac costs one more gradient evaluation: the exits at
#  the iteration limit of GD and Adam, whose last update follows the last
#  gradient)
CASES = [
    ("BFGS", rosen, rosen_grad, [-1.2, 1.0], {}, {}, False),
    ("BFGS", rosen, None, [-1.2, 1.0], {"maxiter": 40}, {"max_iter": 40}, False),
    ("bfgs", bowl, bowl_grad, [0.0, 0.0], {"gtol": 1e-9}, {"tol": 1e-9}, False),
    ("GD", bowl, bowl_grad, [0.0, 0.0], {"lr": 0.1}, {"lr": 0.1}, False),
    ("GD", rosen, rosen_grad, [-1.2, 1.0], {"maxiter": 50}, {"max_iter": 50}, True),
    ("gd", bowl, None, [0.0, 0.0], {"lr": 0.2}, {"lr": 0.2}, False),
    ("GD", rosen, None, [-1.2, 1.0], {"maxiter": 30}, {"max_iter": 30}, True),
    ("Adam", bowl, bowl_grad, [0.0, 0.0], {"lr": 0.05}, {"lr": 0.05}, False),
    ("ADAM", rosen, rosen_grad, [-1.2, 1.0], {"maxiter": 300}, {"max_iter": 300}, True),
    ("adam", bowl, None, [0.0, 0.0], {"maxiter": 25}, {"max_iter": 25}, True),
    ("Newton", bowl, None, [0.0, 0.0], {}, {}, False),
    ("newton", rosen, None, [-1.2, 1.0], {"maxiter": 3, "h": 1e-4}, {"max_iter": 3, "h": 1e-4},
     False),
]  # fmt: skip
IDS = [
    "bfgs rosen", "bfgs numerical gradient", "bfgs gtol", "gd converges", "gd maxiter",
    "gd numerical gradient", "gd numerical gradient maxiter", "adam converges", "adam maxiter",
    "adam numerical gradient maxiter", "newton converges", "newton maxiter",
]  # fmt: skip


@pytest.mark.parametrize("method, f, grad, x0, opts, core_opts, extra_jac", CASES, ids=IDS)
def test_results_and_counts_are_the_cores(method, f, grad, x0, opts, core_opts, extra_jac):
    canonical = {"bfgs": "BFGS", "gd": "GD", "adam": "Adam", "newton": "Newton"}[method.lower()]
    res = minimize(
        on_floats(f), x0, method=method, jac=None if grad is None else on_floats(grad),
        options=opts,
    )  # fmt: skip
    r, fc, gc = core_run(canonical, f, grad, x0, core_opts)
    assert res.x.tobytes() == r.x.numpy().tobytes()
    assert res.fun == r.f_val
    assert res.success == r.converged and res.status == (0 if r.converged else 1)
    n = len(x0)
    if canonical == "Newton":
        # Newton counts its completed steps; the reported gradient is central
        # differences at x, 2 n more evaluations.
        assert res.nit == r.iterations
        assert res.nfev == fc.calls + 2 * n and res.njev == 0
        expected_jac = tv.optim.numerical_grad(Counted(f), r.x, core_opts.get("h", 1e-5))
    else:
        assert res.nit == moves(gc.points, r.x.numpy().tolist())
        # One more gradient when the last was not taken at x: 2 n evaluations
        # of fun when it is the central differences.
        assert res.njev == gc.calls + extra_jac
        assert res.nfev == fc.calls + (2 * n * extra_jac if grad is None else 0)
        expected_jac = grad(res.x.tolist()) if grad else tv.optim.numerical_grad(f, r.x, 1e-7)
    assert res.jac.tobytes() == np.array(expected_jac, dtype=np.float64).tobytes()


def test_adam_counts_the_updates_it_made():
    # Adam tests the gradient before each update, and the core counts the
    # test that passes as a step: from a stationary start it reports 1.
    start = minimize(bowl, [1.0, -3.0], method="Adam")
    assert (start.status, start.nit, start.njev) == (0, 0, 1)
    assert (
        tv.optim.adam(bowl, lambda v: tv.Vector(bowl_grad(v)), tv.Vector([1.0, -3.0])).iterations
        == 1
    )


def test_gd_numerical_gradient_takes_eps():
    res = minimize(on_floats(bowl), [0.0, 0.0], method="GD", options={"lr": 0.2, "eps": 1e-6})
    fc = Counted(bowl)
    core = tv.optim.gradient_descent(
        fc, lambda v: tv.optim.numerical_grad(fc, v, 1e-6), tv.Vector([0.0, 0.0]),
        options(tv.optim.GDOptions, lr=0.2),
    )  # fmt: skip
    assert res.x.tobytes() == core.x.numpy().tobytes()


@pytest.mark.parametrize(
    "opts, core_opts",
    [
        ({"lr": 0.01, "beta1": 0.5, "beta2": 0.9, "eps": 1e-3}, {"lr": 0.01, "beta1": 0.5,
         "beta2": 0.9, "eps": 1e-3}),
        ({"eps": 0.5, "maxiter": 40}, {"eps": 0.5, "max_iter": 40}),
    ],
    ids=["every constant", "eps is adam's own"],
)  # fmt: skip
def test_adam_options_reach_their_own_constants(opts, core_opts):
    # Each option its own value, so a swapped pair (eps with the gradient
    # step, beta1 with beta2) changes the path.
    res = minimize(on_floats(rosen), [-1.2, 1.0], method="Adam", options=opts)
    core = core_run("Adam", rosen, None, [-1.2, 1.0], core_opts)[0]
    assert res.x.tobytes() == core.x.numpy().tobytes()


def test_messages_are_worded_alike_across_methods():
    done = {
        minimize(bowl, [0.0, 0.0], method=m, options={"lr": 0.1}).message for m in ("GD", "Adam")
    }
    done |= {minimize(bowl, [0.0, 0.0], method=m).message for m in ("BFGS", "Newton")}
    assert done == {"Optimization terminated successfully."}
    limit = {
        minimize(rosen, [-1.2, 1.0], method=m, options={"maxiter": 2}).message
        for m in ("BFGS", "Newton", "GD", "Adam")
    }
    assert limit == {"Maximum number of iterations has been exceeded."}


def test_newton_reports_a_singular_hessian():
    res = minimize(lambda x: x[0] + x[1], [0.0, 0.0], method="Newton", options={"lambda_": 0.0})
    assert (res.status, res.success, res.nit) == (2, False, 0)
    assert res.message == "The damped Hessian is singular; no Newton step could be taken."


def test_agrees_with_scipy_on_rosenbrock():
    x0 = [1.3, 0.7, 0.8, 1.9, 1.2]
    ours = minimize(scipy.optimize.rosen, x0, jac=scipy.optimize.rosen_der, tol=1e-8)
    theirs = scipy.optimize.minimize(
        scipy.optimize.rosen, x0, jac=scipy.optimize.rosen_der, tol=1e-8
    )
    assert ours.success and theirs.success
    assert ours.x == pytest.approx(theirs.x, abs=1e-6)
    assert ours.fun == pytest.approx(theirs.fun, abs=1e-12)
    # SciPy's own fields, read the same way.
    for name in ("x", "fun", "jac", "nit", "nfev", "njev", "status", "success", "message"):
        assert name in theirs and getattr(ours, name) is ours[name]


def test_args_reach_fun_and_jac_and_x_is_a_fresh_array():
    seen = []

    def f(x, a, b):
        seen.append(x)
        assert type(x) is np.ndarray and x.dtype == np.float64
        return (x[0] - a) ** 2 + (x[1] - b) ** 2

    def g(x, a, b):
        return np.array([2 * (x[0] - a), 2 * (x[1] - b)])

    res = minimize(f, np.array([0, 0]), args=(1.0, 2.0), jac=g, tol=1e-10)
    assert res.x == pytest.approx([1.0, 2.0], abs=1e-9)
    assert len({id(x) for x in seen}) == len(seen) == res.nfev


def test_a_single_extra_argument_needs_no_tuple():
    res = minimize(lambda x, c: (x[0] - c[0]) ** 2, [0.0], args=[3.0], tol=1e-10)
    assert res.x == pytest.approx([3.0], abs=1e-9)


def test_result_pickles_and_prints():
    res = minimize(bowl, [0.0, 0.0])
    copy = pickle.loads(pickle.dumps(res))
    assert isinstance(copy, OptimizeResult) and copy.x.tobytes() == res.x.tobytes()
    assert "message: 'Optimization terminated successfully.'" in repr(res)
    with pytest.raises(AttributeError, match="hess_inv"):
        _ = res.hess_inv


def test_disp_prints_the_message(capsys):
    minimize(bowl, [0.0, 0.0], options={"disp": True})
    assert capsys.readouterr().out == "Optimization terminated successfully.\n"


def test_newton_warns_that_it_ignores_jac():
    with pytest.warns(
        RuntimeWarning, match=r"^Method Newton does not use gradient information"
    ) as w:
        minimize(bowl, [0.0, 0.0], method="Newton", jac=bowl_grad)
    assert [record.filename for record in w] == [__file__]


# (method, options the method does not use, options it uses)
UNUSED = [
    ("BFGS", {"xrtol": 1e-3}, {}),
    ("Newton", {"lr": 0.1, "eps": 1e-7}, {"maxiter": 5}),
    ("GD", {"beta1": 0.5, "h": 1e-4, "c1": 1e-4}, {"lr": 0.1}),
    ("Adam", {"lambda_": 1.0}, {"lr": 0.05}),
]


@pytest.mark.parametrize(
    "method, unused, used", UNUSED, ids=["scipy's", "two", "in the given order", "newton's"]
)
def test_options_a_method_does_not_use_are_named_in_one_warning(method, unused, used):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        res = minimize(bowl, [0.0, 0.0], method=method, options={**unused, **used})
    assert [(w.category, str(w.message)) for w in caught] == [
        (OptimizeWarning, f"Unknown solver options: {', '.join(unused)}")
    ]
    assert caught[0].filename == __file__
    plain = minimize(bowl, [0.0, 0.0], method=method, options=used)
    assert res.x.tobytes() == plain.x.tobytes() and res.nfev == plain.nfev


def test_the_warning_is_scipys():
    assert issubclass(OptimizeWarning, UserWarning)
    unused = {"zeta": 1, "alpha": 2}
    with pytest.warns(OptimizeWarning) as ours:
        minimize(bowl, [0.0, 0.0], options=unused)
    with pytest.warns(scipy.optimize.OptimizeWarning) as theirs:
        scipy.optimize.minimize(bowl, [0.0, 0.0], options=unused)
    assert [str(w.message) for w in ours] == [str(w.message) for w in theirs]


def test_an_exception_from_fun_propagates_unchanged():
    def f(x):
        raise ZeroDivisionError("inside the objective")

    with pytest.raises(ZeroDivisionError, match="inside the objective"):
        minimize(f, [1.0])


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"method": "Nelder-Mead"}, ValueError,
         "method 'Nelder-Mead' is not supported; use 'BFGS', 'Newton', 'GD' or 'Adam'"),
        ({"options": {"gtol": "small"}}, TypeError,
         "gtol must hold real numbers, got <U5 values"),
        ({"options": {"maxiter": 10.0}}, ValueError,
         "maxiter must be a non-negative integer, got 10.0"),
        ({"jac": "2-point"}, ValueError, "jac must be a callable or None (central differences)"),
        ({"x0": [[0.0, 0.0]]}, ValueError, "x0 must be 1-D, got shape (1, 2)"),
        ({"x0": [1j, 0.0]}, TypeError, "x0 must be real, got complex128 values"),
        ({"fun": lambda x: x}, TypeError, "fun(x) returned numpy.ndarray, expected a real number"),
        ({"jac": lambda x: [1.0]}, ValueError, "jac(x) returned shape (1,), expected (2,)"),
    ],
    ids=[
        "method", "string gtol", "float maxiter", "jac string",
        "2-D x0", "complex x0", "array objective", "short gradient",
    ],
)  # fmt: skip
def test_errors_are_one_line(kwargs, error, message):
    call = {"fun": bowl, "x0": [0.0, 0.0], **kwargs}
    with pytest.raises(error) as info:
        minimize(**call)
    assert str(info.value) == message
