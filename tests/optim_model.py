"""Plain-Python models of the optimisers, one IEEE operation at a time.

Python floats are doubles and Python never fuses a*b + c, so each model
reproduces the library's operation order exactly: tests compare final points
bit for bit. Points are lists of floats; objectives and gradients used with
the models must accept lists (and, for the library, Vectors) and gradients
return lists.
"""

import math

import linalg_model
from core_model import dot, matmul, matvec


def norm(v):
    s = 0.0
    for a in v:
        s = s + a * a
    return math.sqrt(s)


def shifted(x, *moves):
    p = list(x)
    for i, d in moves:
        p[i] = p[i] + d
    return p


def numerical_grad(f, x, eps):
    g = []
    for i in range(len(x)):
        f_plus = f(shifted(x, (i, eps)))
        f_minus = f(shifted(x, (i, -eps)))
        g.append((f_plus - f_minus) / (eps + eps))
    return g


def numerical_hessian(f, x, h):
    n = len(x)
    H = [[0.0] * n for _ in range(n)]
    f0 = f(list(x))
    for i in range(n):
        for j in range(i, n):
            if j == i:
                f_plus = f(shifted(x, (i, h)))
                f_minus = f(shifted(x, (i, -h)))
                H[i][i] = (f_minus + (f_plus - (f0 + f0))) / (h * h)
            else:
                f_pp = f(shifted(x, (i, h), (j, h)))
                f_pm = f(shifted(x, (i, h), (j, -h)))
                f_mp = f(shifted(x, (i, -h), (j, h)))
                f_mm = f(shifted(x, (i, -h), (j, -h)))
                c = (f_mm + ((f_pp - f_pm) - f_mp)) / ((h * 4.0) * h)
                H[i][j] = c
                H[j][i] = c
    return H


def result(f, x, iterations, converged, message):
    return list(x), f(list(x)), iterations, converged, message


def gradient_descent(f, grad, x0, lr=0.001, tol=1e-6, max_iter=1000):
    x = list(x0)
    for i in range(max_iter):
        g = grad(x)
        if norm(g) < tol:
            return result(f, x, i, True, "converged : |grad| < tol")
        x = [a - lr * b for a, b in zip(x, g, strict=True)]
    return result(f, x, max_iter, False, "max iterations reached")


def adam(f, grad, x0, lr=0.001, beta1=0.9, beta2=0.999, eps=1e-8, tol=1e-6, max_iter=10000):
    x = list(x0)
    n = len(x)
    m = [0.0] * n
    v = [0.0] * n
    for t in range(1, max_iter + 1):
        g = grad(x)
        if norm(g) < tol:
            return result(f, x, t, True, "converged!")
        for i in range(n):
            m[i] = (1.0 - beta1) * g[i] + beta1 * m[i]
            v[i] = (g[i] * (1.0 - beta2)) * g[i] + beta2 * v[i]
        c1 = 1.0 - beta1 ** float(t)
        c2 = 1.0 - beta2 ** float(t)
        for i in range(n):
            x[i] = x[i] - ((m[i] / c1) * lr) / (math.sqrt(v[i] / c2) + eps)
    return result(f, x, max_iter, False, "maximum iterations reached")


def newton(f, x0, tol=1e-8, max_iter=100, h=1e-5, lambda_=1e-6):
    """Each step solves H d = -g with the plain-Python LU model; a pivot below
    the threshold there is the singular exit."""
    x = list(x0)
    for i in range(max_iter):
        g = numerical_grad(f, x, h)
        if norm(g) < tol:
            return result(f, x, i, True, "converged : ||grad|| < tolerance")
        H = numerical_hessian(f, x, h)
        for j in range(len(x)):
            H[j][j] = lambda_ + H[j][j]
        try:
            d = linalg_model.solve(H, [-a for a in g])
        except linalg_model.Singular:
            return result(f, x, i, False, "Hessian is singular")
        x = [a + b for a, b in zip(x, d, strict=True)]
    return result(f, x, max_iter, False, "max iterations reached")


def eye(n):
    return [[1.0 if r == c else 0.0 for c in range(n)] for r in range(n)]


