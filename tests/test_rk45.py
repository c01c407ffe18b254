"""Adaptive Dormand-Prince integration: ode.rk45 and ode.RK45Options."""

import math
import pathlib
import re
import warnings
from fractions import Fraction

import numpy as np
import pytest
from scipy.integrate import solve_ivp

import _Tavlex as tv
import helpers
import ode_model
from ode_systems import (
    SYSTEMS,
    assert_same_history,
    bits,
    damped_pendulum,
    decay,
    for_library,
    lorenz,
)

DEFAULTS = {
    "rtol": 1e-6,
    "atol": 1e-8,
    "dt_init": 0.001,
    "dt_min": 1e-12,
    "dt_max": 1.0,
    "max_steps": 1000000,
}


def options(**fields):
    return helpers.options(tv.ode.RK45Options, **fields)


def zero(t, y):
    zero.calls += 1
    return tv.Vector(len(y))


@pytest.fixture
def f0():
    """y' = 0, counting calls."""
    zero.calls = 0
    return zero


# --- options record -----------------------------------------------------------------------


def test_options_defaults_and_fields():
    opts = tv.ode.RK45Options()
    assert {name: getattr(opts, name) for name in DEFAULTS} == DEFAULTS
    assert [name for name in vars(tv.ode.RK45Options) if not name.startswith("_")] == list(DEFAULTS)
    changed = {
        "rtol": 0.5,
        "atol": 0.25,
        "dt_init": 2.0,
        "dt_min": 3.0,
        "dt_max": 4.0,
        "max_steps": 2**64 - 1,
    }
    for name, value in changed.items():
        setattr(opts, name, value)
    assert {name: getattr(opts, name) for name in DEFAULTS} == changed


@pytest.mark.parametrize("value", [-1, 1.0, 2**64, "3"], ids=["negative", "float", "2**64", "str"])
def test_max_steps_rejects_non_counts(value):
    opts = tv.ode.RK45Options()
    with pytest.raises(TypeError):
        opts.max_steps = value
    assert opts.max_steps == 1000000


def test_docstring_and_default_options_object():
    assert tv.ode.rk45.__doc__.endswith("\n\nDormand-Prince RK45 (adaptive step)\n")
    f = for_library(lorenz)
    default = tv.ode.rk45(f, 0.0, 0.5, tv.Vector([1.0, 1.0, 1.0]))
    explicit = tv.ode.rk45(
        f=f, t0=0.0, t_end=0.5, y0=tv.Vector([1.0, 1.0, 1.0]), opts=tv.ode.RK45Options()
    )
    assert bits(default.t) == bits(explicit.t)
    assert [bits(v) for v in default.y] == [bits(v) for v in explicit.y]


def test_solver_works_on_its_own_copy_of_the_options():
    opts = tv.ode.RK45Options()

    def meddling(t, y):
        opts.dt_max = 1e-6  # too late: the call copied the record
        opts.max_steps = 1
        return -1.0 * y

    sol = tv.ode.rk45(meddling, 0.0, 1.0, tv.Vector([1.0]), opts)
    assert len(sol.t) == 8 and sol.t[-1] == 1.0


# --- the Dormand-Prince tableau ---------------------------------------------------------------

TABLEAU_HEADER = (
    pathlib.Path(__file__).resolve().parents[1] / "src" / "ode" / "detail" / "dormand_prince.hpp"
)
CONSTANT = re.compile(r"constexpr double (\w+) = (\S+);\s*// (-?\d+)/(\d+)")


def test_tableau_constants_are_the_nearest_doubles_of_the_published_fractions():
    published = {f"a{i}{j}": value for (i, j), value in ode_model.A.items()}
    published.update({f"b{i}": value for i, value in ode_model.B5.items() if value})
    # Error weights: fifth-order minus fourth-order weights, exactly, then rounded once.
    published.update(
        {
            f"e{i}": ode_model.B5[i] - ode_model.B4[i]
            for i in ode_model.B5
            if ode_model.B5[i] != ode_model.B4[i]
        }
    )
    found = {
        name: (float(literal), Fraction(int(p), int(q)))
        for name, literal, p, q in CONSTANT.findall(TABLEAU_HEADER.read_text())
    }
    assert sorted(found) == sorted(published)
    for name, exact in published.items():
        literal, commented = found[name]
        assert commented == exact, name
        assert literal == float(exact), name
    # The rounded error weights are not the differences of the rounded weights.
    assert float(ode_model.E[1]) != float(ode_model.B5[1]) - float(ode_model.B4[1])


