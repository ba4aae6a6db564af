#!/usr/bin/env python3
"""Benchmarks of two or more builds side by side, taking turns.

    bench/side_by_side.py [--rounds N] [--filter REGEX] [--repetitions R]
        NAME=BUILD_DIR [NAME=BUILD_DIR ...]

Each round runs every build's nelvar_bench once with the same filter, in
turn, so that the machine's load falls on all of them alike; the table gives
each benchmark's range over every repetition of every round (ns per item
where the benchmark counts items, else its time as reported), and the load
average before the first and after the last round. On a shared machine a
range says more than any one figure.
"""

import argparse
import json
import os
import subprocess
import sys


def run_once(build, pattern, repetitions):
    command = [
        os.path.join(build, "bench", "nelvar_bench"),
        f"--benchmark_filter={pattern}",
        f"--benchmark_repetitions={repetitions}",
        "--benchmark_report_aggregates_only=false",
        "--benchmark_format=json",
    ]
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    return json.loads(result.stdout)["benchmarks"]


def figure(entry):
    # ns per item (site-step, run) where the benchmark counts items.
    rate = entry.get("items_per_second")
    if rate:
        return 1e9 / rate, "ns/item"
    return entry["real_time"], entry["time_unit"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="+", help="NAME=BUILD_DIR")
    parser.add_argument("--filter", default="BM_Engine/(30|1024|4096)$")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    builds = [given.split("=", 1) for given in args.builds]
    if any(len(b) != 2 for b in builds):
        parser.error("each build is NAME=BUILD_DIR")

    figures = {}  # benchmark -> name -> [values]
    units = {}
    order = []
    load_before = os.getloadavg()[0]
    for round_index in range(args.rounds):
        for name, build in builds:
            print(f"round {round_index + 1}/{args.rounds}: {name}", file=sys.stderr)
            for entry in run_once(build, args.filter, args.repetitions):
                if entry.get("run_type") != "iteration":
                    continue
                bench = entry["run_name"]
                if bench not in figures:
                    figures[bench] = {}
                    order.append(bench)
                value, unit = figure(entry)
                units[bench] = unit
                figures[bench].setdefault(name, []).append(value)
    load_after = os.getloadavg()[0]

    names = [name for name, _ in builds]
    print(f"| benchmark | unit | {' | '.join(names)} |")
    print("|---|---|" + "---|" * len(names))
    for bench in order:
        cells = []
        for name in names:
            values = figures[bench].get(name)
            cells.append(f"{min(values):.4g}–{max(values):.4g}" if values else "")
        print(f"| `{bench}` | {units[bench]} | {' | '.join(cells)} |")
    print(f"\nload average {load_before:.1f} before, {load_after:.1f} after, "
          f"on {os.cpu_count()} cores; {args.rounds} rounds of {args.repetitions}")


if __name__ == "__main__":
    main()
