"""Reference and memory leak checks: every entry point, many calls, bounded growth.

Each case has two paths, a success and a failure (or two failures where an
entry point has no success worth repeating), each first checked to return or
raise as the table says, then called CALLS times. Three measures must stay
under small constants: the C heap in use (glibc's mallinfo2, which sees every
C++ allocation whether or not freed pages are reused), Python's traced
allocations, and the process's resident size; and the reference counts of the
operands and callables must come back to where they were. Operands are dozens
of doubles, so a leaked copy per call would add megabytes.
"""

import contextlib
import ctypes
import gc
import sys
import tracemalloc
import warnings

import pytest

import _Tavlex as tv
from helpers import options

pytestmark = pytest.mark.real_allocator(
    reason="AddressSanitizer replaces malloc and keeps freed blocks in quarantine: "
    "neither mallinfo2 nor the resident size measures the library's own allocations"
)

CALLS = 10_000
N = 64  # elements per operand: a leaked copy per call costs > 5 MB over CALLS
RSS_BOUND = 2 * 1024 * 1024
HEAP_BOUND = 256 * 1024
TRACED_BOUND = 64 * 1024


class MallInfo2(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_size_t)
        for name in (
            "arena",
            "ordblks",
            "smblks",
            "hblks",
            "hblkhd",
            "usmblks",
            "fsmblks",
            "uordblks",
            "fordblks",
            "keepcost",
        )
    ]


_libc = ctypes.CDLL(None)
_libc.mallinfo2.restype = MallInfo2


def heap_bytes():
    """Bytes of C heap in use: small blocks plus mmap'd large ones."""
    info = _libc.mallinfo2()
    return info.uordblks + info.hblkhd


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


class Raised(Exception):
    pass


def raise_always(*args):
    raise Raised


vec = tv.Vector([float(i) for i in range(N)])
vec_other = tv.Vector([float(-i) for i in range(N)])
vec3 = tv.Vector([1.0, 2.0, 3.0])
mat = tv.Matrix(8, 8, [float(i) for i in range(64)])
wide = tv.Matrix(8, N, [0.5] * (8 * N))


def ok(call):
    """A path that returns normally."""
    return None, call


def fails(error, call):
    """A path that raises `error`."""
    return error, call


def warns(warning, call):
    """A path that returns normally after issuing `warning` (rk45 cut short)."""
    return None, call, warning


def core_cases():
    yield (
        "Matrix(sizes)",
        ok(lambda: tv.Matrix(8, 8, 1.0)),
        fails(ValueError, lambda: tv.Matrix(2, 3, [1.0])),
    )
    yield (
        "Matrix(array)",
        ok(lambda: tv.Matrix(mat.numpy())),
        fails(ValueError, lambda: tv.Matrix(vec.numpy())),
    )
    yield (
        "Vector(list)",
        ok(lambda: tv.Vector([0.5] * N)),
        fails(ValueError, lambda: tv.Vector(2**61)),
    )
    yield (
        "Vector(array)",
        ok(lambda: tv.Vector(vec.numpy())),
        fails(ValueError, lambda: tv.Vector(mat.numpy())),
    )
    yield "Matrix[]", ok(lambda: mat[1, 2]), fails(IndexError, lambda: mat[8, 0])
    yield (
        "Matrix[]=",
        ok(lambda: mat.__setitem__((0, 0), 0.0)),
        fails(IndexError, lambda: mat.__setitem__((9, 0), 0.0)),
    )
    yield "Vector[]", ok(lambda: vec[3]), fails(IndexError, lambda: vec[N])
    yield (
        "matrix arithmetic",
        ok(lambda: (mat + mat) - (mat * 2.0) / 3.0),
        fails(ValueError, lambda: mat + wide),
    )
    yield "matmul", ok(lambda: mat @ wide), fails(ValueError, lambda: wide @ mat)
    yield (
        "matrix reductions",
        ok(lambda: (mat.sum(), mat.max(), mat.min(), mat.norm_frobenius(), -mat, mat.T())),
        fails(RuntimeError, lambda: tv.Matrix(0, 0).max()),
    )
    yield "row/col", ok(lambda: (mat.row(1), mat.col(1))), fails(IndexError, lambda: mat.row(8))
    yield "matrix apply", ok(lambda: mat.apply(abs)), fails(Raised, lambda: mat.apply(raise_always))
    yield (
        "matrix numpy/repr",
        ok(lambda: (mat.numpy(), repr(mat))),
        fails(RuntimeError, lambda: mat.apply(lambda x: "no")),
    )
    yield (
        "vector arithmetic",
        ok(lambda: (vec + vec_other) - vec * 2.0 / 3.0),
        fails(ValueError, lambda: vec + vec3),
    )
    yield (
        "vector reductions",
        ok(
            lambda: (
                vec.dot(vec_other),
                vec.norm(),
                vec.normalized(),
                vec.sum(),
                vec.mean(),
                vec.max(),
                vec.min(),
            )
        ),
        fails(RuntimeError, lambda: tv.Vector(0).mean()),
    )
    yield (
        "vector misc",
        ok(lambda: (vec3.cross(vec3), vec.as_column(), vec.as_row(), vec.numpy(), repr(vec))),
        fails(ValueError, lambda: vec.cross(vec3)),
    )
    yield "vector apply", ok(lambda: vec.apply(abs)), fails(Raised, lambda: vec.apply(raise_always))
    yield "matvec", ok(lambda: tv.matvec(wide, vec)), fails(ValueError, lambda: tv.matvec(mat, vec))
    yield (
        "bad argument types",
        fails(TypeError, lambda: tv.matvec(vec, mat)),
        fails(TypeError, lambda: mat + 1.0),
    )


