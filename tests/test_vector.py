import math
import os
import subprocess

import numpy as np
import pytest

import _Tavlex as tv
from helpers import python_command, same_bits, ulps_above


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        ((3,), {}, [0.0, 0.0, 0.0]),
        ((3, 1.5), {}, [1.5, 1.5, 1.5]),
        ((), {"n": 2, "fill": 7.0}, [7.0, 7.0]),
        ((0,), {}, []),
        (([1.0, 2.0],), {}, [1.0, 2.0]),
        (([1, 2],), {}, [1.0, 2.0]),
        (((0.5, -1),), {}, [0.5, -1.0]),
        (([],), {}, []),
    ],
    ids=["zeros", "fill", "keywords", "empty", "float-list", "int-list", "tuple", "empty-list"],
)
def test_construction(args, kwargs, expected):
    v = tv.Vector(*args, **kwargs)
    assert list(v) == expected
    assert len(v) == v.size() == len(expected)


@pytest.mark.parametrize(
    "args, exc, message",
    [
        ((2.5,), ValueError, "expected 1d array"),
        (([[1.0, 2.0]],), ValueError, "expected 1d array"),
        # A lone negative number falls through to the array overload.
        ((-1,), ValueError, "expected 1d array"),
        ((-1, 2.0), TypeError, None),
        (("ab",), TypeError, None),
        ((2**61,), ValueError, "vector too long"),
        ((2**64 - 1,), ValueError, "vector too long"),
    ],
    ids=["float", "nested", "negative", "negative-with-fill", "string", "2**61", "max-size_t"],
)
def test_construction_errors(args, exc, message):
    with pytest.raises(exc) as info:
        tv.Vector(*args)
    if message is not None:
        assert str(info.value) == message


INCOMPATIBLE_INIT = "__init__(): incompatible constructor arguments"
INCOMPATIBLE_GETITEM = "__getitem__(): incompatible function arguments"


class FloatSubclass(float):
    pass


def direct(args, kwargs):
    """Vector(...), which takes a shortcut for a list of floats."""
    return tv.Vector(*args, **kwargs)


def through_init(args, kwargs):
    """The bound __init__ called on a new instance: the overloads as registered."""
    v = tv.Vector.__new__(tv.Vector)
    tv.Vector.__init__(v, *args, **kwargs)
    return v


def expect_outcome(make, expected):
    """make() gives the float elements `expected` bit for bit, or raises the
    (class, message) `expected` (a TypeError's message only begins so: it
    goes on listing the signatures)."""
    if isinstance(expected, list):
        result = make()
        values = list(result) if isinstance(result, tv.Vector) else [result]
        assert [x.hex() for x in values] == [x.hex() for x in expected]
        return
    exc, message = expected
    with pytest.raises(exc) as info:
        make()
    assert type(info.value) is exc
    text = str(info.value)
    assert text.startswith(message) if exc is TypeError else text == message


CONSTRUCTIONS = [
    (([1.5, -2.0],), {}, [1.5, -2.0]),
    (((1.5, -2.0),), {}, [1.5, -2.0]),
    (([],), {}, []),
    (([math.nan, -0.0, math.inf],), {}, [math.nan, -0.0, math.inf]),
    (([1, 2.5],), {}, [1.0, 2.5]),
    # Not a float on the strict pass; the array overload converts it.
    (([True],), {}, [1.0]),
    (([FloatSubclass(0.5)],), {}, [0.5]),
    (([1.0, "a"],), {}, (TypeError, INCOMPATIBLE_INIT)),
    (([[1.0]],), {}, (ValueError, "expected 1d array")),
    (([1.0], [2.0]), {}, (TypeError, INCOMPATIBLE_INIT)),
    (([1.0],), {"fill": 2.0}, (TypeError, INCOMPATIBLE_INIT)),
    ((3,), {}, [0.0, 0.0, 0.0]),
    ((np.array([1.0, 2.0]),), {}, [1.0, 2.0]),
    (("ab",), {}, (TypeError, INCOMPATIBLE_INIT)),
]


@pytest.mark.parametrize("construct", [direct, through_init], ids=["direct", "through-init"])
@pytest.mark.parametrize(
    "args, kwargs, expected",
    CONSTRUCTIONS,
    ids=[
        "list",
        "tuple",
        "empty",
        "nan-zero-inf",
        "int-in-list",
        "bool",
        "float-subclass",
        "string-in-list",
        "nested",
        "two-lists",
        "list-and-keyword",
        "count",
        "array",
        "string",
    ],
)
def test_construction_outcomes(construct, args, kwargs, expected):
    # Vector(list of floats) takes a shortcut past the overloads; either route
    # gives the elements, or the exception with its message, stated here.
    expect_outcome(lambda: construct(args, kwargs), expected)


def test_subclass_construction():
    class Plain(tv.Vector):
        pass

    class Doubled(tv.Vector):
        def __init__(self, x):
            super().__init__([x, x])

    assert type(Plain([1.0])) is Plain and list(Plain([1.0, 2.0])) == [1.0, 2.0]
    assert list(Doubled(3.0)) == [3.0, 3.0]