def test_tableau_consistency():
    # The model's fractions (the oracle above): rows of A sum to the nodes, both
    # weight sets sum to 1 and reproduce order-4 conditions such as sum b c^3 = 1/4.
    for i in range(2, 7):
        assert sum(ode_model.A[i, j] for j in range(1, i)) == ode_model.C[i]
    for weights in (ode_model.B5, ode_model.B4):
        assert sum(weights.values()) == 1
        assert sum(w * ode_model.C.get(i, 0) ** 3 for i, w in weights.items()) == Fraction(1, 4)


# --- behaviour -------------------------------------------------------------------------------


def test_decay_worked_example():
    calls = []
    sol = tv.ode.rk45(for_library(decay, calls), 0.0, 1.0, tv.Vector([1.0]))
    assert len(sol.t) == 8 and sol.t[-1] == 1.0
    assert len(calls) == 7 * 7  # seven attempts, none rejected
    assert abs(sol.y[-1][0] - math.exp(-1.0)) < 1e-7
    assert sol.t[:4] == [0.0, 0.001, 0.011, 0.111]


def test_zero_rhs_grows_the_step_tenfold_up_to_dt_max(f0):
    sol = tv.ode.rk45(f0, 0.0, 10.0, tv.Vector([1.0, 2.0]))
    times = [0.0]
    for h in [0.001, 0.01, 0.1] + [1.0] * 9:
        times.append(times[-1] + h)
    times.append(10.0)  # the shortened last step ends at t_end exactly
    assert sol.t == times and len(times) == 14
    assert times[4] == 1.111 and times[5] != 2.111  # sums, not multiples
    assert f0.calls == 7 * 13
    assert all(list(v) == [1.0, 2.0] for v in sol.y)


@pytest.mark.parametrize(
    "fields, t_end, times, calls",
    [
        ({"max_steps": 0}, 10.0, [0.0], 0),
        ({"max_steps": 1}, 10.0, [0.0, 0.001], 7),
        ({"max_steps": 3}, 10.0, [0.0, 0.001, 0.011, 0.111], 21),
        ({"dt_init": 1.0}, 0.5, [0.0, 0.5], 7),
        ({"dt_init": 0.0, "max_steps": 3}, 1.0, [0.0, 0.0, 1e-12, 1e-12 + 1e-11], 21),
        ({"dt_min": 0.5, "dt_max": 0.25}, 1.0, [0.0, 0.001, 0.251, 0.501, 0.751, 1.0], 35),
        ({"rtol": 0.0, "atol": 0.0, "max_steps": 4}, 1.0, [0.0], 28),
    ],
    ids=[
        "max_steps=0",
        "max_steps=1",
        "max_steps=3",
        "dt_init-shortened",
        "dt_init=0",
        "dt_min>dt_max",
        "zero-tolerances",
    ],
)
def test_option_edge_cases(f0, fields, t_end, times, calls):
    opts = options(**fields)
    with helpers.rk45_warns_if_short(times, t_end, opts.max_steps):
        sol = tv.ode.rk45(f0, 0.0, t_end, tv.Vector([1.0]), opts)
    assert sol.t == times
    assert f0.calls == calls


def test_no_attempt_means_f_is_never_called():
    with helpers.rk45_stops_short(0.0, 1.0, 0):
        assert tv.ode.rk45(None, 0.0, 1.0, tv.Vector([1.0]), options(max_steps=0)).t == [0.0]
    assert tv.ode.rk45(None, 1.0, 1.0, tv.Vector([1.0])).t == [1.0]
    with pytest.raises(RuntimeError) as excinfo:
        tv.ode.rk45(None, 0.0, 1.0, tv.Vector([1.0]))
    assert str(excinfo.value) == "bad_function_call"


def test_empty_state_rejects_every_attempt():
    sizes = []

    def f(t, y):
        sizes.append(len(y))
        return tv.Vector(0)

    with helpers.rk45_stops_short(0.0, 1.0, 5):
        sol = tv.ode.rk45(f, 0.0, 1.0, tv.Vector(0), options(max_steps=5))
    assert sol.t == [0.0] and len(sol.y[0]) == 0
    assert sizes == [0] * 35


def test_rejected_attempt_restarts_from_the_same_point():
    # y' = -50 y from t = 0 with a first attempt of length 1: three rejections,
    # then an accepted attempt. At t = 0 the stage-7 time is the attempted length.
    calls = []
    with pytest.warns(RuntimeWarning) as warned:
        sol = tv.ode.rk45(
            for_library(lambda t, y: [-50.0 * y[0]], calls),
            0.0,
            2.0,
            tv.Vector([1.0]),
            options(dt_init=1.0, max_steps=4),
        )
    assert len(calls) == 28
    attempts = [calls[i : i + 7] for i in range(0, 28, 7)]
    assert all(attempt[0] == (0.0, [1.0]) for attempt in attempts)  # same t and y each time
    lengths = [attempt[6][0] for attempt in attempts]
    assert lengths[:3] == [1.0, 0.1, 0.1 * 0.1]  # each shrunk by the least factor, 0.1
    assert lengths[3] >= 0.1 * lengths[2]
    assert sol.t == [0.0, lengths[3]]  # only the accepted attempt is recorded
    assert [str(w.message) for w in warned] == [helpers.rk45_stop_message(sol.t[-1], 2.0, 4)]