few_steps = tv.ode.RK45Options()
few_steps.max_steps = 2
few_iterations = tv.optim.BFGSOptions()
few_iterations.max_iter = 2
record = tv.ode.euler(lambda t, y: y, 0.0, 1.0, vec, 0.5)


def callback_cases():
    # Callables made per call, returning new, shared, borrowed or wrong results.
    yield (
        "rk45 rhs",
        warns(RuntimeWarning, lambda: tv.ode.rk45(lambda t, y: y * -1.0, 0.0, 1.0, vec, few_steps)),
        fails(Raised, lambda: tv.ode.rk45(raise_always, 0.0, 1.0, vec, few_steps)),
    )
    yield (
        "rhs results",
        warns(RuntimeWarning, lambda: tv.ode.rk45(lambda t, y: y, 0.0, 1.0, vec, few_steps)),
        fails(RuntimeError, lambda: tv.ode.rk45(lambda t, y: None, 0.0, 1.0, vec, few_steps)),
    )
    yield (
        "rhs borrowed result",
        ok(lambda: tv.ode.euler(lambda t, y: record.y[0], 0.0, 1.0, vec, 0.5)),
        fails(RuntimeError, lambda: tv.ode.euler(lambda t, y: 1.0, 0.0, 1.0, vec, 0.5)),
    )
    yield (
        "objective",
        ok(lambda: tv.optim.numerical_grad(lambda v: v[0], vec3)),
        fails(RuntimeError, lambda: tv.optim.numerical_grad(lambda v: "no", vec3)),
    )
    yield (
        "bfgs callables",
        ok(lambda: tv.optim.bfgs(lambda v: v.dot(v), lambda v: v * 2.0, vec3, few_iterations)),
        fails(Raised, lambda: tv.optim.bfgs(lambda v: 0.0, raise_always, vec3, few_iterations)),
    )


# Operands of the subsystem cases: an 8 x 8 system (64 elements, like the
# core operands), a 64-element ODE state, and optimiser points of 2 to 16
# elements, small enough that thousands of callbacks per case stay cheap.
system = tv.Matrix(8, 8, [float((3 * i) % 7) + (8.0 if i % 9 == 0 else 0.0) for i in range(64)])
singular = tv.Matrix(8, 8, 1.0)
rhs8 = tv.Vector([float(i) for i in range(8)])
tall = tv.Matrix(16, 4, [float((i * i) % 5) + (1.0 if i % 5 == 0 else 0.0) for i in range(64)])
rhs16 = tv.Vector([float(i) for i in range(16)])
state = tv.Vector([1.0 + i for i in range(N)])
point = tv.Vector([0.5 * i for i in range(16)])
pair = tv.Vector([1.0, 2.0])
origin = tv.Vector([0.0, 0.0])
quad = tv.Vector([1.0, -2.0, 3.0, -4.0])


def decay(t, y):
    return -y


def objective(v):
    return v.dot(v)


def gradient(v):
    return v * 2.0


def linear(v):
    return v.sum()


def raise_on_call(k, f):
    """`f`, except that its k-th call raises: the routine has allocated its
    working vectors by then, and must free them on the way out."""
    calls = [0]

    def wrapped(*args):
        calls[0] += 1
        if calls[0] == k:
            raise Raised
        return f(*args)

    return wrapped


