"""The benchmark summary in benchmarks/RESULTS.md as bar charts.

Writes bench_ratios.png: every time ratio against NumPy/SciPy (ours / theirs,
lower is better), every speed-up (theirs / ours, higher is better), the time
the package adds per evaluation beside what SciPy adds, and every share of
the core's peak rate (higher is better), each bar beside its target where it
has one. A target missed by less than the run-to-run noise is drawn apart
from a real miss, and an overhead too small to measure (a negative
difference of two timings) as "within noise". The figures are read from the summary table that
`make bench` prints and RESULTS.md records; nothing is measured here.
"""

import re
import textwrap
from os import PathLike
from pathlib import Path
from typing import TypedDict

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.artist import Artist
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


# Repeated runs of `make bench` on the shared machines recorded in RESULTS.md
# differ by about 10 % (more in a busy spell), so a target missed by less
# than that is within the noise of one run, not a failure the run can show.
NOISE = 0.10
MET, NEAR, MISSED, NO_TARGET = "met", "near", "missed", "none"
BAR_COLOURS = {MET: "C0", NEAR: "#9ecae1", MISSED: "C3", NO_TARGET: "0.65"}
LEGEND_LABELS = {
    MET: "target met",
    NEAR: f"missed by less than the run-to-run noise ({NOISE:.0%})",
    MISSED: "target missed",
    NO_TARGET: "no target (for reference)",
}
# Sized to be read at the width of a documentation page's text column
# (about 740 pixels at the figures' 100 dots per inch), without zooming.
WIDTH_INCHES = 7.4
FONT_POINTS = 8
ROW_INCHES = 0.2  # per line of a row's label
PANEL_INCHES = 0.75  # a panel's title, axis labels and margins
LABEL_CHARACTERS = 54  # longer labels wrap onto a second line
WITHIN_NOISE = "within noise"


def verdict(row: SummaryRow) -> str:
    """How the row stands against its target, with misses within NOISE apart."""
    if row["met"] is None:
        return NO_TARGET
    if row["met"]:
        return MET
    assert row["bound"] is not None  # a row with a verdict has a target
    if row["op"] == "<=":
        return NEAR if row["ratio"] <= row["bound"] * (1.0 + NOISE) else MISSED
    return NEAR if row["ratio"] >= row["bound"] * (1.0 - NOISE) else MISSED


def label(row: SummaryRow) -> str:
    return " ".join(f"{row['item']} ({row['case']})".split())


def wrapped_label(row: SummaryRow) -> str:
    return textwrap.fill(label(row), LABEL_CHARACTERS)


def row_inches(rows: list[SummaryRow]) -> float:
    """The height of each row of a panel: room for its longest label."""
    return ROW_INCHES * max(wrapped_label(r).count("\n") + 1 for r in rows)


def bars(ax: Axes, rows: list[SummaryRow], title: str, xlabel: str, log: bool = True) -> None:
    """One horizontal bar per row, its target marked. A negative figure (a
    difference of two timings that fell within their noise) gets no bar,
    only the words "within noise"."""
    y = np.arange(len(rows))[::-1]
    drawn = [max(r["ratio"], 0.0) for r in rows]
    ax.barh(y, drawn, color=[BAR_COLOURS[verdict(r)] for r in rows], height=0.7)
    targets = [(r["bound"], yi) for yi, r in zip(y, rows, strict=True) if r["bound"] is not None]
    if targets:
        ax.plot(*zip(*targets, strict=True), "k|", ms=9, mew=1.5)
    reach = [max(r["ratio"], r["bound"] or 0.0) for r in rows]
    # Each value is written past both its bar and its target mark.
    for yi, r, end in zip(y, rows, reach, strict=True):
        text = WITHIN_NOISE if r["ratio"] < 0.0 else f"{r['ratio']:g}"
        ax.text(end * 1.06 if log else end + 0.01, yi, text, va="center", fontsize=FONT_POINTS)
    ax.set_yticks(y, [wrapped_label(r) for r in rows], fontsize=FONT_POINTS)
    ax.tick_params(axis="x", labelsize=FONT_POINTS)
    ax.set_ylim(-0.6, len(rows) - 0.4)
    ax.set_title(title, fontsize=FONT_POINTS + 1.5, loc="left")
    ax.set_xlabel(xlabel, fontsize=FONT_POINTS + 0.5)
    if not log:
        ax.set_xlim(0.0, max(max(reach), 0.1) * 1.3)
        return
    ax.axvline(1.0, color="0.4", lw=0.8, ls="--")
    ax.set(xscale="log")
    ax.set_xlim(right=max(reach) * 1.6)
    # Plain numbers at 1, 2 and 5 times each power of ten instead of 2 x 10^0.
    ax.xaxis.set_major_locator(LogLocator(subs=(1.0, 2.0, 5.0)))
    ax.xaxis.set_major_formatter(lambda value, _: f"{value:g}")
    ax.xaxis.set_minor_formatter(NullFormatter())