# --- a run cut short by its attempt budget ---------------------------------------------------


def blow_up(t, y):
    """y' = y^2: from y(0) = 1 the solution 1 / (1 - t) is infinite at t = 1."""
    return [y[0] * y[0]]


def not_a_number(t, y):
    """Every error norm is NaN: every attempt is rejected."""
    return [math.nan]


@pytest.mark.parametrize(
    "rhs, max_steps",
    [(blow_up, 300), (not_a_number, 20), (decay, 3), (decay, 0)],
    ids=["blow-up", "nan", "decay-3-attempts", "no-attempt"],
)
def test_run_cut_short_warns_and_keeps_its_record(rhs, max_steps):
    # Stopping short is no error and the record is what it always was; the
    # warning names the time reached, t_end and the budget.
    run = ode_model.rk45(rhs, 0.0, 2.0, [1.0], ode_model.Options(max_steps=max_steps))
    assert ode_model.stops_short(run.t, 2.0)
    calls = []
    with helpers.rk45_stops_short(run.t[-1], 2.0, max_steps) as warned:
        sol = tv.ode.rk45(
            for_library(rhs, calls), 0.0, 2.0, tv.Vector([1.0]), options(max_steps=max_steps)
        )
    assert_same_history(sol, calls, run)
    # Attributed to the caller's line, as Python's own warnings are.
    assert warned[0].filename == __file__


@pytest.mark.parametrize(
    "t0, t_end, max_steps",
    [
        (0.0, 1.0, 1000000),
        (0.0, 1.0, 7),  # the seventh and last attempt ends at t_end
        (1.0, 1.0, 0),
        (1.0 - 5e-13, 1.0, 0),  # within 1e-12 of t_end counts as the end
        (2.0, 1.0, 0),
        (0.0, math.nan, 0),  # no end bound to fall short of: the run ends at once
    ],
    ids=[
        "defaults",
        "budget-used-at-the-end",
        "empty-interval",
        "within-1e-12",
        "backward",
        "nan-t_end",
    ],
)
def test_run_reaching_the_end_warns_nothing(t0, t_end, max_steps):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        sol = tv.ode.rk45(
            for_library(decay), t0, t_end, tv.Vector([1.0]), options(max_steps=max_steps)
        )
    assert caught == []
    assert not ode_model.stops_short(sol.t, t_end)


def test_reached_end_in_cpp():
    # ode::reached_end, the C++ form of the same test (tests/cpp/public_contracts.cpp).
    assert "reached_end: all hold" in helpers.run_check_program("public_contracts", "reached_end")


@pytest.mark.parametrize(
    "fields, calls, message",
    [
        ({}, 0, "t + h == t at t = 1e+17, h = 0.001"),
        # One attempt of 32 moves the time; the next proposal, dt_max = 1, cannot.
        ({"dt_init": 32.0}, 7, "t + h == t at t = 1.0000000000000003e+17, h = 1"),
    ],
    ids=["first-attempt", "after-an-accepted-step"],
)
def test_attempt_that_does_not_advance_time_is_an_error(fields, calls, message):
    # Near 1e17 doubles are 16 apart. Accepting such an attempt would move the
    # state while the recorded time stands still, a million times over.
    seen = []
    rhs = for_library(lambda t, y: [1.0], seen)
    with pytest.raises(RuntimeError) as excinfo:
        tv.ode.rk45(rhs, 1e17, 1e17 + 64, tv.Vector([0.0]), options(**fields))
    assert str(excinfo.value) == "step does not advance the time: " + message
    assert len(seen) == calls  # nothing is evaluated for the stalled attempt
    with pytest.raises(RuntimeError) as excinfo:
        ode_model.rk45(lambda t, y: [1.0], 1e17, 1e17 + 64, [0.0], ode_model.Options(**fields))
    assert str(excinfo.value) == "step does not advance the time: " + message


@pytest.mark.parametrize("system", ["linear3", "lorenz", "forced", "van_der_pol"])
@pytest.mark.parametrize(
    "fields, t_end",
    [
        ({}, 2.0),
        ({"rtol": 1e-9, "atol": 1e-12}, 1.0),
        ({"rtol": 1e-3, "atol": 1e-4, "dt_init": 0.5}, 3.0),
        ({"dt_max": 0.05, "dt_min": 0.01}, 1.0),
        ({"max_steps": 9, "dt_init": 2.0}, 5.0),
    ],
    ids=["defaults", "tight", "loose-big-first-step", "clamped", "budget-cut"],
)
def test_matches_python_model_bit_for_bit(system, fields, t_end):
    rhs, y0 = SYSTEMS[system]
    calls = []
    run = ode_model.rk45(rhs, 0.0, t_end, y0, ode_model.Options(**fields))
    opts = options(**fields)
    with helpers.rk45_warns_if_short(run.t, t_end, opts.max_steps):
        sol = tv.ode.rk45(for_library(rhs, calls), 0.0, t_end, tv.Vector(y0), opts)
    assert_same_history(sol, calls, run)
    assert len(calls) == 7 * run.attempts


