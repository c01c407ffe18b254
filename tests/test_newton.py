import math
import os
import subprocess

import numpy as np
import pytest
import scipy.optimize

import _Tavlex as tv
import optim_model as model
from _Tavlex import optim
from helpers import EMULATED, options, python_command
from optim_model import PROBLEMS, Boom, FailsAt, Recorder


def newton_opts(**fields):
    return options(optim.NewtonOptions, **fields)


def linear(v):
    return v[0] + v[1]


def quadratic(v):
    return (v[0] - 1.0) ** 2 + 2.0 * (v[1] + 3.0) ** 2


def evaluations_per_step(n):
    return 2 * n * n + 2 * n + 1


def test_max_iter_zero_evaluates_f_once():
    f = Recorder(quadratic)
    r = optim.newton(f, tv.Vector([0.0, 0.0]), newton_opts(max_iter=0))
    assert (list(r.x), r.f_val, r.iterations, r.converged) == ([0.0, 0.0], 19.0, 0, False)
    assert r.message == "max iterations reached"
    assert f.points == [(0.0, 0.0)]


def test_singular_hessian_is_a_result_after_14_evaluations_in_order():
    f = Recorder(linear)
    r = optim.newton(f, tv.Vector([0.0, 0.0]), newton_opts(lambda_=0.0))
    assert (list(r.x), r.f_val, r.iterations, r.converged) == ([0.0, 0.0], 0.0, 0, False)
    assert r.message == "Hessian is singular"
    h = 1e-5
    gradient = [(h, 0.0), (-h, 0.0), (0.0, h), (0.0, -h)]
    hessian = [
        (0.0, 0.0),
        (h, 0.0),
        (-h, 0.0),
        (h, h),
        (h, -h),
        (-h, h),
        (-h, -h),
        (0.0, h),
        (0.0, -h),
    ]
    assert f.points == gradient + hessian + [(0.0, 0.0)]


def test_singular_after_a_completed_step_keeps_the_point_reached():
    # The first step takes v[1] from 2 to about 0, where f no longer depends on
    # v[1]: the second Hessian has an exactly zero row and column.
    def f(v):
        return (v[0] - 1.0) ** 4 + (v[1] * v[1] if v[1] > 0.5 else 0.0)

    lib = Recorder(f)
    r = optim.newton(lib, tv.Vector([0.0, 2.0]), newton_opts(lambda_=0.0))
    expected = model.newton(f, [0.0, 2.0], lambda_=0.0)
    assert (r.iterations, r.converged, r.message) == (1, False, "Hessian is singular")
    assert (list(r.x), r.f_val) == expected[:2]
    assert abs(r.x[1]) < 1e-6 and r.x[0] == pytest.approx(1.0 / 3.0, rel=1e-6)
    assert lib.calls == 2 * evaluations_per_step(2) + 1  # the second step fails after its 13


def test_default_damping_passes_the_first_solve():
    # The damped Hessian is 1e-6 I and g = (1, 1): one step to about -1e6.
    r = optim.newton(linear, tv.Vector([0.0, 0.0]), newton_opts(max_iter=1))
    assert r.x[0] == r.x[1] == pytest.approx(-1e6, rel=1e-9)
    assert (r.iterations, r.converged, r.message) == (1, False, "max iterations reached")


def test_quadratic_converges_in_two_steps():
    f = Recorder(quadratic)
    r = optim.newton(f, tv.Vector([0.0, 0.0]))
    assert (r.iterations, r.converged) == (2, True)
    assert r.message == "converged : ||grad|| < tolerance"
    assert r.x[0] == pytest.approx(1.0, abs=1e-8) and r.x[1] == pytest.approx(-3.0, abs=1e-8)
    assert r.f_val == f.fn(r.x)
    assert f.calls == 2 * evaluations_per_step(2) + 2 * 2 + 1


def test_evaluations_per_step_and_order_match_the_model():
    f, x0 = PROBLEMS["rosenbrock4"][0], PROBLEMS["rosenbrock4"][2]
    lib, mod = Recorder(f), Recorder(f)
    r = optim.newton(lib, tv.Vector(x0), newton_opts(max_iter=3))
    model.newton(mod, x0, max_iter=3)
    assert (r.iterations, r.message) == (3, "max iterations reached")
    assert lib.calls == 3 * evaluations_per_step(4) + 1
    assert lib.points == mod.points


