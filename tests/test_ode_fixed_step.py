"""Fixed-step solvers: ode.euler and ode.rk4."""

import math
from fractions import Fraction

import numpy as np
import pytest

import _Tavlex as tv
import ode_model
from ode_systems import SYSTEMS, assert_same_history, decay, for_library

SOLVERS = [
    pytest.param(tv.ode.euler, ode_model.euler, 1, id="euler"),
    pytest.param(tv.ode.rk4, ode_model.rk4, 4, id="rk4"),
]


@pytest.fixture
def counted():
    """A right-hand side y' = -y that counts its calls."""

    def f(t, y):
        f.calls += 1
        return -1.0 * y

    f.calls = 0
    return f


ULP_BELOW_1 = math.nextafter(1.0, 0.0)


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
@pytest.mark.parametrize(
    "t0, t_end, dt, times",
    [
        # Ten additions of 0.1 end one ulp below 1, close enough to count as the end.
        (
            0.0,
            1.0,
            0.1,
            [
                0.0,
                0.1,
                0.2,
                0.30000000000000004,
                0.4,
                0.5,
                0.6,
                0.7,
                0.7999999999999999,
                0.8999999999999999,
                ULP_BELOW_1,
            ],
        ),
        # 0.6 + 0.3 is one ulp below 0.9; the shortened last step ends at exactly 1.
        (0.0, 1.0, 0.3, [0.0, 0.3, 0.6, math.nextafter(0.9, 0.0), 1.0]),
        (0.0, 1.0, 0.25, [0.0, 0.25, 0.5, 0.75, 1.0]),
        (0.0, 1.0, 5.0, [0.0, 1.0]),
        (0.5, 2.0, 1.0, [0.5, 1.5, 2.0]),
        (1.0, 1.0, 0.1, [1.0]),
        (2.0, 1.0, 0.1, [2.0]),
        (0.0, 5e-13, 0.1, [0.0]),
    ],
    ids=[
        "dt=0.1",
        "dt=0.3-shortened",
        "dt=0.25",
        "dt-beyond-interval",
        "t0=0.5",
        "t0=t_end",
        "t0>t_end",
        "interval-below-1e-12",
    ],
)
def test_recorded_times_and_call_count(solver, model, evaluations, counted, t0, t_end, dt, times):
    sol = solver(counted, t0, t_end, tv.Vector([1.0]), dt)
    assert sol.t == times
    assert len(sol.y) == len(times)
    assert counted.calls == evaluations * (len(times) - 1)


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
@pytest.mark.parametrize("dt", [0.0, -0.0, -0.1], ids=["zero", "negative-zero", "negative"])
@pytest.mark.parametrize("t_end", [1.0, 0.0], ids=["steps", "no-step"])
def test_dt_must_be_positive(solver, model, evaluations, counted, dt, t_end):
    with pytest.raises(ValueError) as excinfo:
        solver(counted, 0.0, t_end, tv.Vector([1.0]), dt)
    assert str(excinfo.value) == "dt must be positive"
    assert counted.calls == 0


def test_keyword_arguments():
    by_keyword = tv.ode.rk4(
        y0=tv.Vector([1.0]), dt=0.25, t_end=1.0, t0=0.0, f=lambda t, y: -1.0 * y
    )
    by_position = tv.ode.rk4(lambda t, y: -1.0 * y, 0.0, 1.0, tv.Vector([1.0]), 0.25)
    assert [list(v) for v in by_keyword.y] == [list(v) for v in by_position.y]
    # Integers convert to the double parameters.
    assert tv.ode.euler(f=lambda t, y: y, t0=0, t_end=1, y0=tv.Vector([1.0]), dt=1).t == [0.0, 1.0]


@pytest.mark.parametrize(
    "name, doc",
    [("euler", "Euler method"), ("rk4", "Classic 4th-order Runge-Kutta")],
)
def test_docstrings(name, doc):
    assert getattr(tv.ode, name).__doc__.endswith("\n\n" + doc + "\n")


def bad_at(call_number, state_length, returned_length):
    """y' = 0, except that call `call_number` returns a vector of another length."""

    def f(t, y):
        f.calls += 1
        assert len(y) == state_length
        return tv.Vector(returned_length if f.calls == call_number else state_length)

    f.calls = 0
    return f