def test_model_comparison_covers_rejected_steps():
    # Guards the table above: some of its settings do reject attempts.
    rhs, y0 = SYSTEMS["lorenz"]
    loose = ode_model.Options(rtol=1e-3, atol=1e-4, dt_init=0.5)
    assert ode_model.rk45(rhs, 0.0, 3.0, y0, loose).rejected > 5
    rhs, y0 = SYSTEMS["van_der_pol"]
    tight = ode_model.Options(rtol=1e-9, atol=1e-12)
    assert ode_model.rk45(rhs, 0.0, 1.0, y0, tight).rejected > 0


@pytest.mark.parametrize("call_number", range(1, 8), ids=[f"k{i}" for i in range(1, 8)])
@pytest.mark.parametrize("state_length, returned_length", [(2, 3), (3, 2)], ids=["2vs3", "3vs2"])
def test_wrong_length_fails_where_it_is_first_used(call_number, state_length, returned_length):
    def f(t, y):
        f.calls += 1
        return tv.Vector(returned_length if f.calls == call_number else state_length)

    f.calls = 0
    with pytest.raises(ValueError) as excinfo:
        tv.ode.rk45(f, 0.0, 1.0, tv.Vector(state_length, 1.0))
    assert str(excinfo.value) == f"vector size mismatch: {state_length} vs {returned_length}"
    assert f.calls == call_number


def test_errors_from_f():
    raised = KeyError("rhs")

    def failing(t, y):
        raise raised

    with pytest.raises(KeyError) as excinfo:
        tv.ode.rk45(failing, 0.0, 1.0, tv.Vector([1.0]))
    assert excinfo.value is raised
    with pytest.raises(RuntimeError) as excinfo:
        tv.ode.rk45(lambda t, y: None, 0.0, 1.0, tv.Vector([1.0]))
    assert type(excinfo.value) is RuntimeError and str(excinfo.value) == ""
    with pytest.raises(RuntimeError) as excinfo:
        tv.ode.rk45(lambda t, y: 1.0, 0.0, 1.0, tv.Vector([1.0]))
    assert str(excinfo.value).startswith("Unable to cast Python instance of type ")


def test_f_gets_copies():
    seen = []

    def meddling(t, y):
        seen.append(y)
        out = -1.0 * y
        y[0] = 1e300
        return out

    sol = tv.ode.rk45(meddling, 0.0, 1.0, tv.Vector([1.0]))
    clean = tv.ode.rk45(lambda t, y: -1.0 * y, 0.0, 1.0, tv.Vector([1.0]))
    assert bits(v[0] for v in sol.y) == bits(v[0] for v in clean.y)
    assert len({id(v) for v in seen}) == len(seen) == 49


# --- numerical sense against SciPy ------------------------------------------------------------


@pytest.mark.parametrize(
    "rhs, y0, t_end, tolerance",
    [
        (lorenz, [1.0, 1.0, 1.0], 2.0, 1e-6),
        (damped_pendulum, [2.5, 0.0], 10.0, 1e-8),
        (decay, [1.0], 5.0, 1e-10),
    ],
    ids=["lorenz", "pendulum", "decay"],
)
def test_agrees_with_scipy_at_tight_tolerances(rhs, y0, t_end, tolerance):
    sol = tv.ode.rk45(for_library(rhs), 0.0, t_end, tv.Vector(y0), options(rtol=1e-10, atol=1e-12))
    assert sol.t[-1] == t_end
    reference = solve_ivp(
        lambda t, y: rhs(t, y),
        (0.0, t_end),
        y0,
        method="DOP853",
        rtol=1e-13,
        atol=1e-14,
        dense_output=True,
    )
    expected = reference.sol(sol.t_array()).T
    scale = np.max(np.abs(expected))
    assert np.max(np.abs(sol.y_array() - expected)) < tolerance * scale
    # SciPy's own RK45 at the same tolerances lands at the same end point.
    rk45 = solve_ivp(
        lambda t, y: rhs(t, y), (0.0, t_end), y0, method="RK45", rtol=1e-10, atol=1e-12
    )
    assert np.max(np.abs(sol.y_array()[-1] - rk45.y[:, -1])) < 10 * tolerance * scale
