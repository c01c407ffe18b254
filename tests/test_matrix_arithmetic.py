import math

import numpy as np
import pytest

import _Tavlex as tv
import core_model
from helpers import same_bits, ulps_above, ulps_below


def flat(m):
    rows, cols = m.shape()
    return [m[i, j] for i in range(rows) for j in range(cols)]


def random_matrix(rng, rows, cols, spread=6):
    data = [rng.uniform(-1, 1) * 10 ** rng.randint(-spread, spread) for _ in range(rows * cols)]
    return tv.Matrix(rows, cols, data), data


def model_matmul(a, b, n, m, p):
    """The i-j-k model on the flat row-major data of an n x m and an m x p matrix."""
    rows = core_model.matmul(
        [a[i * m : (i + 1) * m] for i in range(n)], [b[j * p : (j + 1) * p] for j in range(m)], p
    )
    return [x for row in rows for x in row]


@pytest.mark.parametrize(
    "n, m, p", [(1, 1, 1), (3, 5, 2), (7, 9, 11), (2, 0, 3), (0, 3, 4), (4, 3, 0), (17, 33, 19)]
)
def test_matmul_matches_the_ijk_model(rng, n, m, p):
    a, ad = random_matrix(rng, n, m)
    b, bd = random_matrix(rng, m, p)
    c = a @ b
    assert c.shape() == (n, p)
    assert flat(c) == model_matmul(ad, bd, n, m, p)
    assert flat(a.matmul(b)) == flat(c)


def test_matmul_small_example_and_non_finite_values():
    c = tv.Matrix(2, 2, [1, 2, 3, 4]) @ tv.Matrix(2, 2, [5, 6, 7, 8])
    assert flat(c) == [19.0, 22.0, 43.0, 50.0]
    a = [math.inf, -0.0, 1.0, math.nan]
    b = [0.0, 2.0, -0.0, -1.0]
    got = flat(tv.Matrix(2, 2, a) @ tv.Matrix(2, 2, b))
    want = model_matmul(a, b, 2, 2, 2)
    assert all(same_bits(x, y) for x, y in zip(got, want, strict=True))


@pytest.mark.parametrize(
    "left, right, message",
    [
        ((2, 3), (2, 3), "matmul shape mismatch: (2,3) @ (2,3)"),
        ((1, 0), (1, 0), "matmul shape mismatch: (1,0) @ (1,0)"),
    ],
)
def test_matmul_shape_mismatch(left, right, message):
    for call in (lambda a, b: a @ b, lambda a, b: a.matmul(b)):
        with pytest.raises(ValueError) as info:
            call(tv.Matrix(*left), tv.Matrix(*right))
        assert str(info.value) == message


def test_elementwise_operations_follow_storage_order(rng):
    a, ad = random_matrix(rng, 4, 5)
    b, bd = random_matrix(rng, 4, 5)
    s = rng.uniform(-3, 3)
    assert flat(a + b) == [x + y for x, y in zip(ad, bd, strict=True)]
    assert flat(a - b) == [x - y for x, y in zip(ad, bd, strict=True)]
    assert flat(a * s) == flat(s * a) == [s * x for x in ad]
    assert flat(a / s) == [(1.0 / s) * x for x in ad]
    assert flat(-a) == [-x for x in ad]


@pytest.mark.parametrize(
    "value, divisor, expected",
    [(3.0, 10.0, ulps_above(0.3)), (5.0, 3.0, ulps_below(5 / 3))],
    ids=["3/10", "5/3"],
)
def test_division_multiplies_by_the_reciprocal(value, divisor, expected):
    assert (tv.Matrix(1, 1, [value]) / divisor)[0, 0] == expected


# Elements for the division tests: tiny and huge, signed zeros, non-finite.
DIVIDENDS = [1e-300, 0.0, -0.0, 1.0, -3.5, 1e300, 5e-324, math.inf, math.nan]

# Divisors whose reciprocal 1.0 / s is not a normal double: infinite below
# about 5.6e-309 (2**-1024 and the subnormals), subnormal above 2**1022.
NON_NORMAL_RECIPROCAL = [
    1e-310,
    -1e-310,
    5e-324,
    2.0**-1024,
    1.5 * 2.0**1022,
    -(2.0**1023),
    1.7e308,
]
# The last divisors of either end whose reciprocal is still normal, and two
# ordinary ones.
NORMAL_RECIPROCAL = [2.0**1022, -(2.0**-1023), 2.0**-1024 + 2.0**-1070, 10.0, -3.0]


def divided(container, values, s):
    """The elements of `values` divided by s as a 3 x 3 Matrix or a Vector."""
    if container == "Matrix":
        return flat(tv.Matrix(3, 3, values) / s)
    return list(tv.Vector(values) / s)


@pytest.mark.parametrize("s", NON_NORMAL_RECIPROCAL, ids=[repr(s) for s in NON_NORMAL_RECIPROCAL])
@pytest.mark.parametrize("container", ["Matrix", "Vector"])
def test_division_whose_reciprocal_is_not_normal_divides_each_element(container, s):
    # An overflowing reciprocal would turn 1e-300 into inf and 0.0 into NaN; a
    # subnormal one would cost every quotient bits. These give the true
    # quotients, as NumPy's element-wise division does.
    got = core_model.keys(divided(container, DIVIDENDS, s))
    assert got == core_model.keys(core_model.quotient(DIVIDENDS, s))
    with np.errstate(all="ignore"):
        assert got == core_model.keys(np.divide(DIVIDENDS, s).tolist())


