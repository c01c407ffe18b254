"""The solution record ODESolution: t, y, t_array, y_array, and ode.extract_component."""

import gc
import sys

import numpy as np
import pytest

import _Tavlex as tv


def rotation(t, y):
    return tv.Vector([-y[1], y[0]])


@pytest.fixture
def sol():
    """Five points of a 2-component solution."""
    return tv.ode.rk4(rotation, 0.0, 1.0, tv.Vector([1.0, 0.0]), 0.25)


def states(solution):
    return [list(v) for v in solution.y]


def test_submodule_layout():
    names = [name for name in vars(tv.ode) if not name.startswith("__")]
    assert names == ["ODESolution", "RK45Options", "euler", "rk4", "rk45", "extract_component"]
    members = [name for name in vars(tv.ode.ODESolution) if not name.startswith("_")]
    assert members == ["t", "y", "t_array", "y_array"]
    assert tv.ode.__doc__ == "ODE solvers"
    assert tv.ode.extract_component.__doc__.startswith("extract_component(arg0: ")


def test_no_python_constructor():
    with pytest.raises(TypeError) as excinfo:
        tv.ode.ODESolution()
    assert str(excinfo.value) == "_Tavlex.ode.ODESolution: No constructor defined!"


@pytest.mark.parametrize("name", ["t", "y"])
def test_fields_are_read_only(sol, name):
    with pytest.raises(AttributeError):
        setattr(sol, name, [])


def test_t_is_a_fresh_list_every_time(sol):
    first = sol.t
    assert first == [0.0, 0.25, 0.5, 0.75, 1.0]
    assert sol.t is not first
    first[0] = 99.0
    assert sol.t[0] == 0.0


def test_y_elements_refer_into_the_record(sol):
    before = sol.y_array()
    ys = sol.y
    assert ys is not sol.y
    ys[2][1] = 42.0
    assert sol.y[2][1] == 42.0
    assert sol.y_array()[2, 1] == 42.0
    assert tv.ode.extract_component(sol, 1)[2] == 42.0
    # Nothing else moved.
    after = sol.y_array()
    after[2, 1] = before[2, 1]
    assert np.array_equal(after, before)


def test_y_elements_keep_the_record_alive():
    sol = tv.ode.rk4(rotation, 0.0, 1.0, tv.Vector([1.0, 0.0]), 0.25)
    expected = states(sol)
    count = sys.getrefcount(sol)
    ys = sol.y
    assert sys.getrefcount(sol) == count + len(ys)  # one reference held per element
    del sol
    gc.collect()
    # Churn the allocator: freed storage would now hold other values.
    junk = [tv.Vector(2, 7.0) for _ in range(1000)]
    assert [list(v) for v in ys] == expected
    ys[0][0] = -1.0
    assert ys[0][0] == -1.0
    del junk


def test_t_array_is_an_owned_copy(sol):
    times = sol.t_array()
    assert times.dtype == np.float64 and times.shape == (5,) and times.strides == (8,)
    assert times.flags.owndata and times.flags.writeable
    assert times.tolist() == sol.t
    times[:] = -1.0
    assert sol.t_array().tolist() == sol.t == [0.0, 0.25, 0.5, 0.75, 1.0]


def test_y_array_is_an_owned_row_major_copy(sol):
    ys = sol.y_array()
    assert ys.dtype == np.float64 and ys.shape == (5, 2) and ys.strides == (16, 8)
    assert ys.flags.owndata and ys.flags.writeable and ys.flags.c_contiguous
    assert ys.tolist() == states(sol)
    assert ys[:, 0].tolist() == tv.ode.extract_component(sol, 0)
    ys[:] = 0.0
    assert sol.y_array().tolist() == states(sol) != ys.tolist()


@pytest.mark.parametrize(
    "y0, points, shape",
    [([1.0, 2.0, 3.0], 1, (1, 3)), ([], 3, (3, 0)), ([5.0], 3, (3, 1))],
    ids=["one-point", "empty-states", "one-component"],
)
def test_array_shapes(y0, points, shape):
    t_end = 1.0 if points > 1 else 0.0
    solution = tv.ode.euler(lambda t, y: y, 0.0, t_end, tv.Vector(y0), 0.5)
    assert solution.t_array().shape == (points,)
    assert solution.y_array().shape == shape


def test_extract_component(sol):
    assert tv.ode.extract_component(sol, 0) == [v[0] for v in sol.y]
    assert tv.ode.extract_component(sol, 1) == [v[1] for v in sol.y]
    one_point = tv.ode.rk4(rotation, 1.0, 1.0, tv.Vector([3.0, 4.0]), 0.1)
    assert tv.ode.extract_component(one_point, 1) == [4.0]


@pytest.mark.parametrize(
    "y0, index",
    [([1.0, 0.0], 2), ([1.0, 0.0], 10**6), ([], 0)],
    ids=["index=length", "far-past-the-end", "empty-states"],
)
def test_extract_component_out_of_range(y0, index):
    solution = tv.ode.euler(lambda t, y: y, 0.0, 1.0, tv.Vector(y0), 0.5)
    with pytest.raises(IndexError) as excinfo:
        tv.ode.extract_component(solution, index)
    assert str(excinfo.value) == "component index out of range"


@pytest.mark.parametrize(
    "call",
    [
        lambda sol: tv.ode.extract_component(sol, -1),
        lambda sol: tv.ode.extract_component(sol, 1.0),
        lambda sol: tv.ode.extract_component(sol, index=0),
        lambda sol: tv.ode.extract_component(sol=sol, index=0),
        lambda sol: tv.ode.extract_component([[1.0]], 0),
    ],
    ids=["negative", "float", "keyword-index", "keywords", "not-a-solution"],
)
def test_extract_component_argument_errors(sol, call):
    with pytest.raises(TypeError) as excinfo:
        call(sol)
    assert str(excinfo.value).startswith("extract_component(): incompatible function arguments.")
