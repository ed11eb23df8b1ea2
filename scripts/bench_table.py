#!/usr/bin/env python3
"""Before/after table of two dimsk-bench runs, every figure a multiple of its own run's memcpy.

usage: scripts/bench_table.py [--real] BEFORE.json AFTER.json [FILTER]

Each JSON is written by dimsk-bench --benchmark_out=FILE (with or without repetitions). A
benchmark's figure is the median of its repetitions' processor time (wall-clock time with
--real) divided by the median of BM_memcpy_frame of the same file; on a shared machine the
processor time leaves out the time the benchmark waited for a processor. Counters whose names end
in _x are multiples already and are listed as they are. FILTER keeps the rows whose name contains
it. Prints a Markdown table.
"""
import json
import statistics
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
FLOOR = "BM_memcpy_frame"


def medians(path, time_key):
    """{row name: median value}: time in ns per benchmark, and its _x counters."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    aggregated = any(r.get("run_type") == "aggregate" for r in runs)
    samples = {}
    for r in runs:
        if r.get("error_occurred"):
            continue
        if aggregated and r.get("aggregate_name") != "median":
            continue
        name = r.get("run_name", r["name"])
        samples.setdefault(name, []).append(r[time_key] * UNIT_NS[r["time_unit"]])
        for key, value in r.items():
            if key.endswith("_x") and isinstance(value, (int, float)):
                samples.setdefault(f"{name} {key}", []).append(float(value))
    return {name: statistics.median(values) for name, values in samples.items()}


def multiples(path, time_key):
    figures = medians(path, time_key)
    if FLOOR not in figures:
        sys.exit(f"{path}: no {FLOOR} in this run")
    floor = figures[FLOOR]
    return {name: (value if " " in name else value / floor) for name, value in figures.items()}


def main():
    args = sys.argv[1:]
    time_key = "cpu_time"
    if args and args[0] == "--real":
        time_key = "real_time"
        args = args[1:]
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    before, after = multiples(args[0], time_key), multiples(args[1], time_key)
    wanted = args[2] if len(args) == 3 else ""
    print("| benchmark | before (x memcpy) | after (x memcpy) | after / before |")
    print("|---|---:|---:|---:|")
    names = list(before) + [n for n in after if n not in before]
    for name in names:
        if wanted not in name:
            continue
        b, a = before.get(name), after.get(name)
        cell = lambda v: "-" if v is None else f"{v:.2f}"
        ratio = f"{a / b:.2f}" if a is not None and b else "-"
        print(f"| {name} | {cell(b)} | {cell(a)} | {ratio} |")


if __name__ == "__main__":
    main()