@pytest.mark.parametrize("s", NORMAL_RECIPROCAL, ids=[repr(s) for s in NORMAL_RECIPROCAL])
@pytest.mark.parametrize("container", ["Matrix", "Vector"])
def test_division_whose_reciprocal_is_normal_multiplies_by_it(container, s):
    got = core_model.keys(divided(container, DIVIDENDS, s))
    assert got == core_model.keys(core_model.quotient(DIVIDENDS, s))
    assert got == core_model.keys([(1.0 / s) * x for x in DIVIDENDS])


@pytest.mark.parametrize("container", ["Matrix", "Vector"])
def test_division_by_a_subnormal_worked_example(container):
    values = [1e-300, 0.0, 1.0] * 3
    # Multiplying by the reciprocal (inf) would give [inf, nan, inf].
    q = divided(container, values, 1e-310)[:3]
    assert q == [1e-300 / 1e-310, 0.0, math.inf] and q[0] == pytest.approx(1e10, rel=1e-9)


def test_division_by_zero_gives_ieee_values():
    q = tv.Matrix(1, 2, [1.0, 0.0]) / 0.0
    assert q[0, 0] == math.inf and math.isnan(q[0, 1])


def test_negation_of_zero_is_negative_zero():
    assert same_bits((-tv.Matrix(1, 1))[0, 0], -0.0)


@pytest.mark.parametrize(
    "op, left, right, message",
    [
        ("__add__", (2, 3), (3, 2), "Shape mismatch: (2,3) vs (3,2)"),
        ("__sub__", (2, 3), (2, 2), "Shape mismatch: (2,3) vs (2,2)"),
        ("__add__", (0, 1), (1, 0), "Shape mismatch: (0,1) vs (1,0)"),
    ],
)
def test_shape_mismatch(op, left, right, message):
    with pytest.raises(ValueError) as info:
        getattr(tv.Matrix(*left), op)(tv.Matrix(*right))
    assert str(info.value) == message


@pytest.mark.parametrize(
    "call",
    [
        lambda m: m * m,
        lambda m: m + 1.0,
        lambda m: 1.0 + m,
        lambda m: m @ tv.Vector(2),
        lambda m: tv.Vector(2) @ m,
        lambda m: m / m,
    ],
    ids=["mat*mat", "mat+num", "num+mat", "mat@vec", "vec@mat", "mat/mat"],
)
def test_wrong_operand_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call(tv.Matrix(2, 2))


def test_transpose():
    t = tv.Matrix(2, 3, [1, 2, 3, 4, 5, 6]).T()
    assert t.shape() == (3, 2) and t[2, 1] == 6.0
    assert flat(t) == [1.0, 4.0, 2.0, 5.0, 3.0, 6.0]
    assert tv.Matrix(0, 3).T().shape() == (3, 0)


def test_apply_visits_row_major_once_each():
    seen = []
    m = tv.Matrix(2, 2, [1, 2, 3, 4])
    squared = m.apply(lambda v: seen.append(v) or v * v)
    assert flat(squared) == [1.0, 4.0, 9.0, 16.0]
    assert seen == [1.0, 2.0, 3.0, 4.0]
    assert flat(m) == [1.0, 2.0, 3.0, 4.0]


def test_reductions_are_running_sums(rng):
    m, data = random_matrix(rng, 9, 13, spread=12)
    s = q = 0.0
    for x in data:
        s = s + x
        q = q + x * x
    assert m.sum() == s
    assert m.norm_frobenius() == math.sqrt(q)
    assert (m.max(), m.min()) == (max(data), min(data))
    assert tv.Matrix(1, 2, [3, 4]).norm_frobenius() == 5.0
    assert tv.Matrix(0, 0).sum() == tv.Matrix(0, 0).norm_frobenius() == 0.0


@pytest.mark.parametrize("what", ["max", "min"])
@pytest.mark.parametrize("shape", [(0, 0), (0, 3), (3, 0)])
def test_max_min_of_empty_matrix(what, shape):
    with pytest.raises(RuntimeError, match=f"^Cannot take {what} of empty matrix$"):
        getattr(tv.Matrix(*shape), what)()


def test_matvec(rng):
    assert list(tv.matvec(tv.Matrix(2, 3, [1, 2, 3, 4, 5, 6]), tv.Vector([1.0, 1, 1]))) == [
        6.0,
        15.0,
    ]
    assert len(tv.matvec(tv.Matrix(0, 3), tv.Vector(3))) == 0
    assert list(tv.matvec(tv.Matrix(2, 0), tv.Vector(0))) == [0.0, 0.0]
    a, ad = random_matrix(rng, 6, 40)
    x = [rng.uniform(-5, 5) for _ in range(40)]
    want = core_model.matvec([ad[i * 40 : (i + 1) * 40] for i in range(6)], x)
    assert list(tv.matvec(a, tv.Vector(x))) == want
    with pytest.raises(ValueError, match=r"^mat-vec shape argument mismatch$"):
        tv.matvec(tv.Matrix(2, 3), tv.Vector(2))


def test_agrees_with_numpy(rng):
    a, _ = random_matrix(rng, 30, 20, spread=0)
    b, _ = random_matrix(rng, 20, 25, spread=0)
    np.testing.assert_allclose((a @ b).numpy(), a.numpy() @ b.numpy(), rtol=1e-13, atol=1e-13)
    np.testing.assert_array_equal(a.T().numpy(), a.numpy().T)
