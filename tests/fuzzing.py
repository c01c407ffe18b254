"""Shared strategies and checks for the property-based fuzz tests.

Every fuzz test draws operands and arguments (of the right type or not), calls
one entry point, and checks the same properties:
- the process survives (a crash would end the test run);
- only the documented exception classes escape;
- operands are bit-for-bit unchanged after a failure (and after success, for
  entry points that do not mutate);
- a repeated call gives a bit-identical result;
- an exception raised by a callable reaches the caller unchanged (the very
  object raised), and a callable that misbehaves otherwise only produces the
  documented errors.
"""

import math
import os
import struct
import warnings

import numpy as np
from hypothesis import strategies as st

import _Tavlex as tv

# What a library call may raise: argument conversion (TypeError), shape/size
# and value errors (ValueError), index errors (IndexError), numerical
# failures and bad callables (RuntimeError), allocation (MemoryError).
LIBRARY_ERRORS = (TypeError, ValueError, IndexError, RuntimeError, MemoryError, OverflowError)

special_floats = st.sampled_from(
    [
        0.0,
        -0.0,
        math.inf,
        -math.inf,
        math.nan,
        5e-324,
        -5e-324,
        2.2250738585072014e-308,
        1.7976931348623157e308,
        -1.7976931348623157e308,
        1.0,
        -1.0,
        0.5,
        1e-15,
        1e-16,
    ]
)
floats = st.one_of(
    special_floats,
    st.floats(allow_nan=True, allow_infinity=True, allow_subnormal=True),
    st.floats(-10, 10),
)
small_sizes = st.integers(0, 5)
# Large sizes never have storage that could exist. 2**61 and up are refused
# before any allocation ("vector too long", an overflowing element count, or
# no size_t at all). 2**55 doubles (256 PiB) pass those checks but exceed
# every address space, so the allocation fails at once on any machine and
# under any overcommit policy; AddressSanitizer aborts on a failed
# allocation instead of throwing, so sanitized runs leave it out. Sizes such
# as 2**31 or 2**32 doubles (16 or 32 GiB) are left out everywhere: a machine
# with that much memory would really allocate and fill them.
ALLOCATION_FAILURES = [] if os.environ.get("TAVLEX_SANITIZED") else [2**55]
hostile_ints = st.one_of(
    st.integers(-3, 8),
    st.sampled_from([-1, -(2**63), 2**61, 2**63, 2**64 - 1, 2**64, 2**100, *ALLOCATION_FAILURES]),
)
junk = st.one_of(
    st.none(),
    st.text(max_size=3),
    st.lists(st.integers(), max_size=3),
    st.dictionaries(st.text(max_size=1), st.integers(), max_size=2),
    st.just(object()),
    hostile_ints,
    floats,
    st.booleans(),
    st.just(b"ab"),
    st.just(()),
)


@st.composite
def matrices(draw, rows=small_sizes, cols=small_sizes):
    r, c = draw(rows), draw(cols)
    return tv.Matrix(r, c, draw(st.lists(floats, min_size=r * c, max_size=r * c)))


@st.composite
def vectors(draw, size=small_sizes):
    n = draw(size)
    return tv.Vector(draw(st.lists(floats, min_size=n, max_size=n)))


@st.composite
def square_matrices(draw):
    n = draw(small_sizes)
    return draw(matrices(st.just(n), st.just(n)))


def bits(value):
    """A hashable bit-exact fingerprint of a result or operand."""
    if isinstance(value, float):
        return ("f", struct.pack("<d", value))
    if isinstance(value, tv.Matrix):
        # No elements: no array either (NumPy refuses a shape like (0, 2**61)).
        rows, cols = value.shape()
        return ("M", (rows, cols), value.numpy().tobytes() if rows * cols else b"")
    if isinstance(value, tv.Vector):
        return ("V", value.numpy().tobytes())
    if isinstance(value, np.ndarray):
        return ("A", value.shape, value.dtype.str, value.tobytes())
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, tuple(bits(v) for v in value))
    if hasattr(value, "__dict__") or type(value).__module__.startswith("_Tavlex"):
        # A library record: fingerprint its public, non-callable attributes.
        fields = []
        for name in sorted(dir(value)):
            if name.startswith("_"):
                continue
            attr = getattr(value, name)
            fields.append((name, bits(attr() if name.endswith("_array") else attr)))
        return (type(value).__name__, tuple(fields))
    return (type(value).__name__, repr(value))


