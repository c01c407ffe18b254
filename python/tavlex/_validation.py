"""Arguments checked and converted once, at the edge, by every public module:
any array-like of real numbers becomes a float64 ndarray and a count a Python
int, and a bad one fails in one line that names the argument; a method name is
matched without regard to case; options a method does not use are named in one
warning, attributed to the caller's code."""

import os
import warnings
from collections.abc import Collection, Iterable, Mapping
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


def as_count(value: Any, name: str) -> int:
    """``value`` as a Python int, for a non-negative integer of any integer
    type (a bool or a float, even a whole one, is refused)."""
    if isinstance(value, bool) or not isinstance(value, int | np.integer) or value < 0:
        raise ValueError(f"{name} must be a non-negative integer, got {value!r}")
    return int(value)


def method_name(method: Any, names: Iterable[str]) -> str:
    """The one of ``names`` that ``method`` spells, ignoring case."""
    names = tuple(names)
    if isinstance(method, str):
        for name in names:
            if method.lower() == name.lower():
                return name
    choices = ", ".join(repr(name) for name in names[:-1]) + f" or {names[-1]!r}"
    raise ValueError(f"method {method!r} is not supported; use {choices}")


def unused_options(options: Mapping[str, Any], used: Collection[str]) -> list[str]:
    """The names in ``options`` that are not in ``used``, in the caller's order."""
    return [name for name in options if name not in used]


# Warnings name the line of the caller's code: the frames of this package
# (their file names start as this file's, as imported) are skipped, however
# deep the call that warns.
_PACKAGE = os.path.dirname(__file__) + os.sep


def warn_caller(message: str, category: type[Warning]) -> None:
    """Warns with ``message``, attributed to the first frame outside tavlex."""
    warnings.warn(message, category, skip_file_prefixes=(_PACKAGE,))


def _first_line(error: BaseException) -> str:
    text = str(error)
    return text.splitlines()[0] if text else type(error).__name__
