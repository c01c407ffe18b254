"""tavlex.integrate.solve_ivp: the core's integrators bit for bit, SciPy's
result fields and meaning, the t_eval interpolant measured against SciPy's
dense output, and one-line errors."""

import math
import warnings

import numpy as np
import pytest
import scipy.integrate

import _Tavlex as tv
from helpers import bits, options, unaligned
from ode_systems import SYSTEMS, for_library
from tavlex.integrate import solve_ivp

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
        sol = tv.ode.rk45(f, 0.0, t_end, tv.Vector(y0), options(tv.ode.RK45Options, **setting))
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
    # The package reports the short run in its result and warns nothing; the
    # core's own call warns.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        res = solve_ivp(on_floats(rhs), (0.0, 50.0), y0, **settings)
    assert caught == []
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


# What fun may return, with the values of the list it is given: sequences,
# and float64 arrays of every stride the native side reads in place (the
# stride each one has is checked by the test, so a case cannot silently fall
# back to the contiguous read), and arrays it converts first.
RETURNED = {
    "list": (list, None),
    "tuple": (tuple, None),
    "contiguous": (np.array, 8),
    "negative stride": (lambda v: np.array(v[::-1])[::-1], -8),
    "every other element": (lambda v: np.repeat(v, 2)[::2], 16),
    "column of a matrix": (lambda v: np.column_stack([v, v, v])[:, 1], 24),
    "unaligned": (lambda v: unaligned(np.array(v)), 8),
    "big-endian": (lambda v: np.array(v, dtype=">f8"), 8),
}


@pytest.mark.parametrize("layout", list(RETURNED))
def test_any_sequence_may_come_back(layout):
    returns, stride = RETURNED[layout]
    if stride is not None:
        assert returns([1.0, 2.0, 3.0]).strides == (stride,)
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
    picked = [0, 2, 3, len(plain.t) - 1]
    calls = []

    def logged(t, y):
        calls.append((t, y.tobytes()))
        return rhs(t, y)

    res = solve_ivp(logged, (0.0, 3.0), y0, t_eval=plain.t[picked])
    assert res.y.tobytes() == plain.y[:, picked].copy().tobytes()
    # Past the steps, the slopes: one call at each recorded point that ends
    # an interval (t_{i-1}, t_i] holding a requested time, or starts it (the
    # first interval holds t0), each at the recorded state.
    slopes = calls[plain.nfev :]
    ends = {max(i, 1) for i in picked}
    expected = {(plain.t[i], plain.y[:, i].tobytes()) for i in ends | {i - 1 for i in ends}}
    assert len(slopes) == len(expected) and set(slopes) == expected
    assert res.nfev == len(calls) == plain.nfev + len(expected)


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
        ({"method": "RK4"}, ValueError,
         "method 'RK4' takes a fixed step: give first_step or max_step"),
        ({"method": "Euler", "first_step": -0.1}, ValueError,
         "the fixed step must be positive, got -0.1"),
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
        "implicit method", "events", "dense_output", "fixed step missing", "negative step",
        "float max_steps", "array atol",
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


# (method, options the method does not use, options it uses)
UNUSED = [
    ("RK45", {"jac": np.eye(2), "lband": 1}, {}),
    ("RK45", {"max_iter": 3}, {"rtol": 1e-6}),
    ("RK4", {"rtol": 1e-3, "max_steps": 10, "min_step": 0.1}, {"first_step": 0.1}),
    ("Euler", {"atol": 1e-9}, {"max_step": 0.05}),
]


@pytest.mark.parametrize(
    "method, unused, used", UNUSED, ids=["jac", "misspelt", "tolerances for RK4", "atol for Euler"]
)
def test_options_a_method_does_not_use_are_named_in_one_warning(method, unused, used):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        res = solve_ivp(harmonic, (0.0, 1.0), [0.0, 1.0], method=method, **unused, **used)
    names = ", ".join(f"`{name}`" for name in unused)
    assert [(w.category, str(w.message)) for w in caught] == [
        (UserWarning, f"The following arguments have no effect for a chosen solver: {names}.")
    ]
    # Attributed to the line that called solve_ivp, not to the package.
    assert caught[0].filename == __file__
    # And nothing else changed.
    plain = solve_ivp(harmonic, (0.0, 1.0), [0.0, 1.0], method=method, **used)
    assert res.y.tobytes() == plain.y.tobytes() and res.nfev == plain.nfev


def test_the_warning_is_worded_as_scipys():
    unused = {"jac_sparsity": None, "uband": 2}
    with pytest.warns(UserWarning, match="have no effect") as ours:
        solve_ivp(harmonic, (0.0, 1.0), [0.0, 1.0], **unused)
    with pytest.warns(UserWarning, match="have no effect") as theirs:
        scipy.integrate.solve_ivp(harmonic, (0.0, 1.0), [0.0, 1.0], **unused)
    assert [str(w.message) for w in ours] == [str(w.message) for w in theirs]


def test_vectorized_is_accepted_and_changes_nothing():
    plain = solve_ivp(harmonic, (0.0, 1.0), [0.0, 1.0])
    res = solve_ivp(harmonic, (0.0, 1.0), [0.0, 1.0], vectorized=True)
    assert res.y.tobytes() == plain.y.tobytes()