def outcome(call, allowed=LIBRARY_ERRORS):
    """Result fingerprint, or the exception class and message.

    Only the `allowed` classes may escape from the library itself. An exception
    raised by a hostile callable must arrive unchanged: the very object raised,
    and the first one raised during the call (a routine that absorbed it and
    went on would surface a later one, or none).
    """
    _raised.update(first=None, count=0)
    own = None
    try:
        result = call()
    except (CallbackError, CallbackInterrupt, OutOfBudget) as error:
        own = error
    except allowed as error:
        return ("error", type(error).__name__, str(error))
    if own is not None:
        assert own is _raised["first"], "the callable's exception was replaced"
        return ("raised", type(own).__name__, str(own))
    assert _raised["count"] == 0, f"the callable's {_raised['first']!r} was absorbed"
    return ("ok", bits(result))


def check_call(call, operands=(), mutates=False, allowed=LIBRARY_ERRORS):
    """Runs `call` twice and checks the fuzzing properties."""
    before = [bits(op) for op in operands]
    first = outcome(call, allowed)
    if first[0] != "ok" or not mutates:
        assert [bits(op) for op in operands] == before, "operand changed"
    if not mutates:
        again = outcome(call, allowed)
        assert again == first, f"repeated call differs: {first} then {again}"
    return first


# --- Hostile callables ---------------------------------------------------------------------
#
# Every callable a routine may call back is drawn from a table of named
# misbehaviours: raising (an Exception and a BaseException, like
# KeyboardInterrupt), returning the wrong type, None or the wrong size,
# mutating its argument, returning an object that others still hold, and
# calling back into the library (which hands out references into temporary
# records). Each is wrapped in a call budget, so hostile options (a huge
# max_steps, t_end = inf, tol < 0) cost a bounded number of callbacks.


class CallbackError(Exception):
    """Raised by a hostile callable; the library must let it through unchanged."""


class CallbackInterrupt(BaseException):
    """Not an Exception (as KeyboardInterrupt is not); it must propagate all the same."""


class OutOfBudget(Exception):
    """Raised by a budgeted callable after its last allowed call."""


# The first exception hostile callables raised during the current call, and
# how many they raised; `outcome` resets both before each call.
_raised = {"first": None, "count": 0}


def raise_(error):
    if _raised["count"] == 0:
        _raised["first"] = error
    _raised["count"] += 1
    raise error


class Hostile:
    """A named callable. `may_raise` lists what it can cause besides its own
    CallbackError: the errors of the library calls it makes itself, or of
    Python code run on a bad argument."""

    def __init__(self, name, fn, may_raise=()):
        self.name, self.fn, self.may_raise = name, fn, tuple(may_raise)

    def __call__(self, *args):
        return self.fn(*args)

    def __repr__(self):
        return self.name


class Budgeted:
    """Allows `calls` evaluations of `f`, then raises OutOfBudget. `count`
    tells how many evaluations a run made."""

    def __init__(self, f, calls):
        self.f, self.calls, self.count = f, calls, 0

    def __call__(self, *args):
        self.count += 1
        if self.count > self.calls:
            raise_(OutOfBudget(f"more than {self.calls} calls"))
        return self.f(*args)

    def __repr__(self):
        # Stable, so that error messages listing the arguments repeat exactly.
        return f"budgeted({self.f!r})"


def budgeted(f, calls):
    """`f` under a call budget; None and non-callables pass unchanged, so the
    library still sees them as they are."""
    return Budgeted(f, calls) if isinstance(f, Hostile) else f


