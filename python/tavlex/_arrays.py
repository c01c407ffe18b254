"""Arguments checked and converted once, at the edge: any array-like of real
numbers becomes a float64 ndarray, and a bad one fails in one line that names
the argument; a method name is matched without regard to case."""

from collections.abc import Iterable
from typing import Any

import numpy as np
import numpy.typing as npt

FloatArray = npt.NDArray[np.float64]

# Booleans, signed and unsigned integers and floats convert to float64 as
# NumPy converts them; complex numbers would lose their imaginary part.
_REAL_KINDS = "biuf"


def as_float_array(value: Any, name: str, ndim: tuple[int, ...]) -> FloatArray:
    """``value`` as a float64 array with one of the dimension counts ``ndim``."""
    try:
        array = np.asarray(value)
    except (TypeError, ValueError) as error:
        raise ValueError(f"{name} is not an array: {_first_line(error)}") from None
    if array.dtype.kind == "c":
        raise TypeError(f"{name} must be real, got {array.dtype} values")
    if array.dtype.kind not in _REAL_KINDS:
        raise TypeError(f"{name} must hold real numbers, got {array.dtype} values")
    if array.ndim not in ndim:
        wanted = " or ".join(f"{n}-D" for n in ndim)
        raise ValueError(f"{name} must be {wanted}, got shape {array.shape}")
    return array.astype(np.float64, copy=False)


def as_square_matrix(value: Any, name: str) -> FloatArray:
    """``value`` as a float64 array of shape (n, n)."""
    array = as_float_array(value, name, (2,))
    if array.shape[0] != array.shape[1]:
        raise ValueError(f"{name} must be square, got shape {array.shape}")
    return array


def as_right_hand_side(value: Any, name: str, rows: int) -> FloatArray:
    """``value`` as a float64 array of shape (rows,) or (rows, k)."""
    array = as_float_array(value, name, (1, 2))
    if array.shape[0] != rows:
        raise ValueError(
            f"{name} must have shape ({rows},) or ({rows}, k), got shape {array.shape}"
        )
    return array


def as_float(value: Any, name: str) -> float:
    """``value`` as a Python float (a real scalar)."""
    array = as_float_array(value, name, (0,))
    return float(array)


def method_name(method: Any, names: Iterable[str]) -> str:
    """The one of ``names`` that ``method`` spells, ignoring case."""
    names = tuple(names)
    if isinstance(method, str):
        for name in names:
            if method.lower() == name.lower():
                return name
    choices = ", ".join(repr(name) for name in names[:-1]) + f" or {names[-1]!r}"
    raise ValueError(f"method {method!r} is not supported; use {choices}")


def _first_line(error: BaseException) -> str:
    text = str(error)
    return text.splitlines()[0] if text else type(error).__name__
