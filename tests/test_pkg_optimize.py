"""tavlex.optimize.minimize: the core's optimisers bit for bit with their
evaluation counts, SciPy's result fields and meaning, and one-line errors."""

import pickle

import numpy as np
import pytest
import scipy.optimize

import _Tavlex as tv
from tavlex.optimize import OptimizeResult, minimize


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
    """A function on Python floats, for the layer (ndarray in) and the core
    (Vector in, Vector out for gradients), counting its calls."""

    def __init__(self, function, vector_out=False):
        self.function, self.vector_out, self.calls = function, vector_out, 0

    def __call__(self, x):
        self.calls += 1
        value = self.function([float(v) for v in x])
        return tv.Vector(value) if self.vector_out else value


def options(cls, **fields):
    opts = cls()
    for name, value in fields.items():
        setattr(opts, name, value)
    return opts


def core_run(method, f, grad, x0, core_options):
    """The core optimiser on counted callables: (result, f calls, grad calls)."""
    fc = Counted(f)
    if method == "Newton":
        r = tv.optim.newton(fc, tv.Vector(x0), options(tv.optim.NewtonOptions, **core_options))
        return r, fc.calls, 0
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
    return r, fc.calls, gc.calls


def on_floats(function):
    return lambda x: function(x.tolist())


# (method, objective, gradient, x0, minimize's options, the core's options,
#  extra gradient evaluations for the reported jac)
CASES = [
    ("BFGS", rosen, rosen_grad, [-1.2, 1.0], {}, {}, 0),
    ("BFGS", rosen, None, [-1.2, 1.0], {"maxiter": 40}, {"max_iter": 40}, 0),
    ("bfgs", bowl, bowl_grad, [0.0, 0.0], {"gtol": 1e-9}, {"tol": 1e-9}, 0),
    ("GD", bowl, bowl_grad, [0.0, 0.0], {"lr": 0.1}, {"lr": 0.1}, 0),
    ("GD", rosen, rosen_grad, [-1.2, 1.0], {"maxiter": 50}, {"max_iter": 50}, 1),
    ("gd", bowl, None, [0.0, 0.0], {"lr": 0.2}, {"lr": 0.2}, 0),
    ("Adam", bowl, bowl_grad, [0.0, 0.0], {"lr": 0.05}, {"lr": 0.05}, 0),
    ("ADAM", rosen, rosen_grad, [-1.2, 1.0], {"maxiter": 300}, {"max_iter": 300}, 1),
    ("Newton", bowl, None, [0.0, 0.0], {}, {}, 0),
    ("newton", rosen, None, [-1.2, 1.0], {"maxiter": 3, "h": 1e-4}, {"max_iter": 3, "h": 1e-4}, 0),
]
IDS = [
    "bfgs rosen", "bfgs numerical gradient", "bfgs gtol", "gd converges", "gd maxiter",
    "gd numerical gradient", "adam converges", "adam maxiter", "newton converges",
    "newton maxiter",
]  # fmt: skip


@pytest.mark.parametrize("method, f, grad, x0, opts, core_opts, extra_jac", CASES, ids=IDS)
def test_results_and_counts_are_the_cores(method, f, grad, x0, opts, core_opts, extra_jac):
    canonical = {"bfgs": "BFGS", "gd": "GD", "adam": "Adam", "newton": "Newton"}[method.lower()]
    res = minimize(
        on_floats(f), x0, method=method, jac=None if grad is None else on_floats(grad),
        options=opts,
    )  # fmt: skip
    r, f_calls, grad_calls = core_run(canonical, f, grad, x0, core_opts)
    assert res.x.tobytes() == r.x.numpy().tobytes()
    assert res.fun == r.f_val
    assert res.success == r.converged and res.status == (0 if r.converged else 1)
    steps = r.iterations - 1 if canonical == "Adam" and r.converged else r.iterations
    assert res.nit == steps
    if canonical == "Newton":
        # The reported gradient: central differences at x, 2 n evaluations.
        assert res.nfev == f_calls + 2 * len(x0) and res.njev == 0
        expected_jac = tv.optim.numerical_grad(Counted(f), r.x, core_opts.get("h", 1e-5))
        assert res.jac.tobytes() == expected_jac.numpy().tobytes()
    else:
        numerical = 2 * len(x0) * extra_jac if grad is None else 0
        assert res.nfev == f_calls + numerical
        assert res.njev == grad_calls + extra_jac
        assert res.jac == pytest.approx(
            rosen_grad(res.x.tolist()) if f is rosen else bowl_grad(res.x.tolist()),
            rel=1e-5, abs=1e-5,
        )  # fmt: skip


def test_gd_numerical_gradient_takes_eps():
    res = minimize(on_floats(bowl), [0.0, 0.0], method="GD", options={"lr": 0.2, "eps": 1e-6})
    fc = Counted(bowl)
    core = tv.optim.gradient_descent(
        fc, lambda v: tv.optim.numerical_grad(fc, v, 1e-6), tv.Vector([0.0, 0.0]),
        options(tv.optim.GDOptions, lr=0.2),
    )  # fmt: skip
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
    with pytest.warns(RuntimeWarning, match=r"^Method Newton does not use gradient information"):
        minimize(bowl, [0.0, 0.0], method="Newton", jac=bowl_grad)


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
        ({"options": {"xrtol": 1e-3}}, ValueError,
         "unknown option 'xrtol' for method 'BFGS'; accepted: disp, eps, gtol, maxiter"),
        ({"method": "Newton", "options": {"lr": 0.1}}, ValueError,
         "unknown option 'lr' for method 'Newton'; accepted: disp, gtol, h, lambda_, maxiter"),
        ({"options": {"maxiter": 10.0}}, ValueError,
         "maxiter must be a non-negative integer, got 10.0"),
        ({"jac": "2-point"}, ValueError, "jac must be a callable or None (central differences)"),
        ({"x0": [[0.0, 0.0]]}, ValueError, "x0 must be 1-D, got shape (1, 2)"),
        ({"x0": [1j, 0.0]}, TypeError, "x0 must be real, got complex128 values"),
        ({"fun": lambda x: x}, TypeError, "fun(x) returned numpy.ndarray, expected a real number"),
        ({"jac": lambda x: [1.0]}, ValueError, "jac(x) returned shape (1,), expected (2,)"),
    ],
    ids=[
        "method", "unknown option", "option of another method", "float maxiter", "jac string",
        "2-D x0", "complex x0", "array objective", "short gradient",
    ],
)  # fmt: skip
def test_errors_are_one_line(kwargs, error, message):
    call = {"fun": bowl, "x0": [0.0, 0.0], **kwargs}
    with pytest.raises(error) as info:
        minimize(**call)
    assert str(info.value) == message
