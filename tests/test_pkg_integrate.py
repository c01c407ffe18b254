"""tavlex.integrate.solve_ivp: the core's integrators bit for bit, SciPy's
result fields and meaning, the t_eval interpolant measured against SciPy's
dense output, and one-line errors."""

import math

import numpy as np
import pytest
import scipy.integrate

import _Tavlex as tv
from ode_systems import SYSTEMS, bits, for_library
from tavlex.integrate import solve_ivp


def rk45_options(**fields):
    opts = tv.ode.RK45Options()
    for name, value in fields.items():
        setattr(opts, name, value)
    return opts


# (system, t_end, solve_ivp options, the same as RK45Options fields)
RK45_CASES = [
    ("linear3", 5.0, {}, {"rtol": 1e-3, "atol": 1e-6, "dt_max": math.inf}),
    ("lorenz", 3.0, {"rtol": 1e-6, "atol": 1e-8}, {"dt_max": math.inf}),
    (
        "van_der_pol",
        4.0,
        {"rtol": 1e-5, "atol": 1e-7, "first_step": 0.01, "max_step": 0.2, "min_step": 1e-9},
        {"rtol": 1e-5, "atol": 1e-7, "dt_init": 0.01, "dt_max": 0.2, "dt_min": 1e-9},
    ),
    ("forced", 10.0, {"rtol": 1e-8, "atol": 1e-10, "max_step": 1.0}, {"rtol": 1e-8, "atol": 1e-10}),
]


def run_core(method, rhs, y0, t_end, setting):
    calls = []
    f = for_library(rhs, calls)
    if method == "RK45":
        sol = tv.ode.rk45(f, 0.0, t_end, tv.Vector(y0), rk45_options(**setting))
    else:
        sol = getattr(tv.ode, method.lower())(f, 0.0, t_end, tv.Vector(y0), setting)
    return sol, len(calls)


def on_floats(rhs):
    """`rhs` on the state as Python floats: the same function values as the
    library's Vector gives (sum() adds Python floats with compensation, NumPy
    scalars without)."""
    return lambda t, y: rhs(t, y.tolist())


def assert_same_run(res, sol, calls):
    assert bits(res.t) == bits(sol.t)
    assert [bits(row) for row in res.y.T] == [bits(state) for state in sol.y]
    assert res.nfev == calls


@pytest.mark.parametrize(
    "system, t_end, options, core_options", RK45_CASES, ids=[c[0] for c in RK45_CASES]
)
def test_rk45_has_the_bits_and_calls_of_the_core(system, t_end, options, core_options):
    rhs, y0 = SYSTEMS[system]
    res = solve_ivp(on_floats(rhs), (0.0, t_end), y0, **options)
    sol, calls = run_core("RK45", rhs, y0, t_end, core_options)
    assert_same_run(res, sol, calls)
    assert res.status == 0 and res.success
    assert res.message == "The solver successfully reached the end of the integration interval."
    assert res.t.shape == (len(sol.t),) and res.y.shape == (len(y0), len(sol.t))


@pytest.mark.parametrize(
    "method, options, dt",
    [
        ("RK4", {"first_step": 0.05}, 0.05),
        ("Euler", {"max_step": 0.01}, 0.01),
        ("RK4", {"first_step": 0.1, "max_step": 0.03}, 0.03),
        ("euler", {"first_step": 0.02, "max_step": math.inf}, 0.02),
    ],
    ids=["rk4 first_step", "euler max_step", "rk4 smaller of both", "lower case, inf ignored"],
)
def test_fixed_step_methods_take_the_smaller_given_step(method, options, dt):
    rhs, y0 = SYSTEMS["forced"]
    res = solve_ivp(on_floats(rhs), (0.0, 2.0), y0, method=method, **options)
    sol, calls = run_core(method.upper() if method != "euler" else "Euler", rhs, y0, 2.0, dt)
    assert_same_run(res, sol, calls)


