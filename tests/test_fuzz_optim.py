"""Property-based fuzzing of the optim submodule (see tests/fuzzing.py).

The optimisers get hostile objectives and gradients (tests/fuzzing.py),
starting points with NaN, infinities, signed zeros, subnormals and huge
values, option records with hostile fields (max_iter up to 2**64 - 1, tol
below zero or NaN), and arguments of the wrong type, positionally or by
keyword. Every callable runs under a call budget, so a run that would never
converge ends after a bounded number of callbacks with the budget's own
exception.
"""

import re
from functools import partial

from hypothesis import given
from hypothesis import strategies as st

import _Tavlex as tv
from fuzzing import (
    SHARED,
    bits,
    budgeted,
    budgets,
    check_call,
    check_raising_at_every_call,
    floats,
    gradients,
    hostile_ints,
    junk,
    may_raise,
    objectives,
    records,
    vectors,
)

optim = tv.optim
BUDGET = 200  # evaluations of each callable per optimiser call

OPTIONS = {
    "gradient_descent": optim.GDOptions,
    "adam": optim.AdamOptions,
    "newton": optim.NewtonOptions,
    "bfgs": optim.BFGSOptions,
}
PARAMETERS = {
    "numerical_grad": ["f", "x", "eps"],
    "gradient_descent": ["f", "grad", "x0", "opts"],
    "adam": ["f", "grad", "x0", "opts"],
    "newton": ["f", "x0", "opts"],
    "bfgs": ["f", "grad", "x0", "opts"],
}
# The errors each entry point raises itself besides TypeError: a gradient of
# the wrong size meets x in a Vector subtraction (gradient descent), in an
# element read (Adam) or in matvec (BFGS); a callable returning something
# that is not a number or not a Vector is a RuntimeError everywhere.
ERRORS = {
    "numerical_grad": (RuntimeError,),
    "gradient_descent": (ValueError, RuntimeError),
    "adam": (IndexError, RuntimeError),
    "newton": (RuntimeError,),
    "bfgs": (ValueError, RuntimeError),
}
VALUE_ERRORS = re.compile(r"vector size mismatch: \d+ vs \d+|mat-vec shape argument mismatch")
INDEX_ERRORS = re.compile(r"vector index \d+is out of range")
MESSAGES = {
    "gradient_descent": ("converged : |grad| < tol", "max iterations reached"),
    "adam": ("converged!", "maximum iterations reached"),
    "newton": ("converged : ||grad|| < tolerance", "max iterations reached", "Hessian is singular"),
    "bfgs": ("converged", "max iterations reached"),
}

points = st.one_of(vectors(), vectors(), junk)
objective = st.one_of(objectives(), objectives(), junk)
gradient = st.one_of(gradients(), gradients(), junk)


def options_for(name):
    """Hostile records of the optimiser's own class, another class, or junk."""
    other = [cls() for cls in OPTIONS.values() if cls is not OPTIONS[name]]
    return st.one_of(
        records(OPTIONS[name], "max_iter"),
        records(OPTIONS[name], "max_iter"),
        st.sampled_from([*other, tv.ode.RK45Options(), None]),
        junk,
    )


def optimiser_call(name, args, keywords_from, budget):
    """The call of `name` with parameters from index `keywords_from` on given
    by keyword, and fresh budgets for its callables each time."""
    names = PARAMETERS[name]

    def call():
        values = [budgeted(a, budget) for a in args]
        return getattr(optim, name)(
            *values[:keywords_from],
            **dict(zip(names[keywords_from:], values[keywords_from:], strict=True)),
        )

    return call


def check_optimiser(name, args, keywords_from, budget):
    callables = [a for a in args if callable(a)]
    operands = [a for a in args if isinstance(a, (tv.Vector, *OPTIONS.values()))] + [SHARED]
    result = check_call(
        optimiser_call(name, args, keywords_from, budget),
        operands,
        allowed=(TypeError, *ERRORS[name], *may_raise(*callables)),
    )
    if result[0] == "error" and result[1] == "ValueError" and ValueError in ERRORS[name]:
        assert VALUE_ERRORS.fullmatch(result[2]), result[2]
    if result[0] == "error" and result[1] == "IndexError" and IndexError in ERRORS[name]:
        assert INDEX_ERRORS.fullmatch(result[2]), result[2]
    return result


@given(
    f=objective,
    x=points,
    eps=st.one_of(floats, junk),
    keywords_from=st.integers(0, 3),
    budget=budgets(BUDGET),
)
def test_numerical_grad(f, x, eps, keywords_from, budget):
    result = check_optimiser("numerical_grad", [f, x, eps], keywords_from, budget)
    if result[0] == "ok":
        assert len(optim.numerical_grad(f, x, eps)) == len(x)


def check_result(name, args, budget):
    """A result: x of x0's size, an exit message of the optimiser's own,
    `converged` only on the gradient-norm exit, iterations within max_iter."""
    r = getattr(optim, name)(*[budgeted(a, budget) for a in args])
    x0, opts = args[-2], args[-1]
    assert len(r.x) == len(x0)
    assert r.message in MESSAGES[name]
    assert r.converged == (r.message == MESSAGES[name][0])
    assert r.iterations <= opts.max_iter
    if r.message.startswith("max"):
        assert r.iterations == opts.max_iter
    # f_val is the objective at the returned point (evaluated on a copy here:
    # some objectives overwrite their argument).
    assert bits(r.f_val) == bits(float(args[0](tv.Vector(r.x.numpy()))))


