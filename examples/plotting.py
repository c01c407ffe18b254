"""What every figure script shares: the non-interactive backend, the output
folder taken from the command line, and one way of saving.

Each script runs alone (`python examples/pendulum.py [OUTPUT_DIR]`) or through
`make figures`; both write PNG files into OUTPUT_DIR, by default build/figures
of the checkout.
"""

import argparse
import io
from os import PathLike
from pathlib import Path

import matplotlib

# Agg renders to files only, so the scripts also run without a display.
matplotlib.use("Agg")

import matplotlib.pyplot as plt  # after matplotlib.use: the backend must be chosen first
from matplotlib.figure import Figure
from PIL import Image  # Pillow comes with matplotlib

# plt too: a script that imports matplotlib late takes pyplot from here, after
# the backend is chosen.
__all__ = ["DEFAULT_OUTPUT", "DPI", "PALETTE_COLOURS", "REPO", "output_dir", "plt", "save"]

REPO = Path(__file__).resolve().parent.parent
DEFAULT_OUTPUT = REPO / "build" / "figures"
# 100 dots per inch and a palette of 256 colours keep a full-width figure
# under 100 kB, small enough to commit the one the README shows.
DPI = 100
PALETTE_COLOURS = 256


def output_dir(
    description: str | None, parser: argparse.ArgumentParser | None = None
) -> argparse.Namespace:
    """The output folder named on the command line (created if missing).

    A script with options of its own passes its parser; the folder is then
    one more positional argument, and the parsed namespace comes back too.
    """
    parser = parser or argparse.ArgumentParser(description=description)
    parser.add_argument(
        "output_dir",
        nargs="?",
        type=Path,
        default=DEFAULT_OUTPUT,
        help=f"folder for the PNG files (default: {DEFAULT_OUTPUT.relative_to(REPO)})",
    )
    args = parser.parse_args()
    args.output_dir.mkdir(parents=True, exist_ok=True)
    return args


def save(fig: Figure, folder: str | PathLike[str], name: str) -> Path:
    path = Path(folder) / name
    rendered = io.BytesIO()
    fig.savefig(rendered, format="png", dpi=DPI)
    plt.close(fig)
    # Line art and colour maps need no more than a palette: about a third of the
    # size of the full-colour image, with no visible change.
    Image.open(rendered).convert("RGB").quantize(PALETTE_COLOURS).save(path, optimize=True)
    print("wrote", path)
    return path
