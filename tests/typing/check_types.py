"""Static checks of the stubs, never run: `mypy --strict` reads this file.

Each `assert_type` pins what a call returns. Each `# type: ignore[code]`
marks a mistake the stubs must reject: with `warn_unused_ignores` (part of
--strict) an ignore that suppresses nothing is itself an error, so a stub
loose enough to accept the mistake fails the check.
"""

from typing import assert_type

import numpy as np
import numpy.typing as npt

import _Tavlex as tv
from _Tavlex import linalg, ode, optim

Array = npt.NDArray[np.float64]

# Constructors, in the runtime's overload order.
m = tv.Matrix(2, 3)
assert_type(tv.Matrix(rows=2, cols=3, fill=1.5), tv.Matrix)
assert_type(tv.Matrix(2, 2, [1.0, 2, 3, 4]), tv.Matrix)
assert_type(tv.Matrix(2, 2, data=(x for x in range(4))), tv.Matrix)
assert_type(tv.Matrix(np.eye(2)), tv.Matrix)
assert_type(tv.Matrix([[1, 2], [3, 4]]), tv.Matrix)
v = tv.Vector(3)
assert_type(tv.Vector(n=2, fill=7.0), tv.Vector)
assert_type(tv.Vector(np.arange(3.0)), tv.Vector)
assert_type(tv.Vector([1.0, 2.0]), tv.Vector)
assert_type(tv.Vector({1.0, 2.0}), tv.Vector)
tv.Matrix(2, "3")  # type: ignore[call-overload]
tv.Vector(n="3")  # type: ignore[call-overload]
tv.Matrix.zeros(rows=2, cols=3)  # type: ignore[call-arg]

# Shapes are methods, not properties.
assert_type(m.shape(), tuple[int, int])
assert_type(m.rows(), int)
rows: int = m.rows  # type: ignore[assignment]
assert_type(m.T(), tv.Matrix)
assert_type(v.size(), int)
assert_type(len(v), int)

# Element access: a pair of ints for Matrix, one int for Vector.
assert_type(m[1, 2], float)
m[0, 0] = 4
m[0] = 1.0  # type: ignore[index]
assert_type(v[0], float)
v[0] = 2
v[0, 0] = 1.0  # type: ignore[index]
assert_type([x for x in v], list[float])

# Arithmetic: operators only between the types the runtime accepts.
assert_type(m + m, tv.Matrix)
assert_type(m - m, tv.Matrix)
assert_type(2 * m, tv.Matrix)
assert_type(m * 2.5, tv.Matrix)
assert_type(m / 3, tv.Matrix)
assert_type(-m, tv.Matrix)
assert_type(m @ m.T(), tv.Matrix)
assert_type(m.matmul(m.T()), tv.Matrix)
assert_type(v + v, tv.Vector)
assert_type(2 * v, tv.Vector)
assert_type(v / 2, tv.Vector)
assert_type(-v, tv.Vector)
assert_type(v.dot(v), float)
assert_type(v.cross(v), tv.Vector)
m + 1.0  # type: ignore[operator]
m * m  # type: ignore[operator]
m @ v  # type: ignore[operator]
v * v  # type: ignore[operator]
v + 1.0  # type: ignore[operator]
v @ v  # type: ignore[operator]
assert_type(tv.matvec(m, v), tv.Vector)
tv.matvec(v, m)  # type: ignore[arg-type]
tv.matvec(A=m, x=v)  # type: ignore[call-arg]

# Element maps take float -> float.
assert_type(m.apply(lambda x: x * x), tv.Matrix)
assert_type(v.apply(abs), tv.Vector)
v.apply(lambda x: str(x))  # type: ignore[arg-type, return-value]

# Reductions and copies out.
assert_type(m.sum(), float)
assert_type(m.norm_frobenius(), float)
assert_type(v.mean(), float)
assert_type(v.normalized(), tv.Vector)
assert_type(m.row(0), list[float])
assert_type(v.as_column(), tv.Matrix)
assert_type(m.numpy(), Array)
assert_type(v.numpy(), Array)
assert_type(repr(m), str)

