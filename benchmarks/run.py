"""Runs every benchmarks/bench_*.py in turn (`make bench`), then prints one
table of every measured ratio beside its target."""

import datetime
import json
import os
import pathlib
import platform
import subprocess
import sys
import tempfile

from summary import table

here = pathlib.Path(__file__).resolve().parent
failed = []
with tempfile.TemporaryDirectory() as scratch:
    rows_file = pathlib.Path(scratch) / "rows.jsonl"
    env = {**os.environ, "TAVLEX_BENCH_SUMMARY": str(rows_file)}
    for script in sorted(here.glob("bench_*.py")):
        print(f"== {script.name}", flush=True)
        if subprocess.run([sys.executable, str(script), *sys.argv[1:]], env=env).returncode != 0:
            failed.append(script.name)
    rows = (
        [json.loads(line) for line in rows_file.read_text().splitlines()]
        if rows_file.exists()
        else []
    )

cpu = next(
    (
        line.split(":", 1)[1].strip()
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines()
        if line.startswith("model name")
    ),
    platform.processor(),
)
print(f"\n== summary ({datetime.date.today()}, {cpu}, {os.cpu_count()} CPUs)")
print(table(rows))
if failed:
    sys.exit(f"failed: {', '.join(failed)}")
