"""The benchmark summary in benchmarks/RESULTS.md as bar charts.

Writes bench_ratios.png: every time ratio against NumPy/SciPy (ours / theirs,
lower is better) and every speed-up (theirs / ours, higher is better), each
bar beside its target. The figures are read from the summary table that
`make bench` prints and RESULTS.md records; nothing is measured here.
"""

import re
from os import PathLike
from pathlib import Path
from typing import TypedDict

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.axes import Axes
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from matplotlib.patches import Patch
from matplotlib.ticker import LogLocator, NullFormatter

from plotting import REPO, output_dir, save

RESULTS = REPO / "benchmarks" / "RESULTS.md"
# The numeric tail of a summary row: ratio, target (comparison and bound),
# whether it was met, and what the ratio means.
ROW_TAIL = re.compile(
    r"\s+(?P<ratio>[0-9.]+)\s+(?P<op><=|>=)\s*(?P<bound>[0-9.]+)\s+(?P<met>yes|NO)\s+(?P<meaning>.+)$"
)


class SummaryRow(TypedDict):
    item: str
    case: str
    ratio: float
    op: str
    bound: float
    met: bool
    meaning: str


def read_summary(path: str | PathLike[str]) -> tuple[str, list[SummaryRow]]:
    """The date and machine of the summary, and its rows as dicts.

    Item and case are split at the column where the header's "case" starts,
    since an item name may itself hold two spaces.
    """
    lines = Path(path).read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("== summary"))
    header = lines[start + 1]
    case_column = header.index("case")
    rows: list[SummaryRow] = []
    for line in lines[start + 3 :]:
        match = ROW_TAIL.search(line)
        if not match:
            break  # the table ends at the closing fence
        head = line[: match.start()]
        rows.append(
            dict(
                item=head[:case_column].strip(),
                case=head[case_column:].strip(),
                ratio=float(match["ratio"]),
                op=match["op"],
                bound=float(match["bound"]),
                met=match["met"] == "yes",
                meaning=match["meaning"].strip(),
            )
        )
    # "== summary (2026-12-17, AMD EPYC, 2 CPUs)": the date and machine.
    return lines[start].partition("(")[2].rstrip(")"), rows


def bars(ax: Axes, rows: list[SummaryRow], title: str, xlabel: str) -> None:
    labels = [f"{r['item']}  ({r['case']})" for r in rows]
    y = np.arange(len(rows))[::-1]
    colors = ["C0" if r["met"] else "C3" for r in rows]
    ax.barh(y, [r["ratio"] for r in rows], color=colors, height=0.7)
    ax.plot([r["bound"] for r in rows], y, "k|", ms=11, mew=2)
    # Each value is written past both its bar and its target mark.
    for yi, r in zip(y, rows, strict=True):
        ax.text(
            max(r["ratio"], r["bound"]) * 1.05, yi, f"{r['ratio']:g}", va="center", fontsize="small"
        )
    ax.axvline(1.0, color="0.4", lw=0.8, ls="--")
    ax.set_yticks(y, labels, fontsize="small")
    ax.set_ylim(-0.6, len(rows) - 0.4)
    ax.set(xscale="log", xlabel=xlabel, title=title)
    ax.set_xlim(right=max(max(r["ratio"], r["bound"]) for r in rows) * 1.35)
    # Plain numbers at 1, 2 and 5 times each power of ten instead of 2 x 10^0.
    ax.xaxis.set_major_locator(LogLocator(subs=(1.0, 2.0, 5.0)))
    ax.xaxis.set_major_formatter(lambda value, _: f"{value:g}")
    ax.xaxis.set_minor_formatter(NullFormatter())


def plot(heading: str, rows: list[SummaryRow]) -> Figure:
    time_rows = [r for r in rows if r["meaning"].startswith("ours /")]
    speedups = [r for r in rows if "speed-up" in r["meaning"]]
    others = [r for r in rows if r not in time_rows and r not in speedups]
    fig, (times, speeds) = plt.subplots(
        2,
        1,
        figsize=(11, 3 + 0.27 * len(rows)),
        height_ratios=[len(time_rows) + 2, len(speedups) + 2],
        layout="constrained",
    )
    bars(
        times,
        time_rows,
        "Time ratios: ours / NumPy, SciPy or a bare Python loop (lower is better)",
        "time ratio (log scale; dashed line: equal time)",
    )
    bars(
        speeds,
        speedups,
        "Speed-ups per callback evaluation: theirs / ours (higher is better)",
        "speed-up (log scale)",
    )
    legend = [
        Patch(color="C0", label="target met"),
        Patch(color="C3", label="target missed"),
        Line2D([], [], color="k", marker="|", ls="none", ms=11, mew=2, label="target"),
    ]
    times.legend(handles=legend, loc="lower right", fontsize="small")
    note = "; ".join(f"{r['item']} ({r['case']}): {r['ratio']:g} {r['meaning']}" for r in others)
    fig.suptitle(f"Benchmark summary from benchmarks/RESULTS.md ({heading})", x=0.02, ha="left")
    if note:
        fig.text(0.01, 0.0, "Not a ratio, not drawn: " + note, fontsize="x-small", va="bottom")
    return fig


def main() -> None:
    args = output_dir(__doc__.splitlines()[0])
    save(plot(*read_summary(RESULTS)), args.output_dir, "bench_ratios.png")


if __name__ == "__main__":
    main()