def is_share(row: SummaryRow) -> bool:
    """A rate as a share of the core's peak (ours, or the reference's)."""
    return row["meaning"].endswith("peak") and "/" in row["meaning"]


def is_overhead(row: SummaryRow) -> bool:
    """The time the package adds per evaluation, over what SciPy adds."""
    return row["meaning"].endswith("overhead")


def is_time_ratio(row: SummaryRow) -> bool:
    """A ratio of two times, lower is better ("ours / NumPy time")."""
    meaning = row["meaning"]
    return " / " in meaning and " time" in meaning and "speed-up" not in meaning


# The panels top to bottom: which rows, title, axis label, log scale.
PANELS = [
    (
        is_time_ratio,
        "Time, ours / theirs (lower is better)",
        "ours / NumPy, SciPy or a bare loop (log scale)\ndashed line: equal time",
        True,
    ),
    (
        lambda r: "speed-up" in r["meaning"],
        "Speed-up per callback evaluation (higher is better)",
        "SciPy / ours (log scale)",
        True,
    ),
    (
        is_overhead,
        "Time the package adds per evaluation (lower is better)",
        "tavlex's added time / SciPy's added time",
        False,
    ),
    (
        is_share,
        "Shares of the core's peak rate (higher is better)",
        "share of the peak (ours: of the unfused multiply-add peak;\n"
        "NumPy, SciPy: of the fused one)",
        False,
    ),
]


def plot(heading: str, rows: list[SummaryRow]) -> Figure:
    panels = [
        (title, xlabel, log, [r for r in rows if pick(r)]) for pick, title, xlabel, log in PANELS
    ]
    panels = [panel for panel in panels if panel[3]]
    shown = [r for *_, panel_rows in panels for r in panel_rows]
    others = [r for r in rows if r not in shown]
    heights = [len(panel_rows) * row_inches(panel_rows) + PANEL_INCHES for *_, panel_rows in panels]
    fig, axes = plt.subplots(
        len(panels),
        1,
        figsize=(WIDTH_INCHES, sum(heights) + 1.2),
        height_ratios=heights,
        layout="constrained",
        squeeze=False,
    )
    for ax, (title, xlabel, log, panel_rows) in zip(axes[:, 0], panels, strict=True):
        bars(ax, panel_rows, title, xlabel, log)
    legend: list[Artist] = [
        Patch(color=BAR_COLOURS[key], label=text) for key, text in LEGEND_LABELS.items()
    ]
    legend.append(Line2D([], [], color="k", marker="|", ls="none", ms=9, mew=1.5, label="target"))
    # The heading is the legend's title, so that the two share the space above
    # the panels without overlapping.
    fig.legend(
        handles=legend,
        title=f"Benchmark summary from benchmarks/RESULTS.md ({heading})",
        title_fontproperties={"size": FONT_POINTS + 2.5},
        alignment="left",
        loc="outside upper left",
        ncols=2,
        fontsize=FONT_POINTS,
        frameon=False,
    )
    note = "; ".join(f"{label(r)}: {r['ratio']:g} {r['meaning']}" for r in others)
    if note:
        # A figure-level label, so that the layout leaves room for it.
        wrapped = textwrap.fill("Not a ratio, not drawn: " + note, 118)
        fig.supxlabel(wrapped, x=0.01, ha="left", fontsize=FONT_POINTS)
    return fig


def main() -> None:
    args = output_dir(__doc__.splitlines()[0])
    save(plot(*read_summary(RESULTS)), args.output_dir, "bench_ratios.png")


if __name__ == "__main__":
    main()