@pytest.mark.parametrize(
    "solver, call_number",
    [
        (tv.ode.euler, 1),
        (tv.ode.euler, 3),
        (tv.ode.rk4, 1),
        (tv.ode.rk4, 2),
        (tv.ode.rk4, 3),
        (tv.ode.rk4, 4),
        (tv.ode.rk4, 6),
    ],
    ids=[
        "euler-first-step",
        "euler-third-step",
        "rk4-k1",
        "rk4-k2",
        "rk4-k3",
        "rk4-k4",
        "rk4-second-step-k2",
    ],
)
@pytest.mark.parametrize("state_length, returned_length", [(2, 3), (3, 2)], ids=["2vs3", "3vs2"])
def test_wrong_length_fails_where_it_is_first_used(
    solver, call_number, state_length, returned_length
):
    # The state's length comes first: every failing sum has the state (or a
    # partial sum of its length) on the left.
    f = bad_at(call_number, state_length, returned_length)
    with pytest.raises(ValueError) as excinfo:
        solver(f, 0.0, 1.0, tv.Vector(state_length, 1.0), 0.25)
    assert str(excinfo.value) == f"vector size mismatch: {state_length} vs {returned_length}"
    assert f.calls == call_number


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
def test_none_as_f(solver, model, evaluations):
    with pytest.raises(RuntimeError) as excinfo:
        solver(None, 0.0, 1.0, tv.Vector([1.0]), 0.5)
    assert str(excinfo.value) == "bad_function_call"
    # Never called when no step is taken.
    assert solver(None, 1.0, 1.0, tv.Vector([1.0]), 0.5).t == [1.0]


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
def test_result_that_is_not_a_vector(solver, model, evaluations):
    with pytest.raises(RuntimeError) as excinfo:
        solver(lambda t, y: [1.0], 0.0, 1.0, tv.Vector([1.0]), 0.5)
    assert str(excinfo.value).startswith("Unable to cast Python instance of type ")
    # None is not an argument mismatch of the solver: a RuntimeError, not a TypeError.
    with pytest.raises(RuntimeError) as excinfo:
        solver(lambda t, y: None, 0.0, 1.0, tv.Vector([1.0]), 0.5)
    assert type(excinfo.value) is RuntimeError and str(excinfo.value) == ""


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
def test_exception_from_f_propagates_unchanged(solver, model, evaluations):
    class Stop(Exception):
        pass

    raised = Stop("from the right-hand side")

    def f(t, y):
        if t > 0.3:
            raise raised
        return y

    with pytest.raises(Stop) as excinfo:
        solver(f, 0.0, 1.0, tv.Vector([1.0]), 0.25)
    assert excinfo.value is raised


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
def test_f_gets_copies_and_its_results_are_not_touched(solver, model, evaluations):
    seen = []
    shared = tv.Vector([0.5, -0.25])

    def meddling(t, y):
        seen.append(y)
        y[0] = 1e300  # changes the copy only
        return shared  # also referenced here: the solver must not scale it in place

    sol = solver(meddling, 0.0, 1.0, tv.Vector([1.0, 2.0]), 0.25)
    clean = solver(lambda t, y: tv.Vector([0.5, -0.25]), 0.0, 1.0, tv.Vector([1.0, 2.0]), 0.25)
    assert [list(v) for v in sol.y] == [list(v) for v in clean.y]
    assert list(shared) == [0.5, -0.25]
    assert len({id(v) for v in seen}) == len(seen) == 4 * evaluations


def growth_vec(t, y):
    return y


def test_growth_with_one_step_worked_example():
    # y' = y, y(0) = 1, one step of length 1.
    assert [list(v) for v in tv.ode.euler(growth_vec, 0.0, 1.0, tv.Vector([1.0]), 1.0).y] == [
        [1.0],
        [2.0],
    ]
    # k1 = 1, k2 = 1.5, k3 = 1.75, k4 = 2.75: (10.25 × 0.16666666666666666) + 1 lands one
    # ulp below the double nearest 65/24, because 1/6 is applied as that multiplication.
    sol = tv.ode.rk4(growth_vec, 0.0, 1.0, tv.Vector([1.0]), 1.0)
    nearest = float(Fraction(65, 24))
    assert sol.y[1][0] == 10.25 * 0.16666666666666666 + 1.0 == math.nextafter(nearest, 0.0)
    assert sol.t == [0.0, 1.0]


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
def test_empty_state(solver, model, evaluations):
    sizes = []

    def f(t, y):
        sizes.append(len(y))
        return tv.Vector(0)

    sol = solver(f, 0.0, 1.0, tv.Vector(0), 0.5)
    assert sol.t == [0.0, 0.5, 1.0]
    assert [len(v) for v in sol.y] == [0, 0, 0]
    assert sizes == [0] * (2 * evaluations)


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
def test_step_that_does_not_advance_time_is_an_error(solver, model, evaluations, counted):
    # Near 1e16 the spacing of doubles is 2: t + 1 rounds back to t, and
    # without the check the loop would never end.
    with pytest.raises(RuntimeError) as excinfo:
        solver(counted, 1e16, 1e16 + 4.0, tv.Vector([1.0]), 1.0)
    assert str(excinfo.value) == (
        "step does not advance the time: t + h == t at t = 10000000000000000, h = 1"
    )
    assert counted.calls == 0


@pytest.mark.parametrize("solver, model, evaluations", SOLVERS)
@pytest.mark.parametrize("system", ["linear3", "lorenz", "forced"])
@pytest.mark.parametrize(
    "t0, t_end, dt",
    [(0.0, 1.0, 0.1), (0.0, 2.0, 0.3), (0.5, 1.7, 0.07), (-1.0, 0.0, 0.013)],
    ids=["dt=0.1", "dt=0.3", "t0=0.5", "t0=-1"],
)
def test_matches_python_model_bit_for_bit(solver, model, evaluations, system, t0, t_end, dt):
    rhs, y0 = SYSTEMS[system]
    calls = []
    sol = solver(for_library(rhs, calls), t0, t_end, tv.Vector(y0), dt)
    run = model(rhs, t0, t_end, y0, dt)
    assert_same_history(sol, calls, run)
    assert len(calls) == evaluations * (len(sol.t) - 1)


@pytest.mark.parametrize(
    "solver, order, steps",
    [(tv.ode.euler, 1, [64, 128, 256, 512]), (tv.ode.rk4, 4, [4, 8, 16, 32])],
    ids=["euler", "rk4"],
)
def test_convergence_order(solver, order, steps):
    errors = []
    for n in steps:
        sol = solver(for_library(decay), 0.0, 1.0, tv.Vector([1.0]), 1.0 / n)
        assert sol.t[-1] == 1.0
        errors.append(abs(sol.y[-1][0] - math.exp(-1.0)))
    slope = np.polyfit(np.log([1.0 / n for n in steps]), np.log(errors), 1)[0]
    assert abs(slope - order) < 0.05 * order