def test_a_run_cut_short_reports_status_minus_one():
    rhs, y0 = SYSTEMS["lorenz"]
    settings = {"rtol": 1e-8, "atol": 1e-10, "max_steps": 20}
    # The layer reports the short run in its result and warns nothing (warnings
    # are errors here); the core's own call warns.
    res = solve_ivp(on_floats(rhs), (0.0, 50.0), y0, **settings)
    with pytest.warns(RuntimeWarning, match="rk45 stopped at"):
        sol, calls = run_core("RK45", rhs, y0, 50.0, settings)
    assert_same_run(res, sol, calls)
    assert sol.t[-1] < 50.0
    assert (res.status, res.success) == (-1, False)
    assert (
        res.message == "The solver used up its max_steps attempts before the end of the interval."
    )
    # Only the requested times the solution reached are reported.
    cut = solve_ivp(on_floats(rhs), (0.0, 50.0), y0, t_eval=[0, 1, 40], **settings)
    assert cut.t.tolist() == [0.0] and cut.y.shape == (3, 1)


def test_fun_gets_a_fresh_float64_array_and_the_extra_args():
    kept = []

    def rhs(t, y, rate, offset):
        assert type(y) is np.ndarray and y.dtype == np.float64 and y.flags.writeable
        kept.append(y)
        result = -rate * y + offset
        y[:] = 1e300  # the solver's own state must not change
        return result

    res = solve_ivp(rhs, (0.0, 1.0), [1, 2], args=(0.5, 0.0), rtol=1e-9, atol=1e-12)
    assert len({id(y) for y in kept}) == len(kept) == res.nfev
    assert res.y[:, -1] == pytest.approx(np.exp(-0.5) * np.array([1.0, 2.0]), rel=1e-8)


@pytest.mark.parametrize(
    "returns",
    [
        list,
        tuple,
        np.asarray,
        lambda v: np.asarray(v)[::-1][::-1],
        lambda v: np.asarray(v, float)[None, :][0],
    ],
    ids=["list", "tuple", "ndarray", "reversed twice view", "row of a 2-D array"],
)
def test_any_sequence_may_come_back(returns):
    rhs, y0 = SYSTEMS["linear3"]
    expected = solve_ivp(rhs, (0.0, 1.0), y0)
    res = solve_ivp(lambda t, y: returns([float(v) for v in rhs(t, y)]), (0.0, 1.0), y0)
    assert res.y.tobytes() == expected.y.tobytes()


def harmonic(t, y):
    return [y[1], -y[0]]


# Measured on the oscillator below, largest error over 401 times in [0, 10]:
# rtol 1e-3: ours 3.2e-3, SciPy's dense output 2.6e-3; rtol 1e-6: 8.8e-6 and
# 1.3e-6; rtol 1e-8: 1.8e-7 and 1.2e-8. The cubic is third order between
# steps that a fifth-order method made long, so it falls behind SciPy's
# fourth-order dense output as the tolerance tightens.
@pytest.mark.parametrize(
    "rtol, atol, factor",
    [(1e-3, 1e-6, 1.5), (1e-6, 1e-9, 10.0)],
    ids=["rtol 1e-3", "rtol 1e-6"],
)
def test_t_eval_interpolant_against_scipys_dense_output(rtol, atol, factor):
    times = np.linspace(0.0, 10.0, 401)
    exact = np.array([np.sin(times), np.cos(times)])
    ours = solve_ivp(harmonic, (0.0, 10.0), [0.0, 1.0], t_eval=times, rtol=rtol, atol=atol)
    scipy_run = scipy.integrate.solve_ivp(
        harmonic, (0.0, 10.0), [0.0, 1.0], dense_output=True, rtol=rtol, atol=atol
    )
    our_error = np.max(np.abs(ours.y - exact))
    scipy_error = np.max(np.abs(scipy_run.sol(times) - exact))
    assert our_error < factor * scipy_error
    assert ours.t.tobytes() == times.tobytes()


def test_t_eval_at_recorded_points_gives_the_recorded_states_and_counts_slopes():
    rhs, y0 = SYSTEMS["forced"]
    plain = solve_ivp(rhs, (0.0, 3.0), y0)
    picked = plain.t[[0, 2, 3, -1]]
    res = solve_ivp(rhs, (0.0, 3.0), y0, t_eval=picked)
    assert res.y.tobytes() == plain.y[:, [0, 2, 3, -1]].copy().tobytes()
    # The slopes at the recorded points bracketing the requested times.
    assert res.nfev > plain.nfev