@pytest.mark.parametrize(
    "fails_at, lambda_",
    [(1, 1e-6), (5, 1e-6), (9, 1e-6), (13, 1e-6), (14, 0.0)],
    ids=["gradient", "hessian-f0", "hessian-cross", "hessian-last", "f_val-after-singular"],
)
def test_objective_exception_propagates_unchanged(fails_at, lambda_):
    # Only the negation, solve and update are guarded: a failure of f,
    # anywhere, is never reported as a singular Hessian.
    f = FailsAt(linear, fails_at)
    with pytest.raises(Boom) as info:
        optim.newton(f, tv.Vector([0.0, 0.0]), newton_opts(lambda_=lambda_))
    assert info.value is f.error and f.calls == fails_at


# Runs newton in a child process whose address space is capped, from inside
# the objective's last evaluation of the first step, at 256 KiB above what is
# mapped then: the Hessian estimate (720 kB) exists, and the solve cannot get
# the 720 kB of its LU. Prints what newton did and how often it evaluated f.
OUT_OF_MEMORY_IN_THE_SOLVE = """
import resource
import _Tavlex as tv

n = 300
first_step = 2 * n * n + 2 * n + 1
calls = 0


def mapped_bytes():
    with open("/proc/self/status") as status:
        line = next(line for line in status if line.startswith("VmSize:"))
    return int(line.split()[1]) * 1024


def f(v):
    global calls
    calls += 1
    if calls == first_step:
        limit = mapped_bytes() + 2**18
        resource.setrlimit(resource.RLIMIT_AS, (limit, resource.getrlimit(resource.RLIMIT_AS)[1]))
    return v[0]


try:
    r = tv.optim.newton(f, tv.Vector(n, 1.0))
    print(r.message, calls)
except MemoryError:
    print("MemoryError", calls)
"""


@pytest.mark.real_allocator
@pytest.mark.skipif(
    EMULATED,
    reason="qemu-user reserves the emulated program's memory up front, so an address-space"
    " limit set inside it never reaches its allocations",
)
def test_memory_exhaustion_in_the_solve_propagates():
    # Only the LU's singularity error means "Hessian is singular"; running out
    # of memory is no property of the Hessian and must reach the caller.
    child = subprocess.run(
        [*python_command(), "-c", OUT_OF_MEMORY_IN_THE_SOLVE],
        capture_output=True,
        text=True,
        timeout=120,
        env=os.environ,
    )
    assert child.returncode == 0, child.stderr
    # Raised in the step itself: f was not evaluated again for a result.
    assert child.stdout.split() == ["MemoryError", str(evaluations_per_step(300))]


@pytest.mark.parametrize(
    "f, message",
    [
        (lambda v: "1.0", "Unable to cast Python instance of type <class 'str'>"),
        (None, "bad_function_call"),
    ],
    ids=["str", "None-callable"],
)
def test_bad_objectives_raise_runtime_error(f, message):
    with pytest.raises(RuntimeError) as info:
        optim.newton(f, tv.Vector([1.0]))
    assert str(info.value).startswith(message)


def test_zero_step_gives_nan_without_error():
    # h = 0: every estimate is 0/0; the solve does not flag NaN as singular.
    r = optim.newton(quadratic, tv.Vector([0.0, 0.0]), newton_opts(h=0.0, max_iter=2))
    assert (r.iterations, r.converged, r.message) == (2, False, "max iterations reached")
    assert all(math.isnan(a) for a in r.x) and math.isnan(r.f_val)


@pytest.mark.parametrize(
    "problem, fields",
    [
        ("rosenbrock2", {}),
        ("rosenbrock4", {"max_iter": 8}),
        ("quadratic3", {}),
        ("log_bowl3", {"lambda_": 0.5, "h": 1e-4}),
    ],
    ids=["rosenbrock2", "rosenbrock4-8-steps", "quadratic3", "log_bowl3-damped"],
)
def test_matches_plain_python_model_bit_for_bit(problem, fields):
    f, _, x0 = PROBLEMS[problem]
    r = optim.newton(f, tv.Vector(x0), newton_opts(**fields))
    expected = model.newton(f, x0, **fields)
    assert (list(r.x), r.f_val, r.iterations, r.converged, r.message) == expected


def test_agrees_with_scipy_on_rosenbrock():
    x0 = [-1.2, 1.0]
    r = optim.newton(model.rosenbrock, tv.Vector(x0))
    ref = scipy.optimize.minimize(
        scipy.optimize.rosen,
        np.array(x0),
        jac=scipy.optimize.rosen_der,
        hess=scipy.optimize.rosen_hess,
        method="Newton-CG",
        options={"xtol": 1e-12},
    )
    assert r.converged and ref.success
    np.testing.assert_allclose(r.x.numpy(), ref.x, atol=1e-7)
    assert r.f_val == pytest.approx(ref.fun, abs=1e-12)
    assert math.isclose(r.x[0], 1.0, abs_tol=1e-7)