rk45_opts = options(tv.ode.RK45Options, dt_init=0.25, max_steps=1)
gd_opts = options(tv.optim.GDOptions, max_iter=2)
adam_opts = options(tv.optim.AdamOptions, max_iter=2)
newton_opts = options(tv.optim.NewtonOptions, max_iter=1)
newton_undamped = options(tv.optim.NewtonOptions, max_iter=1, lambda_=0.0)
bfgs_opts = options(tv.optim.BFGSOptions, max_iter=1)
solution = tv.ode.rk4(decay, 0.0, 1.0, tv.Vector([1.0, 2.0]), 0.25)


def linalg_cases():
    la = tv.linalg
    yield (
        "lu",
        ok(lambda: (lambda r: (r.L, r.U, r.perm, r.sign))(la.lu(system))),
        fails(RuntimeError, lambda: la.lu(singular)),
    )
    yield (
        "solve",
        ok(lambda: la.solve(system, rhs8)),
        fails(RuntimeError, lambda: la.solve(singular, rhs8)),
    )
    yield (
        "det",
        ok(lambda: (la.det(system), la.det(singular))),
        fails(ValueError, lambda: la.det(tall)),
    )
    yield "inv", ok(lambda: la.inv(system)), fails(RuntimeError, lambda: la.inv(singular))
    yield (
        "gauss_jordan",
        ok(lambda: la.gauss_jordan(system, rhs8)),
        fails(RuntimeError, lambda: la.gauss_jordan(singular, rhs8)),
    )
    yield (
        "lstsq",
        ok(lambda: la.lstsq(tall, rhs16)),
        fails(RuntimeError, lambda: la.lstsq(singular, rhs8)),
    )
    yield (
        "norms",
        ok(lambda: (la.norm(state), la.norm_frobenius(system))),
        fails(TypeError, lambda: la.norm(system)),
    )


def ode_cases():
    ode = tv.ode
    yield (
        "euler",
        ok(lambda: ode.euler(decay, 0.0, 1.0, state, 0.5)),
        fails(Raised, lambda: ode.euler(raise_always, 0.0, 1.0, state, 0.5)),
    )
    yield (
        "rk4",
        ok(lambda: ode.rk4(decay, 0.0, 1.0, state, 0.5)),
        fails(Raised, lambda: ode.rk4(raise_on_call(3, decay), 0.0, 1.0, state, 0.5)),
    )
    yield (
        "rk4 bad arguments",
        fails(ValueError, lambda: ode.rk4(decay, 0.0, 1.0, state, -1.0)),
        fails(ValueError, lambda: ode.rk4(lambda t, y: rhs8, 0.0, 1.0, state, 0.5)),
    )
    yield (
        "rk45",
        warns(RuntimeWarning, lambda: ode.rk45(decay, 0.0, 1.0, state, rk45_opts)),
        fails(Raised, lambda: ode.rk45(raise_on_call(4, decay), 0.0, 1.0, state, rk45_opts)),
    )
    # An empty interval never calls the right-hand side.
    yield (
        "rk45 bad rhs",
        ok(lambda: ode.rk45(lambda t, y: None, 0.0, 0.0, state)),
        fails(RuntimeError, lambda: ode.rk45(lambda t, y: None, 0.0, 1.0, state)),
    )
    yield (
        "solution access",
        ok(
            lambda: (
                solution.t,
                solution.y,
                solution.t_array(),
                solution.y_array(),
                ode.extract_component(solution, 1),
            )
        ),
        fails(IndexError, lambda: ode.extract_component(solution, 2)),
    )
    yield (
        "RK45Options",
        ok(lambda: options(ode.RK45Options, rtol=1e-3, max_steps=5)),
        fails(TypeError, lambda: setattr(rk45_opts, "max_steps", -1)),
    )