def budgets(full):
    """Call budgets: the full one, or a small one that ends the run at a
    chosen callback (inside a line search, between two stages), where a
    routine must let the exception through like anywhere else."""
    return st.one_of(st.integers(0, 40), st.just(full))


def check_raising_at_every_call(run, allowed, limit=60):
    """`run(wrap)` calls one routine, passing each of its callables through
    `wrap`. A first run counts the calls each callable gets (up to `limit`);
    it must end as `outcome` allows: normally, with one of the `allowed`
    classes, or with the callables' own exception. Then, for every k below
    the largest count, the routine runs again with each callable allowed k
    calls. Whatever the routine was doing at that call (a stage, a
    line-search trial, a Hessian entry, the final f_val), it must end with the
    budget's exception: the first one raised, unchanged, and nothing absorbed
    on the way."""
    counters = []

    def counting(f):
        counted = budgeted(f, limit)
        if isinstance(counted, Budgeted):
            counters.append(counted)
        return counted

    # A failing run still fixes how far each callable got.
    outcome(lambda: run(counting), allowed)
    most = min(max((c.count for c in counters), default=0), limit)
    for k in range(most):
        result = outcome(lambda k=k: run(lambda f: budgeted(f, k)), allowed=())
        assert result == ("raised", "OutOfBudget", f"more than {k} calls"), (k, result)


def may_raise(*fs):
    """The exception classes the given callables may cause themselves."""
    return tuple(e for f in fs if isinstance(f, Hostile) for e in f.may_raise)


# Returned by callables as it stands: the library must copy it and never change it.
SHARED = tv.Vector([1.0, -2.0])


class BadFloat:
    """A result whose conversion to a number raises."""

    def __float__(self):
        raise_(CallbackError("__float__"))


def _poison(v):
    """Mutates the callable's argument in place, then returns it."""
    for i in range(len(v)):
        v[i] = math.nan
    return v


def _nested_rk45(y):
    opts = tv.ode.RK45Options()
    opts.max_steps = 3
    # A hostile state (NaN, huge) makes the three attempts fail and the run
    # end short; its warning is recorded here, where only the state returned
    # matters, rather than raised into the routine under test.
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        # .y[-1] is a reference into a solution that only it keeps alive.
        return tv.ode.rk45(lambda s, z: -z, 0.0, 0.1, y, opts).y[-1]


def _nested_bfgs(v):
    opts = tv.optim.BFGSOptions()
    opts.max_iter = 1
    # .x is a reference into a result that only it keeps alive.
    return tv.optim.bfgs(lambda u: u.dot(u), lambda u: u * 2.0, v, opts).x


def _nested_gradient_descent(v):
    opts = tv.optim.GDOptions()
    opts.max_iter = 2
    return tv.optim.gradient_descent(lambda u: u.dot(u), lambda u: u * 2.0, v, opts).x


def _common():
    """Misbehaviours shared by every callable type; the last argument is a Vector."""

    def last(*a):
        return a[-1]

    return [
        Hostile("raises", lambda *a: raise_(CallbackError("raised by the callable"))),
        Hostile("interrupts", lambda *a: raise_(CallbackInterrupt("interrupt in the callable"))),
        Hostile("returns_none", lambda *a: None),
        Hostile("returns_str", lambda *a: "1.0"),
        Hostile("returns_list", lambda *a: [0.0] * len(last(*a))),
        Hostile("returns_array", lambda *a: last(*a).numpy()),
        Hostile("returns_matrix", lambda *a: last(*a).as_column()),
        Hostile("returns_complex", lambda *a: 1j),
        Hostile("returns_shared", lambda *a: SHARED),
        Hostile("wrong_arity", lambda: 0.0, [TypeError]),
    ]


