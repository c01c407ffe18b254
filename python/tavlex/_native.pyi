# The private extension behind the public modules; arrays arrive checked and
# converted to float64 by them. Option keywords carry the package's names.

from collections.abc import Callable
from typing import Any

import numpy as np
import numpy.typing as npt

_Array = npt.NDArray[np.float64]

__version__: str

class IntegrationRun:
    @property
    def t(self) -> _Array: ...
    @property
    def states(self) -> _Array: ...
    @property
    def nfev(self) -> int: ...
    @property
    def reached_end(self) -> bool: ...

class MinimizeRun:
    @property
    def x(self) -> _Array: ...
    @property
    def fun(self) -> float: ...
    @property
    def jac(self) -> _Array: ...
    @property
    def nit(self) -> int: ...
    @property
    def nfev(self) -> int: ...
    @property
    def njev(self) -> int: ...
    @property
    def status(self) -> int: ...

def solve(a: _Array, b: _Array) -> _Array: ...
def lu_factor(a: _Array) -> tuple[_Array, npt.NDArray[np.int32]]: ...
def lu_solve(lu: _Array, piv: npt.NDArray[np.integer[Any]], b: _Array) -> _Array: ...
def det(a: _Array) -> float: ...
def inv(a: _Array) -> _Array: ...
def lstsq(a: _Array, b: _Array) -> _Array: ...
def vector_norm(x: _Array) -> float: ...
def frobenius_norm(a: _Array) -> float: ...
def rk45(
    fun: Callable[..., Any],
    t0: float,
    t_end: float,
    y0: _Array,
    *,
    args: tuple[Any, ...],
    rtol: float,
    atol: float,
    first_step: float,
    min_step: float,
    max_step: float,
    max_steps: int,
) -> IntegrationRun: ...
def rk4(
    fun: Callable[..., Any],
    t0: float,
    t_end: float,
    y0: _Array,
    *,
    args: tuple[Any, ...],
    step: float,
) -> IntegrationRun: ...
def euler(
    fun: Callable[..., Any],
    t0: float,
    t_end: float,
    y0: _Array,
    *,
    args: tuple[Any, ...],
    step: float,
) -> IntegrationRun: ...
def bfgs(
    fun: Callable[..., Any],
    jac: Callable[..., Any] | None,
    x0: _Array,
    *,
    args: tuple[Any, ...],
    gtol: float,
    maxiter: int,
    eps: float,
) -> MinimizeRun: ...
def gradient_descent(
    fun: Callable[..., Any],
    jac: Callable[..., Any] | None,
    x0: _Array,
    *,
    args: tuple[Any, ...],
    lr: float,
    gtol: float,
    maxiter: int,
    eps: float,
) -> MinimizeRun: ...
def adam(
    fun: Callable[..., Any],
    jac: Callable[..., Any] | None,
    x0: _Array,
    *,
    args: tuple[Any, ...],
    lr: float,
    beta1: float,
    beta2: float,
    eps: float,
    gtol: float,
    maxiter: int,
    gradient_step: float,
) -> MinimizeRun: ...
def newton(
    fun: Callable[..., Any],
    x0: _Array,
    *,
    args: tuple[Any, ...],
    gtol: float,
    maxiter: int,
    h: float,
    lambda_: float,
) -> MinimizeRun: ...
