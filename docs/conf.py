"""Sphinx configuration of the Tavlex documentation.

Built by `make docs` into build/docs/html with warnings as errors. The API
reference is generated from the type stubs in stubs/_Tavlex/*.pyi, the same
files that give IDEs their help, so the reference and the editor never
disagree, and from the package's modules in python/tavlex. Both are read as
source text (sphinx-autoapi); nothing compiled is imported, so the reference
builds without a compiler.
"""

import os
import re
import shutil
import sys
import tomllib
from pathlib import Path

import astroid
import autoapi._astroid_utils
import autoapi._objects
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
# The distribution's version, which tavlex.__version__ and the C++ library's
# version header also come from; shown beside the title on every page.
with (ROOT / "pyproject.toml").open("rb") as _config:
    release = tomllib.load(_config)["project"]["version"]
version = release

extensions = [
    "autoapi.extension",
    "sphinx.ext.napoleon",  # the stubs' numpydoc sections
    "myst_parser",  # only to include CHANGELOG.md as it is
]

# Only the .rst pages are documents; Markdown comes in through `include`.
source_suffix = {".rst": "restructuredtext"}
exclude_patterns = ["_build"]
# CHANGELOG.md is included below the page's own title, so its first heading
# is a second-level one by design.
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
        # Inherited ones stay hidden: the result records are dicts, and
        # dict's own methods are Python's to document, not ours.
        return skip or short not in _SHOWN_DUNDERS
    if short.startswith("_"):
        return True
    return skip


# A class's or function's line in a module's summary table is its docstring's
# first sentence, which often wraps onto a second line; sphinx-autoapi would
# take the first line alone and cut the sentence. The first paragraph is
# joined and cut after its first full stop that ends a sentence.
_SENTENCE_END = re.compile(r"(?<=[.!?])\s+(?=[A-Z`*(])")


def _first_sentence(self):
    paragraph = []
    for line in self.docstring.splitlines():
        if line.strip():
            paragraph.append(line.strip())
        elif paragraph:
            break
    return _SENTENCE_END.split(" ".join(paragraph), maxsplit=1)[0]


autoapi._objects.PythonObject.summary = property(_first_sentence)


# The package's signatures name what its underscored modules define, which a
# reader can neither import nor look up: an alias (FloatArray) is shown as
# its value, its names resolved where it is defined
# (numpy.typing.NDArray[numpy.float64]), and a class (OptimizeResult) by its
# plain name, under which the public module that imports it documents it.
_resolve_annotation = autoapi._astroid_utils._resolve_annotation
# astroid looks the private module up by its file (nothing is imported).
sys.path.insert(0, str(ROOT / "python"))


def _private_definition(annotation):
    """The node a name imported from an underscored module stands for."""
    if not isinstance(annotation, astroid.nodes.Name):
        return None
    imports = [
        node
        for node in annotation.scope().lookup(annotation.name)[1]
        if isinstance(node, astroid.nodes.ImportFrom)
    ]
    # A module of a package, not the package: _Tavlex's own names stay.
    inner = imports[0].modname.split(".")[1:] if imports else []
    if not any(part.startswith("_") for part in inner):
        return None
    source = imports[0].do_import_module(imports[0].modname)
    definitions = source.locals.get(annotation.name, [])
    return definitions[0] if definitions else None


def _resolve_annotation_without_private_names(annotation):
    definition = _private_definition(annotation)
    if isinstance(definition, astroid.nodes.ClassDef):
        return annotation.name
    aliases = (astroid.nodes.Assign, astroid.nodes.AnnAssign, astroid.nodes.TypeAlias)
    if definition is not None and isinstance(definition.parent, aliases):
        return _resolve_annotation(definition.parent.value)
    return _resolve_annotation(annotation)


autoapi._astroid_utils._resolve_annotation = _resolve_annotation_without_private_names


# napoleon reads the first line of an attribute's or property's docstring as
# "type: description" when it holds a colon, so "0: no Jacobian is used"
# would render with the type "0" and "+1 or -1: the parity ..." with the type
# "+1 or -1". The annotation already gives the type. napoleon does that only
# for a named attribute, so it is called here without the name for those;
# its sections (Notes, Examples) are still converted.
_ATTRIBUTE_KINDS = ("attribute", "data", "property")


def _numpydoc_without_inline_types(app, what, name, obj, options, lines):
    unnamed = what in _ATTRIBUTE_KINDS
    napoleon._process_docstring(app, what, "" if unnamed else name, obj, options, lines)


def setup(app):
    app.connect("autoapi-skip-member", _skip_member)
    (numpydoc,) = [
        listener
        for listener in app.events.listeners["autodoc-process-docstring"]
        if listener.handler is napoleon._process_docstring
    ]
    app.disconnect(numpydoc.id)
    app.connect(
        "autodoc-process-docstring", _numpydoc_without_inline_types, priority=numpydoc.priority
    )


# `name` in the stubs' docstrings is a cross-reference, as in NumPy's own
# documentation; names that resolve to nothing render as code.
default_role = "py:obj"

napoleon_numpy_docstring = True
napoleon_google_docstring = False
napoleon_use_rtype = False

# Pages.
html_theme = "furo"
html_title = f"Tavlex {release}"
# Unlabelled code (the fenced benchmark table) is plain text; examples are
# doctest blocks, highlighted as Python sessions whatever this says.
highlight_language = "text"
pygments_style = "friendly"
pygments_dark_style = "monokai"
html_theme_options = {"navigation_with_keys": True}