# linalg
r = linalg.lu(tv.Matrix.eye(2))
assert_type(r, linalg.LUResult)
assert_type(r.L, tv.Matrix)
assert_type(r.perm, list[int])
assert_type(r.sign, int)
r.sign = 1  # type: ignore[misc]
b = tv.Vector([1.0, 2.0])
assert_type(linalg.solve(r.U, b), tv.Vector)
assert_type(linalg.det(r.U), float)
assert_type(linalg.inv(r.U), tv.Matrix)
assert_type(linalg.lstsq(r.U, b), tv.Vector)
assert_type(linalg.gauss_jordan(r.U, b), tv.Vector)
assert_type(linalg.norm(b), float)
assert_type(linalg.norm_frobenius(r.U), float)
linalg.solve(r.U, [1.0, 2.0])  # type: ignore[arg-type]
linalg.solve(A=r.U, b=b)  # type: ignore[call-arg]
linalg.det(np.eye(2))  # type: ignore[arg-type]


# ode: the right-hand side is (float, Vector) -> Vector.
def decay(t: float, y: tv.Vector) -> tv.Vector:
    return -y


def decay_scalar(t: float, y: float) -> float:
    return -y


y0 = tv.Vector([1.0])
sol = ode.euler(decay, 0.0, 1.0, y0, 0.1)
assert_type(sol, ode.ODESolution)
assert_type(ode.rk4(f=decay, t0=0, t_end=1, y0=y0, dt=0.1), ode.ODESolution)
opts = ode.RK45Options()
opts.rtol = 1e-9
opts.max_steps = 10
opts.max_steps = 2.5  # type: ignore[assignment]
assert_type(ode.rk45(decay, 0.0, 1.0, y0), ode.ODESolution)
assert_type(ode.rk45(decay, 0.0, 1.0, y0, opts=opts), ode.ODESolution)
assert_type(sol.t, list[float])
assert_type(sol.y, list[tv.Vector])
assert_type(sol.t_array(), Array)
assert_type(sol.y_array(), Array)
assert_type(ode.extract_component(sol, 0), list[float])
ode.extract_component(sol, index=0)  # type: ignore[call-arg]
ode.euler(decay_scalar, 0.0, 1.0, y0, 0.1)  # type: ignore[arg-type]
ode.euler(decay, 0.0, 1.0, [1.0], 0.1)  # type: ignore[arg-type]
ode.rk45(decay, 0.0, 1.0, y0, optim.GDOptions())  # type: ignore[arg-type]
sol.t = []  # type: ignore[misc]


# optim: objectives are Vector -> float, gradients Vector -> Vector.
def f(x: tv.Vector) -> float:
    return x.dot(x)


def grad(x: tv.Vector) -> tv.Vector:
    return 2 * x


x0 = tv.Vector([1.0, -1.0])
assert_type(optim.numerical_grad(f, x0), tv.Vector)
assert_type(optim.numerical_grad(f, x0, eps=1e-6), tv.Vector)
gd = optim.GDOptions()
gd.lr = 0.25
gd.max_iter = 50
res = optim.gradient_descent(f, grad, x0, gd)
assert_type(res, optim.OptimResult)
assert_type(res.x, tv.Vector)
assert_type(res.f_val, float)
assert_type(res.iterations, int)
assert_type(res.converged, bool)
assert_type(res.message, str)
res.converged = True  # type: ignore[misc]
assert_type(optim.adam(f, grad, x0, optim.AdamOptions()), optim.OptimResult)
assert_type(optim.newton(f, x0, opts=optim.NewtonOptions()), optim.OptimResult)
assert_type(optim.bfgs(f, grad, x0), optim.OptimResult)
nt = optim.NewtonOptions()
nt.lambda_ = 0.0
optim.newton(f, grad, x0)  # type: ignore[arg-type]
optim.bfgs(grad, grad, x0)  # type: ignore[arg-type]
optim.adam(f, grad, x0, optim.BFGSOptions())  # type: ignore[arg-type]
optim.gradient_descent(f, f, x0)  # type: ignore[arg-type]
gd.max_iter = -1.0  # type: ignore[assignment]
gd.momentum = 0.9  # type: ignore[attr-defined]
