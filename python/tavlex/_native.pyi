# The private extension behind the public modules; arrays arrive checked and
# converted to float64 by them.

from collections.abc import Callable
from typing import Any

import numpy as np
import numpy.typing as npt

_Array = npt.NDArray[np.float64]
_Outcome = tuple[_Array, float, _Array, int, bool, str, int, int]

__version__: str

def solve(a: _Array, b: _Array) -> _Array: ...
def lu_factor(a: _Array) -> tuple[_Array, npt.NDArray[np.int32]]: ...
def lu_solve(lu: _Array, piv: npt.NDArray[np.int64], b: _Array) -> _Array: ...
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
    args: tuple[Any, ...],
    rtol: float,
    atol: float,
    dt_init: float,
    dt_min: float,
    dt_max: float,
    max_steps: int,
) -> tuple[_Array, _Array, int]: ...
def rk4(
    fun: Callable[..., Any], t0: float, t_end: float, y0: _Array, args: tuple[Any, ...], dt: float
) -> tuple[_Array, _Array, int]: ...
def euler(
    fun: Callable[..., Any], t0: float, t_end: float, y0: _Array, args: tuple[Any, ...], dt: float
) -> tuple[_Array, _Array, int]: ...
def bfgs(
    fun: Callable[..., Any],
    jac: Callable[..., Any] | None,
    x0: _Array,
    args: tuple[Any, ...],
    tol: float,
    max_iter: int,
    eps: float,
) -> _Outcome: ...
def gradient_descent(
    fun: Callable[..., Any],
    jac: Callable[..., Any] | None,
    x0: _Array,
    args: tuple[Any, ...],
    lr: float,
    tol: float,
    max_iter: int,
    eps: float,
) -> _Outcome: ...
def adam(
    fun: Callable[..., Any],
    jac: Callable[..., Any] | None,
    x0: _Array,
    args: tuple[Any, ...],
    lr: float,
    beta1: float,
    beta2: float,
    epsilon: float,
    tol: float,
    max_iter: int,
    eps: float,
) -> _Outcome: ...
def newton(
    fun: Callable[..., Any],
    x0: _Array,
    args: tuple[Any, ...],
    tol: float,
    max_iter: int,
    h: float,
    lambda_: float,
) -> _Outcome: ...
