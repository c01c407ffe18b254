"""Property-based fuzzing of the ode submodule (see tests/fuzzing.py).

The solvers get hostile right-hand sides (tests/fuzzing.py), times and steps
that include NaN, infinities, signed zeros, subnormals and huge values, option
records with hostile fields, and arguments of the wrong type, positionally or
by keyword. Every right-hand side runs under a call budget, so a run that
would take millions of steps (t_end = inf, a tiny dt, max_steps = 2**64 - 1)
ends after a bounded number of callbacks with the budget's own exception.
"""

import re
import warnings

import numpy as np
import pytest
from hypothesis import event, given
from hypothesis import strategies as st

import _Tavlex as tv
import ode_model
from core_model import key, keys
from fuzzing import (
    SHARED,
    Budgeted,
    OutOfBudget,
    bits,
    budgeted,
    budgets,
    check_call,
    check_raising_at_every_call,
    floats,
    hostile_ints,
    junk,
    may_raise,
    records,
    rhs_callables,
    vectors,
)
from helpers import rk45_stop_message

ode = tv.ode
BUDGET = 120  # right-hand side evaluations per solver call
SOLVER_ERRORS = (TypeError, ValueError, RuntimeError)
# The only ValueErrors a solver raises: a non-positive fixed step, and a
# right-hand side of the wrong length meeting the state in a Vector sum.
SOLVER_VALUE_ERRORS = re.compile(r"dt must be positive|vector size mismatch: \d+ vs \d+")
PARAMETERS = {
    "euler": ["f", "t0", "t_end", "y0", "dt"],
    "rk4": ["f", "t0", "t_end", "y0", "dt"],
    "rk45": ["f", "t0", "t_end", "y0", "opts"],
}
EVALUATIONS_PER_STEP = {"euler": 1, "rk4": 4, "rk45": 7}

times = st.one_of(floats, st.floats(-2, 2), hostile_ints, junk)
states = st.one_of(vectors(), vectors(), junk)
rk45_options = st.one_of(
    records(ode.RK45Options, "max_steps"), st.sampled_from([tv.optim.BFGSOptions(), None]), junk
)
rhs = st.one_of(rhs_callables(), rhs_callables(), junk)


def solver_call(name, args, keywords_from, budget):
    """The call of solver `name`, with parameters from index `keywords_from` on
    given by keyword, and a fresh budget for the right-hand side each time."""
    names = PARAMETERS[name]

    def call():
        values = [budgeted(args[0], budget), *args[1:]]
        return getattr(ode, name)(
            *values[:keywords_from],
            **dict(zip(names[keywords_from:], values[keywords_from:], strict=True)),
        )

    return call


