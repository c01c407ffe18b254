"""The README and the installation page say what the checkout holds: their
Python examples run, the extras they list are the ones pyproject.toml
declares, and the README's layout names every top-level folder (and the
bindings' folders) that exists, and none that does not."""

import contextlib
import io
import re
import tomllib
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
INSTALLATION = ROOT / "docs" / "installation.rst"

PYTHON_BLOCKS = re.findall(r"```python\n(.*?)```", README.read_text(), re.S)
# `pip install ".[test]"  # + pytest, hypothesis, ...`: the extra and what it adds.
EXTRA_LINE = re.compile(r'pip install "\.\[(?P<extra>\w+)\]"\s+#\s*\+\s*(?P<names>.+)$')
# A requirement's name, without its version bounds (extras such as
# dask[distributed] kept, as the documents write them).
REQUIREMENT_NAME = re.compile(r"^[A-Za-z0-9_.\-]+(\[[a-z,]+\])?")


def declared_extras():
    with (ROOT / "pyproject.toml").open("rb") as config:
        extras = tomllib.load(config)["project"]["optional-dependencies"]
    return {
        extra: {REQUIREMENT_NAME.match(req)[0].lower() for req in requirements}
        for extra, requirements in extras.items()
    }


def listed_extras(path):
    listed = {}
    for line in path.read_text().splitlines():
        match = EXTRA_LINE.search(line.strip())
        if match:
            names = {name.strip().lower() for name in match["names"].split(",")}
            listed[match["extra"]] = names
    return listed


def test_python_examples_run():
    assert PYTHON_BLOCKS, "the README shows no Python example"
    for block in PYTHON_BLOCKS:
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            exec(compile(block, str(README), "exec"), {})
        assert printed.getvalue(), block


@pytest.mark.parametrize("path", [README, INSTALLATION], ids=["README", "installation"])
def test_extras_are_listed_as_pyproject_declares_them(path):
    assert listed_extras(path) == declared_extras()


def layout_folders():
    """The folders the README's layout section names: those of its top-level
    list items, and those of the items nested under python/."""
    text = README.read_text()
    section = text.split("\n## Layout\n", 1)[1].split("\n## ", 1)[0]
    top = re.findall(r"^- `([\w/]+)/`", section, re.M)
    nested = re.findall(r"^ +- `([\w/]+)/`", section, re.M)
    return top, nested


def folders(path, hidden):
    """The folders in ``path`` whose names start with none of ``hidden``."""
    return {
        entry.name
        for entry in path.iterdir()
        if entry.is_dir() and not entry.name.startswith(hidden)
    }


def test_layout_names_each_top_level_folder_that_exists():
    top, _ = layout_folders()
    assert all((ROOT / folder).is_dir() for folder in top), top
    # What .gitignore keeps out of the tree at its top: build folders, dist,
    # hidden folders.
    on_disk = folders(ROOT, (".", "build", "dist"))
    assert {folder.split("/")[0] for folder in top} == on_disk


def test_layout_names_each_folder_of_python():
    _, nested = layout_folders()
    assert set(nested) == folders(ROOT / "python", (".", "_"))
