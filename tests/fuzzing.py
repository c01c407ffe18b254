"""Shared strategies and checks for the property-based fuzz tests.

Every fuzz test draws operands and arguments (of the right type or not), calls
one entry point, and checks the same properties:
- the process survives (a crash would end the test run);
- only the documented exception classes escape;
- operands are bit-for-bit unchanged after a failure (and after success, for
  entry points that do not mutate);
- a repeated call gives a bit-identical result.
"""

import math
import struct

import numpy as np
from hypothesis import strategies as st

import _Tavlex as tv

# What a library call may raise: argument conversion (TypeError), shape/size
# and value errors (ValueError), index errors (IndexError), numerical
# failures and bad callables (RuntimeError), allocation (MemoryError).
LIBRARY_ERRORS = (TypeError, ValueError, IndexError, RuntimeError, MemoryError, OverflowError)

special_floats = st.sampled_from(
    [0.0, -0.0, math.inf, -math.inf, math.nan, 5e-324, -5e-324, 2.2250738585072014e-308,
     1.7976931348623157e308, -1.7976931348623157e308, 1.0, -1.0, 0.5, 1e-15, 1e-16]
)
floats = st.one_of(
    special_floats,
    st.floats(allow_nan=True, allow_infinity=True, allow_subnormal=True),
    st.floats(-10, 10),
)
small_sizes = st.integers(0, 5)
# Large sizes are either beyond any machine (so the request fails at once) or
# overflow; a size like 2**31 is a legitimate 16 GiB request that would really
# be allocated and filled, so it is left out.
hostile_ints = st.one_of(
    st.integers(-3, 8),
    st.sampled_from([-1, -(2**63), 2**32, 2**40, 2**61, 2**63, 2**64 - 1, 2**64, 2**100]),
)
junk = st.one_of(
    st.none(), st.text(max_size=3), st.lists(st.integers(), max_size=3), st.dictionaries(st.text(max_size=1), st.integers(), max_size=2),
    st.just(object()), hostile_ints, floats, st.booleans(), st.just(b"ab"), st.just(()),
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
        return ("M", value.shape(), value.numpy().tobytes())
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


def outcome(call):
    """Result fingerprint, or the exception class and message."""
    try:
        return ("ok", bits(call()))
    except LIBRARY_ERRORS as error:
        return ("error", type(error).__name__, str(error))


def check_call(call, operands=(), mutates=False):
    """Runs `call` twice and checks the fuzzing properties."""
    before = [bits(op) for op in operands]
    first = outcome(call)
    if first[0] == "error" or not mutates:
        assert [bits(op) for op in operands] == before, "operand changed"
    if not mutates:
        assert outcome(call) == first, "repeated call differs"
    return first
