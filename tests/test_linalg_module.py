"""The Python surface of the linalg submodule: names, order, docstrings, arguments."""

import pytest

import _Tavlex as tv

la = tv.linalg
A2 = tv.Matrix(2, 2, [2, 1, 1, 3])
B2 = tv.Vector([1.0, 2.0])

DOCSTRINGS = {
    "lu": "LU decomposition with partial pivoting",
    "solve": "Solve A @ x = b",
    "det": "Determinant",
    "inv": "Matrix inverse",
    "lstsq": "Least-squares: argmin ||Ax - b||",
    "gauss_jordan": "Gauss-Jordan solver",
    "norm": None,
    "norm_frobenius": None,
}

# One valid call per function, with the arguments it takes.
CALLS = {
    "lu": (A2,),
    "solve": (A2, B2),
    "det": (A2,),
    "inv": (A2,),
    "lstsq": (A2, B2),
    "gauss_jordan": (A2, B2),
    "norm": (B2,),
    "norm_frobenius": (A2,),
}


def test_linalg_registration_order():
    assert la.__doc__ == "Linear algebra routines"
    public = [name for name in vars(la) if not name.startswith("__")]
    assert public == ["LUResult", *DOCSTRINGS]


@pytest.mark.parametrize("name", DOCSTRINGS)
def test_linalg_docstrings(name):
    # The binding library puts the signature first; the docstring, if any, follows.
    signature, _, doc = getattr(la, name).__doc__.partition("\n\n")
    assert signature.startswith(f"{name}(arg0: ")
    assert (doc.strip() or None) == DOCSTRINGS[name]


@pytest.mark.parametrize("name", CALLS)
def test_linalg_arguments_are_positional_only(name):
    function, args = getattr(la, name), CALLS[name]
    function(*args)
    with pytest.raises(TypeError):
        function(**{f"arg{i}": arg for i, arg in enumerate(args)})


@pytest.mark.parametrize("name", CALLS)
def test_linalg_rejects_none_and_wrong_types(name):
    # None must never reach the library as a null object.
    function, args = getattr(la, name), CALLS[name]
    with pytest.raises(TypeError):
        function(*[None] * len(args))
    with pytest.raises(TypeError):
        function(*[[[1.0]]] * len(args))