def test_no_step_gives_the_initial_point():
    res = solve_ivp(harmonic, (1.0, 1.0), [0.0, 1.0], t_eval=[1.0, 1.0])
    assert res.nfev == 0 and res.status == 0
    assert res.y.tolist() == [[0.0, 0.0], [1.0, 1.0]]


def test_an_exception_from_fun_propagates_unchanged():
    class Stop(Exception):
        pass

    def rhs(t, y):
        raise Stop("from the right-hand side")

    with pytest.raises(Stop, match="from the right-hand side"):
        solve_ivp(rhs, (0.0, 1.0), [1.0])


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"method": "BDF"}, ValueError,
         "method 'BDF' is not supported; use 'RK45', 'RK4' or 'Euler'"),
        ({"events": [lambda t, y: y[0]]}, ValueError, "solve_ivp does not support events"),
        ({"dense_output": True}, ValueError, "solve_ivp does not support dense_output"),
        ({"vectorized": True}, ValueError, "solve_ivp does not support vectorized"),
        ({"jac": np.zeros((1, 1))}, ValueError, "solve_ivp does not support jac"),
        ({"method": "RK4"}, ValueError,
         "method 'RK4' takes a fixed step: give first_step or max_step"),
        ({"method": "Euler", "first_step": -0.1}, ValueError,
         "the fixed step must be positive, got -0.1"),
        ({"method": "RK4", "first_step": 0.1, "rtol": 1e-3}, TypeError,
         "solve_ivp got an unexpected option 'rtol' for method 'RK4'; "
         "accepted: first_step, max_step"),
        ({"max_iter": 3}, TypeError,
         "solve_ivp got an unexpected option 'max_iter' for method 'RK45'; "
         "accepted: atol, first_step, max_step, max_steps, min_step, rtol"),
        ({"max_steps": 2.5}, ValueError, "max_steps must be a non-negative integer, got 2.5"),
        ({"atol": [1e-6]}, ValueError, "atol must be 0-D, got shape (1,)"),
        ({"t_span": (1.0, 0.0)}, ValueError,
         "t_span must not decrease, got (1.0, 0.0): only forward integration"),
        ({"t_eval": [0.5, 2.0]}, ValueError, "Values in t_eval are not within t_span."),
        ({"t_eval": [0.5, 0.2]}, ValueError, "Values in t_eval are not properly sorted."),
        ({"y0": [[1.0]]}, ValueError, "y0 must be 1-D, got shape (1, 1)"),
        ({"y0": [1j]}, TypeError, "y0 must be real, got complex128 values"),
        ({"fun": lambda t, y: [1.0, 2.0]}, ValueError,
         "fun(t, y) returned shape (2,), expected (1,)"),
        ({"fun": lambda t, y: np.array([[1.0]])}, ValueError,
         "fun(t, y) returned shape (1, 1), expected (1,)"),
        ({"fun": lambda t, y: [1j]}, TypeError,
         "fun(t, y) returned a sequence holding complex, expected real numbers"),
        ({"fun": lambda t, y: np.array([1j])}, TypeError,
         "fun(t, y) returned numpy.ndarray, expected a 1-D array-like of real numbers"),
        ({"fun": lambda t, y: None}, TypeError,
         "fun(t, y) returned None, expected a 1-D array-like of real numbers"),
    ],
    ids=[
        "implicit method", "events", "dense_output", "vectorized", "jac", "fixed step missing",
        "negative step", "rtol for RK4", "unknown option", "float max_steps", "array atol",
        "backward", "t_eval outside", "t_eval unsorted", "2-D y0", "complex y0", "wrong length",
        "2-D result", "complex list", "complex array", "None",
    ],
)  # fmt: skip
def test_errors_are_one_line(kwargs, error, message):
    call = {"fun": lambda t, y: -y, "t_span": (0.0, 1.0), "y0": [1.0], **kwargs}
    with pytest.raises(error) as info:
        solve_ivp(**call)
    assert str(info.value) == message


def test_scipys_inactive_defaults_are_accepted():
    res = solve_ivp(harmonic, (0.0, 1.0), [0.0, 1.0], events=None, dense_output=False)
    assert res.sol is None and res.t_events is None and res.success