@given(
    name=st.sampled_from(["gradient_descent", "adam", "bfgs"]),
    data=st.data(),
    f=objective,
    grad=gradient,
    x0=points,
    keywords_from=st.integers(0, 4),
    budget=budgets(BUDGET),
)
def test_first_order_and_bfgs(name, data, f, grad, x0, keywords_from, budget):
    opts = data.draw(options_for(name), label="opts")
    result = check_optimiser(name, [f, grad, x0, opts], keywords_from, budget)
    if result[0] == "ok" and isinstance(opts, OPTIONS[name]):
        check_result(name, [f, grad, x0, opts], budget)


@given(
    f=objective,
    x0=points,
    opts=options_for("newton"),
    keywords_from=st.integers(0, 3),
    budget=budgets(BUDGET),
)
def test_newton(f, x0, opts, keywords_from, budget):
    result = check_optimiser("newton", [f, x0, opts], keywords_from, budget)
    if result[0] == "ok" and isinstance(opts, optim.NewtonOptions):
        check_result("newton", [f, x0, opts], budget)


@given(
    name=st.sampled_from(list(OPTIONS)),
    f=objectives(),
    grad=gradients(),
    x0=vectors(st.integers(0, 3)),
    data=st.data(),
)
def test_a_callable_raising_at_any_call_ends_the_run(name, f, grad, x0, data):
    opts = data.draw(records(OPTIONS[name], "max_iter"), label="opts")
    callables = [f] if name == "newton" else [f, grad]
    check_raising_at_every_call(
        lambda wrap: getattr(optim, name)(*[wrap(c) for c in callables], x0, opts),
        allowed=(TypeError, *ERRORS[name], *may_raise(*callables)),
    )


@given(
    name=st.sampled_from(list(PARAMETERS)),
    args=st.lists(st.one_of(objectives(), gradients(), points), max_size=6),
    keywords=st.dictionaries(
        st.sampled_from(["f", "grad", "x", "x0", "eps", "opts", "bogus"]),
        st.one_of(points, objectives()),
        max_size=2,
    ),
)
def test_wrong_argument_lists(name, args, keywords):
    # Mostly wrong calls: too many or too few arguments, duplicates and
    # unknown keywords raise TypeError before any work; the few well-formed
    # ones run as in the tests above.
    def call():
        return getattr(optim, name)(*[budgeted(a, BUDGET) for a in args], **keywords)

    check_call(
        call,
        [a for a in args if isinstance(a, tv.Vector)] + [SHARED],
        allowed=(TypeError, *ERRORS.get(name, ()), *may_raise(*args)),
    )


PLAIN = {
    "dot": (lambda v: v.dot(v), lambda v: v * 2.0),
    "linear": (lambda v: v.sum(), lambda v: tv.Vector(len(v), 1.0)),
}


@given(
    name=st.sampled_from(list(OPTIONS)),
    x0=vectors(st.integers(1, 3)),
    problem=st.sampled_from(list(PLAIN)),
    max_iter=st.integers(0, 4),
)
def test_optimisers_work_on_their_own_copies(name, x0, problem, max_iter):
    # Callables that overwrite the caller's x0 and options while the run goes
    # on change nothing: the optimiser copied both when it was called.
    f, grad = PLAIN[problem]
    opts = OPTIONS[name]()
    opts.max_iter = max_iter
    plain_args = [f] + ([] if name == "newton" else [grad])
    expected = getattr(optim, name)(*plain_args, tv.Vector(x0.numpy()), opts)

    def meddling(v):
        x0[0] = float("nan")
        opts.max_iter = 0
        opts.tol = float("nan")
        return f(v)

    meddling_args = [meddling] + ([] if name == "newton" else [grad])
    got = getattr(optim, name)(*meddling_args, x0, opts)
    assert bits(got) == bits(expected)


@st.composite
def results(draw):
    """A small OptimResult of gradient descent on v.v."""
    opts = optim.GDOptions()
    opts.max_iter = draw(st.integers(0, 3))
    return optim.gradient_descent(
        lambda v: v.dot(v), lambda v: v * 2.0, draw(vectors(st.integers(0, 4))), opts
    )


@given(
    r=results(),
    name=st.sampled_from(["x", "f_val", "iterations", "converged", "message"]),
    value=st.one_of(floats, junk, vectors()),
    index=st.one_of(hostile_ints, junk),
)
def test_result_record(r, name, value, index):
    result = check_call(partial(setattr, r, name, value), [r], allowed=(AttributeError,))
    assert result[:2] == ("error", "AttributeError")
    assert check_call(lambda: optim.OptimResult(value), [], allowed=(TypeError,))[0] == "error"
    # x refers to the record: a write through it is seen by later reads, and
    # it keeps the record alive.
    x = r.x
    if check_call(lambda: x.__setitem__(index, value), [r], mutates=True)[0] == "ok":
        assert bits(r.x[index]) == bits(float(value))
    del r
    assert check_call(lambda: x.numpy(), [x])[0] == "ok"


@given(
    data=st.data(),
    cls=st.sampled_from(list(OPTIONS.values())),
    value=st.one_of(floats, hostile_ints, junk),
)
def test_options_fields(data, cls, value):
    opts = data.draw(records(cls, "max_iter"), label="opts")
    name = data.draw(st.sampled_from([n for n in dir(opts) if not n.startswith("_")]), label="name")
    result = check_call(
        lambda: setattr(opts, name, value), [opts], mutates=True, allowed=(TypeError,)
    )
    if result[0] == "ok":
        expected = int(value) if name == "max_iter" else float(value)
        assert bits(getattr(opts, name)) == bits(expected)
