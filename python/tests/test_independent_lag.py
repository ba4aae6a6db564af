"""The summary's lag columns recomputed from the runs and passages tables alone, by the
definitions of docs/statistics.md, with the standard library: per point the smallest passage
size its free runs never reach more than a lag before their end (else the densest point
below's), the median of tau_jam minus
each passage's step, and whether the median tau_jam (Kaplan-Meier) exceeds ten lags. The
program's CSV files, read by csv, so that nothing of the scan's own reading is reused."""

import csv
import pathlib
import statistics
import subprocess
from collections import defaultdict

import pytest

from conftest import program

SIZES = (10, 20, 50, 100, 200)
# 64 x 64 at bias 0.9 across the onset within 10^4 steps: free points, mixed ones whose free
# runs decide the size, and points where every run jammed and the curve's free runs decide.
COMMAND = ["--size", "64", "--density", "0.13:0.19:0.02", "--warmup", "0", "--measure", "10000",
           "--sample-every", "50", "--runs", "16", "--passage-sizes", ",".join(map(str, SIZES))]
POINT = ("density", "bias", "rows", "cols", "warmup", "measure", "start", "ramp")


def read_table(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    folder = tmp_path_factory.mktemp("lag")
    outputs = ["-o", str(folder / "runs.csv"), "--passages", str(folder / "passages.csv"),
               "--summary", str(folder / "summary.csv")]
    done = subprocess.run([program("NELVAR_SCAN"), "--quiet", *COMMAND, *outputs], check=True,
                          capture_output=True, text=True)
    loaded = {name: read_table(folder / f"{name}.csv") for name in ("runs", "passages", "summary")}
    loaded["stderr"] = done.stderr
    return loaded


def printed(value):
    """A figure as the tables write it: 6 significant digits."""
    return "%.6g" % value


def km_median(runs):
    """The first time the Kaplan-Meier survival of the free state is at or below 1/2."""
    times = sorted({float(r["tau_jam"]) for r in runs if r["tau_jam"]})
    survival = 1.0
    for time in times:
        at_risk = sum(1 for r in runs if (float(r["tau_jam"]) if r["tau_jam"] else
                                          float(r["steps"])) >= time)
        events = sum(1 for r in runs if r["tau_jam"] and float(r["tau_jam"]) == time)
        survival *= 1 - events / at_risk
        if survival <= 0.5:
            return time
    return None


def lags_by_point(tables):
    steps = defaultdict(dict)  # (point, second) -> size -> step or None
    for line in tables["passages"]:
        point = (line["density"], line["bias"], line["rows"], line["cols"], line["warmup"],
                 line["measure"], line["start"], line["ramp"])
        steps[point, line["second"]][int(line["size"])] = int(line["step"]) if line["step"] else None
    points = defaultdict(list)
    for run in tables["runs"]:
        points[tuple(run[name] for name in POINT)].append(run)
    out = {}
    for point, runs in points.items():
        free = [r for r in runs if r["jammed"] and not r["tau_jam"]]
        medians = {}
        for size in SIZES:
            lags = [float(r["tau_jam"]) - steps[point, r["second"]][size] for r in runs
                    if r["tau_jam"] and steps[point, r["second"]][size] is not None]
            medians[size] = statistics.median(lags) if lags else None
        # A free run's passage is the gas's when it came over a lag before the run's end.
        reached_free = {s for r in free for s, step in steps[point, r["second"]].items()
                        if step is not None and
                        step + max(0, medians[s] or 0) < float(r["steps"])}
        out[point] = {"free": len(free), "reached_free": reached_free, "medians": medians,
                      "runs": runs}
    return out


def test_the_lag_and_the_rates_validity(tables):
    points = lags_by_point(tables)
    valid = set()
    for row in tables["summary"]:
        point = tuple(row[name] for name in POINT)
        mine = points[point]
        for size in SIZES:
            median = mine["medians"][size]
            assert row[f"lag_median_{size}"] == ("" if median is None else printed(median)), size
        # The gas's clusters: this point's free runs, or the densest point's below with some.
        gas = mine if mine["free"] else max(
            (p for key, p in points.items() if p["free"] and float(key[0]) < float(point[0])),
            key=lambda p: float(p["runs"][0]["density"]), default=None)
        size = None if gas is None else next(
            (s for s in SIZES if s not in gas["reached_free"]), None)
        lag = None if size is None else mine["medians"][size]
        if lag is None:
            assert (row["lag_size"], row["lag_median"], row["rate_valid"]) == ("", "", ""), point
            continue
        assert row["lag_size"] == str(size)
        assert row["lag_median"] == printed(lag)
        median = km_median(mine["runs"])
        ten_lags = 10 * max(lag, 0)
        expected = median > ten_lags if median is not None else \
            float(mine["runs"][0]["steps"]) >= ten_lags
        assert row["rate_valid"] == ("1" if expected else "0"), point
        if not expected:
            valid.add(row["density"])
    # The scan covers both verdicts and a point of no free run; the closing line names
    # exactly the points that are not valid.
    assert any(row["rate_valid"] == "1" for row in tables["summary"])
    assert valid
    assert any(not p["free"] and any(m is not None for m in p["medians"].values())
               for p in points.values())
    note = [line for line in tables["stderr"].splitlines() if "rate_valid 0" in line]
    assert len(note) == 1
    # "nelvar-scan: --summary: the nucleation rates ...: density 0.17, ...; density 0.19, ...: read ..."
    named = {part.split(",")[0].removeprefix("density ")
             for part in note[0].split(": ")[3].split("; ")}
    assert named == valid


def test_the_docs_closing_line_is_the_scans(tmp_path):
    docs = (pathlib.Path(__file__).resolve().parents[2] / "docs" / "statistics.md").read_text()
    quoted = [line for line in docs.splitlines()
              if line.startswith("nelvar-scan: --summary: the nucleation rate")]
    command = ["--density", "0.12:0.2:0.02", "--size", "64", "--warmup", "0", "--measure",
               "20000", "--sample-every", "50", "--runs", "20", "--passage-sizes",
               "20,50,100,200", "--summary", str(tmp_path / "s.csv"), "-o", str(tmp_path / "r.csv")]
    done = subprocess.run([program("NELVAR_SCAN"), "--quiet", *command], check=True,
                          capture_output=True, text=True)
    assert quoted == [line for line in done.stderr.splitlines() if "rate_valid" in line]


def test_the_rate_fit_takes_the_lags_and_leaves_out_the_points_not_valid(tmp_path):
    """64 x 64 over 3*10^4 steps: 0.14 and 0.15 valid, 0.16 a growth time, 0.13 without a
    lag (no jam): the fit is of the three others, shifted by the median of their lags."""
    files = {name: tmp_path / f"{name}.csv" for name in ("summary", "rates")}
    subprocess.run([program("NELVAR_SCAN"), "--quiet", "--size", "64", "--density",
                    "0.13:0.16:0.01", "--warmup", "29900", "--measure", "100", "--sample-every",
                    "50", "--runs", "16", "--passage-sizes", "20,50,100", "--summary",
                    str(files["summary"]), "--rates", str(files["rates"]), "-o", "/dev/null"],
                   check=True, capture_output=True)
    summary = read_table(files["summary"])
    assert [row["rate_valid"] for row in summary] == ["", "1", "1", "0"]
    kept = [row for row in summary if row["rate_valid"] != "0"]
    lags = [max(0.0, float(row["lag_median"])) for row in kept if row["lag_median"]]
    fit = read_table(files["rates"])[0]
    assert fit["runs"] == str(sum(int(row["runs"]) for row in kept))
    assert fit["lag"] == printed(statistics.median(lags))