def test_indexing():
    v = tv.Vector([1.0, 2.0, 3.0])
    v[1] = 5
    assert v[1] == 5.0 and type(v[1]) is float
    with pytest.raises(IndexError) as info:
        v[3]
    assert str(info.value) == "vector index 3is out of range"
    with pytest.raises(IndexError, match=r"^vector index 7is out of range$"):
        v[7] = 1.0
    for bad in (-1, 1.0, "0"):
        with pytest.raises(TypeError):
            v[bad]
    assert list(v) == [1.0, 5.0, 3.0]


ITEM_READS = [
    (0, [1.5]),
    (2, [3.5]),
    (3, (IndexError, "vector index 3is out of range")),
    (2**31, (IndexError, "vector index 2147483648is out of range")),
    (2**64, (TypeError, INCOMPATIBLE_GETITEM)),
    (-1, (TypeError, INCOMPATIBLE_GETITEM)),
    # bool is an int: True reads element 1.
    (True, [2.5]),
    (False, [1.5]),
    (1.0, (TypeError, INCOMPATIBLE_GETITEM)),
    ("0", (TypeError, INCOMPATIBLE_GETITEM)),
    (None, (TypeError, INCOMPATIBLE_GETITEM)),
    (np.int64(1), [2.5]),
    (np.int64(3), (IndexError, "vector index 3is out of range")),
]


@pytest.mark.parametrize("route", ["v[key]", "__getitem__"])
@pytest.mark.parametrize("key, expected", ITEM_READS, ids=[repr(key) for key, _ in ITEM_READS])
def test_item_read_outcomes(route, key, expected):
    # v[key] takes a shortcut for ints in range; either route gives the
    # element, or the exception with its message, stated here.
    v = tv.Vector([1.5, 2.5, 3.5])
    read = (lambda: v[key]) if route == "v[key]" else (lambda: tv.Vector.__getitem__(v, key))
    expect_outcome(read, expected)
    if isinstance(expected, list):
        assert type(read()) is float


@pytest.mark.parametrize("values", [[], [1.0, 2.0, 3.0]], ids=["empty", "three"])
def test_length_matches_the_bound_method(values):
    class Plain(tv.Vector):
        pass

    class Padded(tv.Vector):
        def __len__(self):
            return super().__len__() + 1

    for v in (tv.Vector(values), Plain(values)):
        assert len(v) == tv.Vector.__len__(v) == len(values)
    assert len(Padded(values)) == len(values) + 1


