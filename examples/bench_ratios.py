"""The benchmark summary in benchmarks/RESULTS.md as bar charts.

Writes bench_ratios.png: every time ratio against NumPy/SciPy (ours / theirs,
lower is better), every speed-up (theirs / ours, higher is better) and every
share of the core's peak rate (higher is better), each bar beside its target
where it has one. The figures are read from the summary table that
`make bench` prints and RESULTS.md records; nothing is measured here.
"""

import re
import textwrap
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
# The numeric tail of a summary row: ratio (negative where a difference of
# two timings, such as an overhead, fell within their noise), target
# (comparison and bound, or "-" for a figure shown for reference), whether it
# was met, and what the ratio means.
ROW_TAIL = re.compile(
    r"\s+(?P<ratio>-?[0-9.]+)\s+(?:(?P<op><=|>=)\s*(?P<bound>[0-9.]+)|-)"
    r"\s+(?P<met>yes|NO|-)\s+(?P<meaning>.+)$"
)


class SummaryRow(TypedDict):
    item: str
    case: str
    ratio: float
    op: str | None
    bound: float | None
    met: bool | None
    meaning: str


def read_summary(path: str | PathLike[str]) -> tuple[str, list[SummaryRow]]:
    """The date and machine of the summary, and its rows as dicts.

    Item and case are split at the column where the header's "case" starts,
    since an item name may itself hold two spaces. Rows without a target have
    op, bound and met None.
    """
    lines = Path(path).read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("== summary"))
    header = lines[start + 1]
    case_column = header.index("case")
    rows: list[SummaryRow] = []
    for line in lines[start + 3 :]:
        if line.startswith("```"):
            break  # the table ends at the closing fence
        match = ROW_TAIL.search(line)
        if not match:
            raise ValueError(f"not a summary row: {line!r}")
        head = line[: match.start()]
        rows.append(
            dict(
                item=head[:case_column].strip(),
                case=head[case_column:].strip(),
                ratio=float(match["ratio"]),
                op=match["op"],
                bound=float(match["bound"]) if match["bound"] else None,
                met={"yes": True, "NO": False, "-": None}[match["met"]],
                meaning=match["meaning"].strip(),
            )
        )
    # "== summary (2026-12-17, AMD EPYC, 2 CPUs)": the date and machine.
    return lines[start].partition("(")[2].rstrip(")"), rows


BAR_COLOURS = {True: "C0", False: "C3", None: "0.6"}


def bars(ax: Axes, rows: list[SummaryRow], title: str, xlabel: str, log: bool = True) -> None:
    labels = [f"{r['item']}  ({r['case']})" for r in rows]
    y = np.arange(len(rows))[::-1]
    ax.barh(y, [r["ratio"] for r in rows], color=[BAR_COLOURS[r["met"]] for r in rows], height=0.7)
    targets = [(r["bound"], yi) for yi, r in zip(y, rows, strict=True) if r["bound"] is not None]
    if targets:
        ax.plot(*zip(*targets, strict=True), "k|", ms=11, mew=2)
    reach = [max(r["ratio"], r["bound"] or 0.0) for r in rows]
    # Each value is written past both its bar and its target mark.
    for yi, r, end in zip(y, rows, reach, strict=True):
        ax.text(
            end * 1.05 if log else end + 0.02, yi, f"{r['ratio']:g}", va="center", fontsize="small"
        )
    ax.set_yticks(y, labels, fontsize="small")
    ax.set_ylim(-0.6, len(rows) - 0.4)
    ax.set(xlabel=xlabel, title=title)
    if not log:
        ax.set_xlim(0.0, max(max(reach), 1.0) + 0.12)
        return
    ax.axvline(1.0, color="0.4", lw=0.8, ls="--")
    ax.set(xscale="log")
    ax.set_xlim(right=max(reach) * 1.35)
    # Plain numbers at 1, 2 and 5 times each power of ten instead of 2 x 10^0.
    ax.xaxis.set_major_locator(LogLocator(subs=(1.0, 2.0, 5.0)))
    ax.xaxis.set_major_formatter(lambda value, _: f"{value:g}")
    ax.xaxis.set_minor_formatter(NullFormatter())


def is_share(row: SummaryRow) -> bool:
    """A rate as a share of the core's peak (ours, or the reference's)."""
    return row["meaning"].endswith("peak") and "/" in row["meaning"]


def plot(heading: str, rows: list[SummaryRow]) -> Figure:
    time_rows = [r for r in rows if r["meaning"].startswith("ours /")]
    speedups = [r for r in rows if "speed-up" in r["meaning"]]
    shares = [r for r in rows if is_share(r)]
    others = [r for r in rows if r not in time_rows and r not in speedups and r not in shares]
    fig, (times, speeds, peaks) = plt.subplots(
        3,
        1,
        figsize=(11, 4 + 0.27 * len(rows)),
        height_ratios=[len(time_rows) + 2, len(speedups) + 2, len(shares) + 2],
        layout="constrained",
    )
    bars(
        times,
        time_rows,
        "Time ratios: ours / NumPy, SciPy or a bare loop (lower is better)",
        "time ratio (log scale; dashed line: equal time)",
    )
    bars(
        speeds,
        speedups,
        "Speed-ups per callback evaluation: theirs / ours (higher is better)",
        "speed-up (log scale)",
    )
    bars(
        peaks,
        shares,
        "Rates as shares of this core's peak (higher is better)",
        "share of the peak (ours: of the unfused multiply-add peak;"
        " NumPy, SciPy: of the fused one)",
        log=False,
    )
    legend = [
        Patch(color="C0", label="target met"),
        Patch(color="C3", label="target missed"),
        Patch(color="0.6", label="no target (for reference)"),
        Line2D([], [], color="k", marker="|", ls="none", ms=11, mew=2, label="target"),
    ]
    # Beside the top panel's title, where it can hide no bar.
    times.legend(
        handles=legend,
        loc="lower right",
        bbox_to_anchor=(1.0, 1.04),
        ncols=len(legend),
        fontsize="small",
        frameon=False,
    )
    note = "; ".join(f"{r['item']} ({r['case']}): {r['ratio']:g} {r['meaning']}" for r in others)
    fig.suptitle(f"Benchmark summary from benchmarks/RESULTS.md ({heading})", x=0.02, ha="left")
    if note:
        # A figure-level label, so that the layout leaves room for it.
        wrapped = textwrap.fill("Not a ratio, not drawn: " + note, 190)
        fig.supxlabel(wrapped, x=0.01, ha="left", fontsize="x-small")
    return fig


def main() -> None:
    args = output_dir(__doc__.splitlines()[0])
    save(plot(*read_summary(RESULTS)), args.output_dir, "bench_ratios.png")


if __name__ == "__main__":
    main()