def rhs_callables():
    """Right-hand sides f(t, y) of the ODE solvers."""
    return st.sampled_from(
        [
            *_common(),
            Hostile("decay", lambda t, y: -y),
            Hostile("zero", lambda t, y: tv.Vector(len(y))),
            Hostile("times_t", lambda t, y: y * t),
            Hostile("nan", lambda t, y: tv.Vector(len(y), math.nan)),
            Hostile("huge", lambda t, y: tv.Vector(len(y), 1.7976931348623157e308)),
            Hostile("returns_float", lambda t, y: 1.0),
            Hostile("one_longer", lambda t, y: tv.Vector(len(y) + 1)),
            Hostile("empty", lambda t, y: tv.Vector(0)),
            Hostile("mutates_argument", lambda t, y: _poison(y)),
            Hostile("calls_solve", lambda t, y: tv.linalg.solve(tv.Matrix.eye(len(y)) * 2.0, y)),
            Hostile("calls_rk4", lambda t, y: tv.ode.rk4(lambda s, z: -z, 0.0, 0.1, y, 0.05).y[-1]),
            Hostile("calls_rk45", lambda t, y: _nested_rk45(y)),
            Hostile("calls_bfgs", lambda t, y: _nested_bfgs(y)),
        ]
    )


def objectives():
    """Objectives f(v) -> float of the optimisers."""
    return st.sampled_from(
        [
            *_common(),
            Hostile("dot", lambda v: v.dot(v)),
            Hostile("shifted", lambda v: sum((x - 1.0) * (x - 1.0) for x in v)),
            Hostile("linear", lambda v: v.sum()),
            Hostile("nan", lambda v: math.nan),
            Hostile("minus_inf", lambda v: -math.inf),
            Hostile("returns_vector", lambda v: v),
            Hostile("returns_huge_int", lambda v: 10**400),
            Hostile("returns_int", lambda v: len(v)),
            Hostile("returns_bool", lambda v: True),
            Hostile("returns_numpy", lambda v: np.float64(v.norm())),
            Hostile("bad_float", lambda v: BadFloat()),
            Hostile("mutates_argument", lambda v: _poison(v).sum()),
            Hostile("first_component", lambda v: v[0], [IndexError]),
            Hostile("calls_det", lambda v: tv.linalg.det(v.as_column() @ v.as_row())),
            Hostile(
                "calls_numerical_grad",
                lambda v: tv.optim.numerical_grad(lambda u: u.dot(u), v).norm(),
            ),
            Hostile(
                "calls_euler", lambda v: tv.ode.euler(lambda t, y: -y, 0.0, 0.5, v, 0.25).t[-1]
            ),
        ]
    )


def gradients():
    """Gradients g(v) -> Vector of the optimisers."""
    return st.sampled_from(
        [
            *_common(),
            Hostile("twice", lambda v: v * 2.0),
            Hostile("minus_twice", lambda v: v * -2.0),
            Hostile("zero", lambda v: tv.Vector(len(v))),
            Hostile("nan", lambda v: tv.Vector(len(v), math.nan)),
            Hostile("inf", lambda v: tv.Vector(len(v), math.inf)),
            Hostile("returns_float", lambda v: 1.0),
            Hostile("one_longer", lambda v: tv.Vector(len(v) + 1)),
            Hostile("one_shorter", lambda v: tv.Vector(max(len(v) - 1, 0))),
            Hostile("mutates_argument", _poison),
            Hostile("vector_class", tv.Vector),
            Hostile("calls_solve", lambda v: tv.linalg.solve(tv.Matrix.eye(len(v)), v)),
            Hostile(
                "calls_lstsq",
                lambda v: tv.linalg.lstsq(v.as_column(), v),
                [ValueError, RuntimeError],
            ),
            Hostile("calls_gradient_descent", _nested_gradient_descent),
        ]
    )


# --- Option records with hostile values ----------------------------------------------------

# Counts of steps or iterations: mostly small, sometimes the largest; the call
# budget of the callables bounds the work either way.
counts = st.one_of(st.integers(0, 12), st.sampled_from([2**64 - 1]))


@st.composite
def records(draw, cls, count_field):
    """A `cls` record whose fields each keep the default or take a hostile value."""
    opts = cls()
    for name in [n for n in dir(opts) if not n.startswith("_")]:
        if draw(st.booleans()):
            setattr(opts, name, draw(counts if name == count_field else floats))
    return opts