def test_item_read_follows_an_overriding_method():
    class Shifted(tv.Vector):
        def __getitem__(self, i):
            return super().__getitem__(i) + 1.0

    class Plain(tv.Vector):
        pass

    assert Shifted([1.0, 2.0])[1] == 3.0 and list(Shifted([1.0, 2.0])) == [2.0, 3.0]
    assert Plain([1.0, 2.0])[1] == 2.0 and list(Plain([1.0, 2.0])) == [1.0, 2.0]
    # Replacing the method on the class itself: in a child process, since the
    # class cannot be given back its shortcut afterwards.
    script = """if True:
        import _Tavlex as tv
        v = tv.Vector([5.0, 6.0])
        bound = tv.Vector.__getitem__
        tv.Vector.__getitem__ = lambda self, i: -bound(self, i)
        print(v[1], list(v), tv.Vector.__getitem__(v, 0))
    """
    child = subprocess.run(
        [*python_command(), "-c", script], capture_output=True, text=True, env=os.environ
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout.split("\n")[0] == "-6.0 [-5.0, -6.0] -5.0"


@pytest.mark.parametrize("op", ["__add__", "__sub__", "dot"])
@pytest.mark.parametrize("n, m", [(2, 3), (3, 2), (0, 1)])
def test_size_mismatch_names_left_operand_first(op, n, m):
    with pytest.raises(ValueError) as info:
        getattr(tv.Vector(n), op)(tv.Vector(m))
    assert str(info.value) == f"vector size mismatch: {n} vs {m}"


def test_elementwise_arithmetic(rng):
    a = [rng.uniform(-10, 10) for _ in range(50)]
    b = [rng.uniform(-10, 10) for _ in range(50)]
    s = rng.uniform(-3, 3)
    va, vb = tv.Vector(a), tv.Vector(b)
    assert list(va + vb) == [x + y for x, y in zip(a, b, strict=True)]
    assert list(va - vb) == [x - y for x, y in zip(a, b, strict=True)]
    assert list(va * s) == [s * x for x in a]
    assert list(s * va) == list(va * s)
    r = 1.0 / s
    assert list(va / s) == [r * x for x in a]
    assert list(2 * va) == [2.0 * x for x in a]


def test_division_multiplies_by_the_reciprocal():
    q = tv.Vector([3.0, 7.0]) / 10
    assert q[0] == ulps_above(0.3) and q[1] == ulps_above(0.7)


@pytest.mark.parametrize("zero", [0.0, -0.0, 0])
def test_division_by_zero(zero):
    with pytest.raises(ValueError, match=r"^division by zero$"):
        tv.Vector([1.0]) / zero


def test_division_by_nan_gives_nan():
    assert all(math.isnan(x) for x in tv.Vector([1.0, 0.0]) / math.nan)


def test_negation_flips_the_sign_bit():
    n = -tv.Vector([0.0, -0.0, 2.0])
    assert same_bits(n[0], -0.0) and same_bits(n[1], 0.0) and n[2] == -2.0


def test_dot_and_norm_are_running_sums(rng):
    a = [rng.uniform(-1, 1) * 10 ** rng.randint(-8, 8) for _ in range(200)]
    b = [rng.uniform(-1, 1) * 10 ** rng.randint(-8, 8) for _ in range(200)]
    s = 0.0
    for x, y in zip(a, b, strict=True):
        s = s + x * y
    assert tv.Vector(a).dot(tv.Vector(b)) == s
    q = 0.0
    for x in a:
        q = q + x * x
    assert tv.Vector(a).norm() == math.sqrt(q)
    assert tv.Vector(0).dot(tv.Vector(0)) == 0.0 and tv.Vector(0).norm() == 0.0


def test_normalized():
    n = tv.Vector([3.0, 4.0]).normalized()
    assert n[0] == 3.0 * 0.2 == ulps_above(0.6) and n[1] == 0.8
    assert all(math.isnan(x) for x in tv.Vector([math.nan, 1.0]).normalized())


@pytest.mark.parametrize("v", [[1e-19], [], [0.0, 0.0]], ids=["tiny", "empty", "zeros"])
def test_normalized_zero_vector(v):
    with pytest.raises(RuntimeError, match=r"^Cannot normalize zero vector$"):
        tv.Vector(v).normalized()


def test_cross():
    assert list(tv.Vector([1.0, 0, 0]).cross(tv.Vector([0.0, 1, 0]))) == [0.0, 0.0, 1.0]
    a, b = [1.5, -2.0, 3.25], [0.1, 7.0, -4.0]
    expected = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    assert list(tv.Vector(a).cross(tv.Vector(b))) == expected
    for left, right in [(2, 3), (3, 2), (4, 4)]:
        with pytest.raises(ValueError, match=r"^3D cross product requires 3D vectors$"):
            tv.Vector(left).cross(tv.Vector(right))


def test_reductions():
    v = tv.Vector([1.0, 2.0, -4.0, 0.5])
    assert (v.sum(), v.mean(), v.max(), v.min()) == (-0.5, -0.125, 2.0, -4.0)
    assert tv.Vector([1.0, 2.0]).mean() == 1.5
    assert tv.Vector(0).sum() == 0.0
    # Order matters: 1e16 + 1 + 1 loses both ones when summed left to right.
    assert tv.Vector([1e16, 1.0, 1.0]).sum() == 1e16


@pytest.mark.parametrize("what", ["mean", "max", "min"])
def test_empty_reductions(what):
    with pytest.raises(RuntimeError, match=f"^Cannot take {what} of empty vector$"):
        getattr(tv.Vector(0), what)()


def test_apply_calls_in_index_order():
    seen = []

    def square(x):
        seen.append(x)
        return x * x

    assert list(tv.Vector([1.0, 2.0, 3.0]).apply(square)) == [1.0, 4.0, 9.0]
    assert seen == [1.0, 2.0, 3.0]


def test_as_column_and_row():
    v = tv.Vector([1.0, 2.0, 3.0])
    col, row = v.as_column(), v.as_row()
    assert col.shape() == (3, 1) and row.shape() == (1, 3)
    assert col.col(0) == row.row(0) == [1.0, 2.0, 3.0]
    assert tv.Vector(0).as_column().shape() == (0, 1)
    assert tv.Vector(0).as_row().shape() == (1, 0)


@pytest.mark.parametrize(
    "values, text",
    [
        ([1.0, 2.5], "Vector([1.0000, 2.5000])"),
        ([], "Vector([])"),
        ([1e20], "Vector([100000000000000000000.0000])"),
        ([-0.0], "Vector([-0.0000])"),
    ],
    ids=["two", "empty", "no-exponent", "negative-zero"],
)
def test_text_form(values, text):
    assert repr(tv.Vector(values)) == str(tv.Vector(values)) == text


@pytest.mark.parametrize(
    "call",
    [lambda v: v * v, lambda v: v + 1.0, lambda v: v / v, lambda v: v @ v, lambda v: 1.0 + v],
    ids=["vec*vec", "vec+num", "vec/vec", "matmul", "num+vec"],
)
def test_wrong_operand_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call(tv.Vector([1.0, 2.0]))


def test_operations_leave_operands_unchanged():
    a, b = tv.Vector([1.0, 2.0]), tv.Vector([3.0, 4.0])
    a + b, a - b, a * 2.0, a / 2.0, -a, a.dot(b), a.normalized(), a.apply(abs)
    with pytest.raises(ValueError, match=r"^vector size mismatch: 2 vs 3$"):
        a + tv.Vector(3)
    assert list(a) == [1.0, 2.0] and list(b) == [3.0, 4.0]
