"""The one table `make bench` ends with.

Each benchmark script calls `record` for every figure that has a target;
benchmarks/run.py collects the rows (through the file named by
TAVLEX_BENCH_SUMMARY) and prints them together. Run on its own, a script
records nothing and prints only its own detailed table.
"""

import json
import os


def record(item, case, ratio, target, meaning="ours / reference time"):
    """One row: `ratio` measured for `case`, against `target` (<= for a
    ratio of times ours/theirs, >= for a speed-up theirs/ours), or None for
    a figure shown for reference only."""
    path = os.environ.get("TAVLEX_BENCH_SUMMARY")
    if not path:
        return
    row = {"item": item, "case": case, "ratio": ratio, "target": target, "meaning": meaning}
    with open(path, "a") as out:
        out.write(json.dumps(row) + "\n")


def met(row):
    if row["target"] is None:
        return None
    op, bound = row["target"].split()
    return row["ratio"] <= float(bound) if op == "<=" else row["ratio"] >= float(bound)


def table(rows):
    head = f"{'item':<34} {'case':<30} {'ratio':>7}  {'target':<7} met  meaning"
    lines = [head, "-" * len(head)]
    for row in rows:
        verdict = {True: "yes", False: "NO", None: "-"}[met(row)]
        lines.append(
            f"{row['item']:<34} {row['case']:<30} {row['ratio']:7.3f}  {row['target'] or '-':<7}"
            f" {verdict:<4} {row['meaning']}"
        )
    return "\n".join(lines)