def with_warnings(call):
    """call()'s result and the texts of the warnings issued at this file's own
    lines (those of solvers nested in a hostile right-hand side are not)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [str(w.message) for w in caught if w.filename == __file__]


def expected_warnings(name, sol, t_end, last):
    """What a solver run with this record must warn: rk45 that it stopped
    short when its record ends before t_end (the model's rule), else nothing."""
    if name == "rk45" and ode_model.stops_short(sol.t, float(t_end)):
        return [rk45_stop_message(sol.t[-1], float(t_end), last.max_steps)]
    return []


def check_solver(name, args, keywords_from, budget):
    f, t0, t_end, y0 = args[0], args[1], args[2], args[3]
    operands = [a for a in args if isinstance(a, (tv.Vector, ode.RK45Options))] + [SHARED]
    call = solver_call(name, args, keywords_from, budget)
    result, warned = with_warnings(
        lambda: check_call(call, operands, allowed=SOLVER_ERRORS + may_raise(f))
    )
    if result[0] == "error" and result[1] == "ValueError":
        assert SOLVER_VALUE_ERRORS.fullmatch(result[2]), result[2]
    if result[0] != "ok":
        assert warned == []
        return
    # A solution: the initial point first, every state of y0's length, never
    # more steps than the right-hand side was evaluated for.
    counted = Budgeted(f, budget)
    sol, warned_again = with_warnings(lambda: getattr(ode, name)(counted, *args[1:]))
    # The two calls of check_call and this one, each warning alike.
    assert warned + warned_again == expected_warnings(name, sol, t_end, args[4]) * 3
    t, y = sol.t, sol.y
    assert len(t) == len(y) >= 1
    assert bits(t[0]) == bits(float(t0)) and bits(y[0]) == bits(y0)
    assert all(len(state) == len(y0) for state in y)
    assert (len(t) - 1) * EVALUATIONS_PER_STEP[name] <= counted.count
    assert bits(sol.t_array()) == bits(np.array(t))
    assert sol.y_array().shape == (len(y), len(y0))
    if name == "rk45" and isinstance(args[4], ode.RK45Options):
        assert len(t) - 1 <= args[4].max_steps
    if getattr(f, "name", None) in PLAIN_RHS and (
        name != "rk45" or isinstance(args[4], ode.RK45Options)
    ):
        check_against_model(name, f.name, *args[1:], sol)


# Well-behaved right-hand sides: as the library gets them, and on lists for the model.
LIBRARY_RHS = {
    "decay": lambda t, y: -y,
    "zero": lambda t, y: tv.Vector(len(y)),
    "times_t": lambda t, y: y * t,
}
PLAIN_RHS = {
    "decay": lambda t, y: [-x for x in y],
    "zero": lambda t, y: [0.0] * len(y),
    "times_t": lambda t, y: [t * x for x in y],
}


def model_run(name, rhs, t0, t_end, y0, last, budget=None):
    """The plain-Python model's run (tests/ode_model.py) of the same call,
    with the right-hand side under a call budget when one is given."""
    if name == "rk45":
        fields = ["rtol", "atol", "dt_init", "dt_min", "dt_max", "max_steps"]
        last = ode_model.Options(**{field: getattr(last, field) for field in fields})
    else:
        last = float(last)
    f = PLAIN_RHS[rhs] if budget is None else Budgeted(PLAIN_RHS[rhs], budget)
    return getattr(ode_model, name)(f, float(t0), float(t_end), list(y0), last)


def check_against_model(name, rhs, t0, t_end, y0, last, sol):
    """A solution from a well-behaved right-hand side is the model's, bit for
    bit (any NaN one value), whatever the times, step or options."""
    run = model_run(name, rhs, t0, t_end, y0, last)
    assert [key(x) for x in sol.t] == [key(x) for x in run.t]
    assert [keys(list(state)) for state in sol.y] == [keys(state) for state in run.y]


@given(
    name=st.sampled_from(["euler", "rk4", "rk45"]),
    rhs=st.sampled_from(list(LIBRARY_RHS)),
    t0=st.one_of(st.floats(-2, 2), floats),
    span=st.one_of(st.floats(0, 2), floats),
    y0=vectors(st.integers(0, 4)),
    dt=st.one_of(st.floats(0.01, 1), floats),
    opts=records(ode.RK45Options, "max_steps"),
)
def test_well_formed_calls_match_the_model(name, rhs, t0, span, y0, dt, opts):
    # Every argument of the right type, values hostile: the run, or the
    # refusal of a non-positive step, is the model's.
    t_end, last = t0 + span, opts if name == "rk45" else dt
    f = Budgeted(LIBRARY_RHS[rhs], BUDGET)
    if name != "rk45" and dt <= 0.0:
        with pytest.raises(ValueError, match=r"^dt must be positive$"):
            getattr(ode, name)(f, t0, t_end, y0, dt)
        with pytest.raises(ValueError, match=r"^dt must be positive$"):
            model_run(name, rhs, t0, t_end, y0, dt)
        return
    try:
        sol, warned = with_warnings(lambda: getattr(ode, name)(f, t0, t_end, y0, last))
    except OutOfBudget:
        # Too long a run to compare whole: counted in the statistics
        # (--hypothesis-show-statistics), and the model must run as long.
        event(f"{name}: more than {BUDGET} evaluations")
        with pytest.raises(OutOfBudget):
            model_run(name, rhs, t0, t_end, y0, last, budget=BUDGET)
        return
    except RuntimeError as error:
        message = str(error)
    else:
        check_against_model(name, rhs, t0, t_end, y0, last, sol)
        assert warned == expected_warnings(name, sol, t_end, last)
        return
    # A step too small to move the time is refused, where the plain loops
    # (and the model) would repeat it for ever.
    assert message.startswith("step does not advance the time: t + h == t"), message


@given(
    name=st.sampled_from(["euler", "rk4"]),
    f=rhs,
    t0=times,
    t_end=times,
    y0=states,
    dt=st.one_of(floats, st.floats(0.01, 1), hostile_ints, junk),
    keywords_from=st.integers(0, 5),
    budget=budgets(BUDGET),
)
def test_fixed_step_solvers(name, f, t0, t_end, y0, dt, keywords_from, budget):
    check_solver(name, [f, t0, t_end, y0, dt], keywords_from, budget)


@given(
    f=rhs,
    t0=times,
    t_end=times,
    y0=states,
    opts=rk45_options,
    keywords_from=st.integers(0, 5),
    budget=budgets(BUDGET),
)
def test_rk45(f, t0, t_end, y0, opts, keywords_from, budget):
    check_solver("rk45", [f, t0, t_end, y0, opts], keywords_from, budget)


@given(
    name=st.sampled_from(["euler", "rk4", "rk45"]),
    f=rhs_callables(),
    t0=st.floats(-1, 1),
    span=st.floats(0, 2),
    y0=vectors(st.integers(0, 3)),
    dt=st.floats(0.05, 1),
    opts=records(ode.RK45Options, "max_steps"),
)
def test_a_right_hand_side_raising_at_any_call_ends_the_run(name, f, t0, span, y0, dt, opts):
    last = opts if name == "rk45" else dt
    # Only exceptions matter here. The first run, which counts the calls, may
    # end normally with rk45 cut short: its warning (checked by the tests
    # above) is ignored, lest the error filter turn it into an exception.
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", "rk45 stopped at", RuntimeWarning)
        check_raising_at_every_call(
            lambda wrap: getattr(ode, name)(wrap(f), t0, t0 + span, y0, last),
            allowed=SOLVER_ERRORS + may_raise(f),
        )


@given(
    name=st.sampled_from(["euler", "rk4", "rk45", "extract_component"]),
    args=st.lists(st.one_of(rhs_callables(), times, states), max_size=7),
    keywords=st.dictionaries(
        st.sampled_from(["f", "t0", "y0", "dt", "opts", "bogus"]),
        st.one_of(times, states),
        max_size=2,
    ),
)
def test_wrong_argument_lists(name, args, keywords):
    args = [budgeted(a, BUDGET) for a in args]
    check_call(
        lambda: getattr(ode, name)(*args, **keywords),
        [a for a in args if isinstance(a, tv.Vector)] + [SHARED],
    )


@given(
    name=st.sampled_from(["euler", "rk4", "rk45"]),
    y0=vectors(st.integers(1, 4)),
    t_end=st.floats(0, 1),
    base=st.sampled_from(["decay", "zero", "times_t"]),
)
def test_solvers_work_on_their_own_copy_of_the_state(name, y0, t_end, base):
    # A right-hand side that overwrites the caller's y0 while the solver runs
    # changes nothing: the solver took its own copy when it was called.
    plain = {
        "decay": lambda t, y: -y,
        "zero": lambda t, y: tv.Vector(len(y)),
        "times_t": lambda t, y: y * t,
    }[base]
    if name == "rk45":
        extra = [ode.RK45Options()]
        extra[0].max_steps = 30  # a NaN state rejects every attempt
    else:
        extra = [0.25]
    expected, warned = with_warnings(
        lambda: getattr(ode, name)(plain, 0.0, t_end, tv.Vector(y0.numpy()), *extra)
    )

    def meddling(t, y):
        y0[0] = float("nan")
        return plain(t, y)

    got, warned_too = with_warnings(lambda: getattr(ode, name)(meddling, 0.0, t_end, y0, *extra))
    assert bits(got) == bits(expected)
    assert warned_too == warned == expected_warnings(name, expected, t_end, *extra)


@st.composite
def solutions(draw):
    """A small solution of y' = -y: up to 11 points of up to 4 components."""
    y0 = draw(vectors(st.integers(0, 4)))
    return ode.rk4(lambda t, y: -y, 0.0, draw(st.floats(0, 1)), y0, draw(st.floats(0.1, 1)))


@given(
    sol=solutions(),
    index=st.one_of(hostile_ints, junk),
    value=st.one_of(floats, junk),
    point=st.integers(0, 12),
    component=st.integers(0, 5),
)
def test_solution_access(sol, index, value, point, component):
    result = check_call(
        lambda: ode.extract_component(sol, index), [sol], allowed=(TypeError, IndexError)
    )
    if result[:2] == ("error", "IndexError"):
        assert result[2] == "component index out of range"
    # The properties and arrays never fail on a solver's record.
    check_call(lambda: (sol.t, sol.y, sol.t_array(), sol.y_array()), [sol], allowed=())
    # Item assignment through y changes the record, and every view agrees.
    if point < len(sol.y):
        state = sol.y[point]
        check_call(lambda: state.__setitem__(component, value), [sol], mutates=True)
    ys = sol.y_array()
    for j in range(ys.shape[1]):
        assert bits(ode.extract_component(sol, j)) == bits(ys[:, j].tolist())
    assert bits([list(v) for v in sol.y]) == bits(ys.tolist())


@given(
    sol=solutions(),
    name=st.sampled_from(["t", "y", "t_array", "y_array"]),
    value=st.one_of(floats, junk, vectors()),
)
def test_solution_is_read_only(sol, name, value):
    result = check_call(
        lambda: setattr(sol, name, value), [sol], allowed=(AttributeError,), mutates=False
    )
    assert result[:2] == ("error", "AttributeError")
    assert check_call(lambda: ode.ODESolution(value), [], allowed=(TypeError,))[0] == "error"


@given(
    opts=records(ode.RK45Options, "max_steps"),
    name=st.sampled_from(["rtol", "atol", "dt_init", "dt_min", "dt_max", "max_steps"]),
    value=st.one_of(floats, hostile_ints, junk),
)
def test_options_fields(opts, name, value):
    result = check_call(
        lambda: setattr(opts, name, value), [opts], mutates=True, allowed=(TypeError,)
    )
    if result[0] == "ok":
        expected = int(value) if name == "max_steps" else float(value)
        assert bits(getattr(opts, name)) == bits(expected)