def bfgs(f, grad, x0, tol=1e-6, max_iter=1000, curvatures=None):
    """BFGS as the library runs it; each step's sigma = y . s is appended to
    the list `curvatures` when one is given."""
    n = len(x0)
    x = list(x0)
    H = eye(n)
    g = grad(x)
    for i in range(max_iter):
        if norm(g) < tol:
            return result(f, x, i, True, "converged")
        p = matvec(H, [-a for a in g])
        d = dot(numerical_grad(f, x, 1e-7), p)
        f0 = f(list(x))
        alpha = 0.1
        for _ in range(50):
            x_t = [alpha * a + b for a, b in zip(p, x, strict=True)]
            if (alpha * 1e-4) * d + f0 >= f(x_t):
                break
            alpha = alpha * 0.5
        s = [alpha * a for a in p]
        x_new = [a + b for a, b in zip(s, x, strict=True)]
        g_new = grad(x_new)
        y = [a - b for a, b in zip(g_new, g, strict=True)]
        sigma = 0.0
        for a, b in zip(y, s, strict=True):
            sigma = sigma + a * b
        if curvatures is not None:
            curvatures.append(sigma)
        if abs(sigma) > 1e-15:
            rho = 1.0 / sigma
            L = [
                [(1.0 if r == c else 0.0) - rho * (s[r] * y[c]) for c in range(n)] for r in range(n)
            ]
            R = [
                [(1.0 if r == c else 0.0) - rho * (y[r] * s[c]) for c in range(n)] for r in range(n)
            ]
            LHR = matmul(matmul(L, H), R)
            H = [[LHR[r][c] + rho * (s[r] * s[c]) for c in range(n)] for r in range(n)]
        x, g = x_new, g_new
    return result(f, x, max_iter, False, "max iterations reached")


# Test problems: objectives take a list or a Vector (indexing and len only),
# gradients return lists; `library_grad` adapts them to the library.


def rosenbrock(v):
    s = 0.0
    for i in range(len(v) - 1):
        s = s + 100.0 * (v[i + 1] - v[i] * v[i]) ** 2 + (1.0 - v[i]) ** 2
    return s


def rosenbrock_grad(v):
    n = len(v)
    g = [0.0] * n
    for i in range(n - 1):
        t = v[i + 1] - v[i] * v[i]
        g[i] = g[i] - 400.0 * v[i] * t - 2.0 * (1.0 - v[i])
        g[i + 1] = g[i + 1] + 200.0 * t
    return g


def quadratic(v):
    """An ill-conditioned convex quadratic with cross terms, minimum at (1, -2, 0.5)."""
    a, b, c = v[0] - 1.0, v[1] + 2.0, v[2] - 0.5
    return 3.0 * a * a + a * b + 2.0 * b * b + 0.5 * c * c - b * c


def quadratic_grad(v):
    a, b, c = v[0] - 1.0, v[1] + 2.0, v[2] - 0.5
    return [6.0 * a + b, a + 4.0 * b - c, c - b]


def log_bowl(v):
    """Smooth, non-polynomial, minimum at the origin."""
    return sum(math.log(1.0 + v[i] * v[i]) + 0.1 * v[i] * v[i] for i in range(len(v)))


def log_bowl_grad(v):
    return [2.0 * v[i] / (1.0 + v[i] * v[i]) + 0.2 * v[i] for i in range(len(v))]


PROBLEMS = {
    "rosenbrock2": (rosenbrock, rosenbrock_grad, [-1.2, 1.0]),
    "rosenbrock4": (rosenbrock, rosenbrock_grad, [-1.2, 1.0, -0.5, 0.8]),
    "quadratic3": (quadratic, quadratic_grad, [0.0, 0.0, 0.0]),
    "log_bowl3": (log_bowl, log_bowl_grad, [2.5, -1.0, 0.3]),
}


def as_list(v):
    """The elements of a Vector or list. Indexing by range is much faster on a
    Vector than iterating it, which ends by raising IndexError."""
    return [v[i] for i in range(len(v))]


class Boom(Exception):
    """Raised on purpose by a test callable."""


class FailsAt:
    """Calls `f`, except that call number `at` (from 1) raises `error`."""

    def __init__(self, f, at):
        self.f, self.at, self.calls, self.error = f, at, 0, Boom(at)

    def __call__(self, v):
        self.calls += 1
        if self.calls == self.at:
            raise self.error
        return self.f(v)


class Recorder:
    """Wraps a callable and records every point it receives, as a tuple."""

    def __init__(self, fn):
        self.fn = fn
        self.points = []

    def __call__(self, v):
        self.points.append(tuple(as_list(v)))
        return self.fn(v)

    @property
    def calls(self):
        return len(self.points)