def optim_cases():
    op = tv.optim
    yield (
        "numerical_grad",
        ok(lambda: op.numerical_grad(objective, point)),
        fails(RuntimeError, lambda: op.numerical_grad(lambda v: "no", point)),
    )
    yield (
        "gradient_descent",
        ok(lambda: op.gradient_descent(objective, gradient, point, gd_opts)),
        fails(
            Raised,
            lambda: op.gradient_descent(objective, raise_on_call(2, gradient), point, gd_opts),
        ),
    )
    yield (
        "gradient_descent bad grad",
        fails(RuntimeError, lambda: op.gradient_descent(objective, lambda v: None, point, gd_opts)),
        fails(ValueError, lambda: op.gradient_descent(objective, lambda v: rhs8, point, gd_opts)),
    )
    yield (
        "adam",
        ok(lambda: op.adam(objective, gradient, point, adam_opts)),
        fails(IndexError, lambda: op.adam(objective, lambda v: rhs8, point, adam_opts)),
    )
    # Newton on two variables: its 6th evaluation is inside the Hessian estimate.
    yield (
        "newton",
        ok(lambda: op.newton(objective, pair, newton_opts)),
        fails(Raised, lambda: op.newton(raise_on_call(6, objective), pair, newton_opts)),
    )
    # The singular exit absorbs the solve's exception inside newton.
    yield (
        "newton singular",
        ok(lambda: op.newton(linear, origin, newton_undamped)),
        fails(RuntimeError, lambda: op.newton(lambda v: None, pair, newton_opts)),
    )
    # 8 evaluations for the slope, one at x, one accepted trial: the 11th is
    # the exit's f_val, after a whole step and update.
    yield (
        "bfgs",
        ok(lambda: op.bfgs(objective, gradient, quad, bfgs_opts)),
        fails(Raised, lambda: op.bfgs(raise_on_call(11, objective), gradient, quad, bfgs_opts)),
    )
    yield (
        "bfgs bad grad",
        fails(RuntimeError, lambda: op.bfgs(objective, lambda v: None, point, bfgs_opts)),
        fails(ValueError, lambda: op.bfgs(objective, lambda v: rhs8, point, bfgs_opts)),
    )
    yield (
        "records",
        ok(
            lambda: (lambda r: (r.x, r.f_val, r.iterations, r.converged, r.message))(
                op.gradient_descent(objective, gradient, point, gd_opts)
            )
        ),
        fails(TypeError, lambda: setattr(gd_opts, "max_iter", 2.5)),
    )


CASES = (
    list(core_cases())
    + list(callback_cases())
    + list(linalg_cases())
    + list(ode_cases())
    + list(optim_cases())
)
WATCHED = (
    vec,
    vec_other,
    mat,
    wide,
    raise_always,
    system,
    singular,
    rhs8,
    tall,
    rhs16,
    state,
    point,
    pair,
    origin,
    quad,
    decay,
    objective,
    gradient,
    linear,
    rk45_opts,
    gd_opts,
    solution,
)


def run(path, times):
    """Calls the path's function `times` times; only its own exception is
    expected. Its warning, checked once by check_outcome, is ignored here, so
    that the repeated calls do not accumulate warning records."""
    error, call, *warning = path
    expected = () if error is None else error  # () catches nothing
    with warnings.catch_warnings():
        for category in warning:
            warnings.simplefilter("ignore", category)
        for _ in range(times):
            with contextlib.suppress(expected):
                call()


def check_outcome(path):
    error, call, *warning = path
    if warning:
        with pytest.warns(*warning):
            call()
    elif error is None:
        call()
    else:
        with pytest.raises(error):
            call()


def test_case_names_are_unique():
    names = [case[0] for case in CASES]
    assert len(set(names)) == len(names)


@pytest.mark.parametrize("name, first, second", CASES, ids=[c[0] for c in CASES])
def test_no_leak(name, first, second):
    # Each path returns or raises as the table says, so that the counts below
    # measure the path named, not an early failure.
    for path in (first, second):
        check_outcome(path)
    refs_before = [sys.getrefcount(obj) for obj in WATCHED]
    for path in (first, second):
        run(path, 200)  # warm up caches, free lists and arenas
    gc.collect()
    tracemalloc.start()
    try:
        traced_before = tracemalloc.get_traced_memory()[0]
        rss_before, heap_before = resident_bytes(), heap_bytes()
        for path in (first, second):
            run(path, CALLS)
        gc.collect()
        traced_growth = tracemalloc.get_traced_memory()[0] - traced_before
        rss_growth, heap_growth = resident_bytes() - rss_before, heap_bytes() - heap_before
    finally:
        tracemalloc.stop()
    assert heap_growth < HEAP_BOUND, f"C heap in use grew by {heap_growth} bytes"
    assert traced_growth < TRACED_BOUND, f"Python allocations grew by {traced_growth} bytes"
    assert rss_growth < RSS_BOUND, f"resident size grew by {rss_growth} bytes"
    refs_after = [sys.getrefcount(obj) for obj in WATCHED]
    assert refs_after == refs_before


def test_the_leak_check_detects_a_leak():
    # The same measurement on a call that keeps every result alive must fail,
    # so the bounds above are tight enough to see a per-call copy.
    kept = []
    gc.collect()
    before = heap_bytes()
    run(ok(lambda: kept.append(tv.Vector([0.5] * N))), CALLS)
    assert heap_bytes() - before > N * 8 * CALLS > HEAP_BOUND
