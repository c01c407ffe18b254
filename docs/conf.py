"""Sphinx configuration of the Tavlex documentation.

Built by `make docs` into build/docs/html with warnings as errors. The API
reference is generated from the type stubs in stubs/_Tavlex/*.pyi, the same
files that give IDEs their help, so the reference and the editor never
disagree. The stubs are read as source text (sphinx-autoapi); the compiled
module is not imported, so the reference builds without a compiler.
"""

import os
import shutil
from pathlib import Path

import autoapi._parser
from sphinx.ext import napoleon

ROOT = Path(__file__).resolve().parent.parent

# The gallery's figures are drawn by the example scripts (`make plots`, which
# `make docs` runs first) into the build folder, outside this source tree.
# They are copied into docs/_figures (not tracked) so that the pages name
# them by one fixed path, whichever build folder made them.
FIGURES = Path(os.environ.get("TAVLEX_FIGURES", ROOT / "build" / "figures"))
GALLERY_FIGURES = [
    "pendulum.png",
    "lorenz.png",
    "optimisers.png",
    "lstsq_fit.png",
    "bench_ratios.png",
]
_missing = [name for name in GALLERY_FIGURES if not (FIGURES / name).is_file()]
if _missing:
    raise FileNotFoundError(
        f"{', '.join(_missing)} missing in {FIGURES}: run `make plots` (or `make docs`) first"
    )
(Path(__file__).parent / "_figures").mkdir(exist_ok=True)
for _name in GALLERY_FIGURES:
    shutil.copyfile(FIGURES / _name, Path(__file__).parent / "_figures" / _name)

project = "Tavlex"
author = "The Tavlex developers"
copyright = "2026, the Tavlex developers"
release = "0.1.0"

extensions = [
    "autoapi.extension",
    "sphinx.ext.napoleon",  # the stubs' numpydoc sections
    "myst_parser",  # only to include benchmarks/RESULTS.md as it is
]

# Only the .rst pages are documents; Markdown comes in through `include`.
source_suffix = {".rst": "restructuredtext"}
exclude_patterns = ["_build"]
# benchmarks/RESULTS.md is included below the page's own title, so its first
# heading is a second-level one by design.
suppress_warnings = ["myst.header"]

# API reference from the stubs.
autoapi_type = "python"
autoapi_dirs = [str(ROOT / "stubs" / "_Tavlex"), str(ROOT / "python" / "tavlex")]
autoapi_file_patterns = ["*.pyi", "*.py"]
autoapi_root = "api"
autoapi_add_toctree_entry = False  # placed by index.rst
autoapi_keep_files = False
autoapi_member_order = "bysource"  # the stubs follow the module's registration order
autoapi_python_class_content = "class"  # the constructors are listed as __init__
autoapi_options = [
    "members",
    "undoc-members",
    "show-module-summary",
    "special-members",
    "imported-members",
]
autoapi_own_page_level = "module"

# The module itself is named _Tavlex, so a plain "skip private names" rule
# would drop everything. Keep the package and the operator methods users call
# (__add__, __getitem__ and the rest); skip everything else with a leading
# underscore.
_SHOWN_DUNDERS = {
    "__init__",
    "__getitem__",
    "__setitem__",
    "__len__",
    "__add__",
    "__sub__",
    "__mul__",
    "__rmul__",
    "__truediv__",
    "__neg__",
    "__matmul__",
}


# Stubs give each overload its own docstring (IDEs show the one that
# matches), while sphinx-autoapi keeps only the last docstring of a name.
# Keep them all: each is converted from numpydoc on its own (joined raw, their
# sections would merge) and headed by its parameter list.
_parse_child = autoapi._parser._parse_child
_NUMPYDOC = napoleon.Config(napoleon_google_docstring=False, napoleon_use_rtype=False)


def _overload_heading(args):
    names = [arg.name for arg in args if arg.name and arg.name != "self"]
    return f".. rubric:: ({', '.join(names)})"


def _parse_child_keeping_overload_docs(child_data, overloads):
    name = child_data.get("name")
    grouped = overloads.get(name)
    if grouped is not None and child_data.get("is_overload"):
        forms = grouped.setdefault("_forms", [(grouped["args"], grouped["doc"])])
        forms.append((child_data["args"], child_data["doc"]))
    keep = _parse_child(child_data, overloads)
    if grouped is not None and "_forms" in grouped:
        parts = []
        for args, doc in grouped["_forms"]:
            text = str(napoleon.NumpyDocstring(doc, _NUMPYDOC, what="method", name=name))
            parts += [_overload_heading(args), "", text.rstrip(), ""]
        grouped["doc"] = "\n".join(parts)
    return keep


autoapi._parser._parse_child = _parse_child_keeping_overload_docs


def _skip_member(app, what, name, obj, skip, options):
    short = name.rsplit(".", 1)[-1]
    if name in ("_Tavlex", "tavlex"):
        return False
    if short.startswith("__") and short.endswith("__"):
        return short not in _SHOWN_DUNDERS
    if short.startswith("_"):
        return True
    return skip


def _keep_property_summary(app, what, name, obj, options, lines):
    # napoleon reads the first line of a property's or attribute's docstring
    # as "type: description" when it holds a colon, so "The row permutation:
    # row i of PA is ..." would render as a type. The annotation already gives
    # the type: start such docstrings with an empty line, which napoleon
    # takes as "no inline type" and leaves the text whole.
    if what in ("property", "attribute", "data") and lines and ":" in lines[0]:
        lines.insert(0, "")


def setup(app):
    app.connect("autoapi-skip-member", _skip_member)
    # Before napoleon (priority 500), which rewrites the docstring.
    app.connect("autodoc-process-docstring", _keep_property_summary, priority=400)


# `name` in the stubs' docstrings is a cross-reference, as in NumPy's own
# documentation; names that resolve to nothing render as code.
default_role = "py:obj"

napoleon_numpy_docstring = True
napoleon_google_docstring = False
napoleon_use_rtype = False

# Pages.
html_theme = "furo"
html_title = "Tavlex"
# Unlabelled code (the fenced benchmark table) is plain text; examples are
# doctest blocks, highlighted as Python sessions whatever this says.
highlight_language = "text"
pygments_style = "friendly"
pygments_dark_style = "monokai"
html_theme_options = {"navigation_with_keys": True}
