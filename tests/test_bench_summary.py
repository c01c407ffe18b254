"""The benchmark summary table and the figure that reads it back.

`make bench` prints its summary with benchmarks/summary.py and RESULTS.md
records it; examples/bench_ratios.py draws it. The reader must take back
every row the writer can print, reference rows (no target) included, and
stop at the fence that closes the table. The figure tells a miss within the
run-to-run noise from a real one, and draws no negative bar.
"""

import sys
from pathlib import Path

import pytest
from matplotlib.colors import to_hex

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "benchmarks"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "examples"))
import bench_ratios
import summary

ROWS = [
    (
        "rk45 Lorenz, per evaluation",
        "vs scipy solve_ivp RK45",
        26.5,
        ">= 10",
        "SciPy / ours time (speed-up)",
    ),
    ("unfused mul+add peak", "512-bit, with the product", 28.51, None, "GFLOP/s"),
    ("matmul  a @ b", "512x512", 1.83, "<= 1.25", "ours / NumPy time"),
    ("matmul  a @ b share", "512x512", 0.76, ">= 0.90", "GFLOP/s / unfused peak"),
    ("matmul  a @ b NumPy share", "512x512", 0.49, None, "NumPy GFLOP/s / fused peak"),
    ("peak memory of a product", "4000x4000", 2.27, "<= 8", "MiB beyond the result"),
    # An overhead measured as the difference of two timings can come out just
    # below zero.
    (
        "minimize BFGS Rosenbrock n=10",
        "added per evaluation vs scipy",
        -0.005,
        "<= 0.1",
        "tavlex / SciPy overhead",
    ),
]


@pytest.fixture
def results_file(tmp_path):
    rows = [
        {"item": item, "case": case, "ratio": ratio, "target": target, "meaning": meaning}
        for item, case, ratio, target, meaning in ROWS
    ]
    text = "\n".join(
        [
            "# Benchmark results",
            "",
            "```",
            "== summary (2026-12-17, Some CPU, 2 CPUs)",
            summary.table(rows),
            "```",
            "",
            "Text after the table, 1.5 <= 2 yes a line that looks like a row.",
        ]
    )
    path = tmp_path / "RESULTS.md"
    path.write_text(text)
    return path


def test_every_printed_row_is_read_back(results_file):
    heading, rows = bench_ratios.read_summary(results_file)
    assert heading == "2026-12-17, Some CPU, 2 CPUs"
    assert [(r["item"], r["case"], r["ratio"], r["meaning"]) for r in rows] == [
        (item, case, ratio, meaning) for item, case, ratio, _, meaning in ROWS
    ]
    targets = [(r["op"], r["bound"], r["met"]) for r in rows]
    assert targets == [
        (">=", 10.0, True),
        (None, None, None),
        ("<=", 1.25, False),
        (">=", 0.9, False),
        (None, None, None),
        ("<=", 8.0, True),
        ("<=", 0.1, True),
    ]


def texts(axes):
    return [text.get_text() for text in axes.texts]


def test_each_row_lands_in_one_panel_or_the_note(results_file):
    _, rows = bench_ratios.read_summary(results_file)
    shares = [r["item"] for r in rows if bench_ratios.is_share(r)]
    assert shares == ["matmul  a @ b share", "matmul  a @ b NumPy share"]
    figure = bench_ratios.plot("test", rows)
    times, speeds, overheads, peaks = figure.axes
    assert [len(ax.patches) for ax in (times, speeds, overheads, peaks)] == [1, 1, 1, 2]
    assert texts(times) == ["1.83"] and texts(speeds) == ["26.5"]
    note = " ".join(figure.get_supxlabel().split())  # as one line, unwrapped
    assert "unfused mul+add peak" in note and "peak memory of a product" in note
    assert "minimize BFGS" not in note


def test_an_overhead_within_noise_is_no_bar_below_zero(results_file):
    _, rows = bench_ratios.read_summary(results_file)
    figure = bench_ratios.plot("test", rows)
    overheads = figure.axes[2]
    (bar,) = overheads.patches
    assert bar.get_width() == 0.0
    assert texts(overheads) == ["within noise"]
    assert overheads.get_xlim()[0] == 0.0
    every_text = [t for ax in figure.axes for t in texts(ax)] + [figure.get_supxlabel()]
    assert not any("-0.005" in text for text in every_text)


@pytest.mark.parametrize(
    "ratio, target, verdict",
    [
        (0.95, "<= 1.0", "met"),
        (1.0, "<= 1.0", "met"),
        (1.09, "<= 1.0", "near"),
        (1.2, "<= 1.0", "missed"),
        (21.0, ">= 20", "met"),
        (18.5, ">= 20", "near"),
        (17.0, ">= 20", "missed"),
        (3.0, None, "none"),
    ],
    ids=[
        "below",
        "at",
        "within-noise",
        "beyond-noise",
        "above",
        "speed-up-near",
        "speed-up-miss",
        "reference",
    ],
)
def test_a_miss_within_the_noise_is_drawn_apart_from_a_real_miss(tmp_path, ratio, target, verdict):
    meaning = "SciPy / ours time (speed-up)" if target == ">= 20" else "ours / NumPy time"
    row = {
        "item": "an item",
        "case": "a case",
        "ratio": ratio,
        "target": target,
        "meaning": meaning,
    }
    path = tmp_path / "RESULTS.md"
    path.write_text(f"```\n== summary (x)\n{summary.table([row])}\n```\n")
    _, (read,) = bench_ratios.read_summary(path)
    assert bench_ratios.verdict(read) == verdict
    figure = bench_ratios.plot("test", [read])
    (bar,) = figure.axes[0].patches
    colours = {key: to_hex(colour) for key, colour in bench_ratios.BAR_COLOURS.items()}
    assert len(set(colours.values())) == len(colours)
    assert to_hex(bar.get_facecolor()) == colours[verdict]


def test_a_malformed_row_is_an_error_not_the_end_of_the_table(tmp_path):
    path = tmp_path / "RESULTS.md"
    good = summary.table(
        [dict(zip(("item", "case", "ratio", "target", "meaning"), ROWS[0], strict=True))]
    )
    path.write_text(f"```\n== summary (x)\n{good}\nnot a row at all\n```\n")
    with pytest.raises(ValueError, match="not a summary row"):
        bench_ratios.read_summary(path)
