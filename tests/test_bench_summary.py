"""The benchmark summary table and the figure that reads it back.

`make bench` prints its summary with benchmarks/summary.py and RESULTS.md
records it; examples/bench_ratios.py draws it. The reader must take back
every row the writer can print, reference rows (no target) included, and
stop at the fence that closes the table.
"""

import sys
from pathlib import Path

import pytest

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


def test_each_row_lands_in_one_panel_or_the_note(results_file):
    _, rows = bench_ratios.read_summary(results_file)
    shares = [r["item"] for r in rows if bench_ratios.is_share(r)]
    assert shares == ["matmul  a @ b share", "matmul  a @ b NumPy share"]
    figure = bench_ratios.plot("test", rows)
    times, speeds, peaks = figure.axes
    assert len(times.patches) == 1 and len(speeds.patches) == 1 and len(peaks.patches) == 2
    note = " ".join(figure.get_supxlabel().split())  # as one line, unwrapped
    assert "unfused mul+add peak" in note and "peak memory of a product" in note
    assert "minimize BFGS Rosenbrock n=10 (added per evaluation vs scipy): -0.005" in note


def test_a_malformed_row_is_an_error_not_the_end_of_the_table(tmp_path):
    path = tmp_path / "RESULTS.md"
    good = summary.table(
        [dict(zip(("item", "case", "ratio", "target", "meaning"), ROWS[0], strict=True))]
    )
    path.write_text(f"```\n== summary (x)\n{good}\nnot a row at all\n```\n")
    with pytest.raises(ValueError, match="not a summary row"):
        bench_ratios.read_summary(path)
