"""The scan's summary and phase tables recomputed from its runs table alone, by the definitions
of docs/statistics.md, with NumPy and the standard library: the nucleation rate and its exact
Poisson interval, the jammed share and its Clopper-Pearson interval, the jammed-by-T flags
behind each phase line and the logistic fit's rho50 and width. A second implementation of each
formula, so that a fault in the scan's shows as a disagreement at the printed precision."""

import csv
import math
import subprocess
from collections import defaultdict

import numpy as np
import pytest

from conftest import program

ONSET_TIMES = (150, 2000, 5000, 10000)
# Two sizes across the onset at bias 0.9 within 10^4 steps, a branch from the jam start (no rate,
# a phase curve of its own) and an onset time before the first sample (no line bracketed).
COMMAND = ["--size", "32,48", "--density", "0.12:0.22:0.02", "--warmup", "2000", "--measure",
           "8000", "--runs", "40", "--start", "random,jam", "--onset-times",
           ",".join(map(str, ONSET_TIMES))]
POINT = ("density", "bias", "rows", "cols", "warmup", "measure", "start", "ramp")
CURVE = ("bias", "rows", "cols", "warmup", "measure", "start", "ramp")
ALPHA = 0.05


def read_table(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    folder = tmp_path_factory.mktemp("independent")
    names = ("runs", "summary", "phase", "rates")
    outputs = ["-o", str(folder / "runs.csv"), "--summary", str(folder / "summary.csv"),
               "--phase", str(folder / "phase.csv"), "--rates", str(folder / "rates.csv")]
    subprocess.run([program("NELVAR_SCAN"), "--quiet", *COMMAND, *outputs], check=True,
                   capture_output=True)
    # The end-of-window lines, from the same runs table through --join.
    without_times = COMMAND[:COMMAND.index("--onset-times")]
    subprocess.run([program("NELVAR_SCAN"), "--quiet", *without_times, "--shards", "1", "--join",
                    str(folder / "runs.csv"), "--phase", str(folder / "phase_end.csv"), "-o",
                    str(folder / "joined.csv")], check=True, capture_output=True)
    loaded = {name: read_table(folder / f"{name}.csv") for name in names}
    loaded["phase_end"] = read_table(folder / "phase_end.csv")
    return loaded


def groups(runs, key):
    grouped = defaultdict(list)
    for run in runs:
        grouped[tuple(run[name] for name in key)].append(run)
    return grouped


def agrees(mine, printed):
    """mine rounds to the printed value: 6 significant digits, half a unit of the last."""
    value = float(printed)
    if value == 0:
        return mine == 0
    unit = 10.0 ** (math.floor(math.log10(abs(value))) - 5)
    return abs(mine - value) <= 0.5 * unit * (1 + 1e-9)


def bisect(function, low, high, target):
    """x in [low, high] with function(x) = target, function increasing."""
    for _ in range(200):
        middle = 0.5 * (low + high)
        if function(middle) < target:
            low = middle
        else:
            high = middle
    return 0.5 * (low + high)


# The regularised lower incomplete gamma function P(a, x): its series below a + 1, else one minus
# the continued fraction of Q(a, x) (Lentz's method).
def gamma_p(a, x):
    if x <= 0:
        return 0.0
    log_front = a * math.log(x) - x - math.lgamma(a)
    if x < a + 1:
        term = total = 1.0 / a
        n = a
        while abs(term) > 1e-17 * abs(total):
            n += 1
            term *= x / n
            total += term
        return total * math.exp(log_front)
    tiny = 1e-300
    b = x + 1 - a
    c = 1 / tiny
    d = 1 / b
    fraction = d
    for i in range(1, 10000):
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = tiny if abs(d) < tiny else d
        c = b + an / c
        c = tiny if abs(c) < tiny else c
        d = 1 / d
        delta = d * c
        fraction *= delta
        if abs(delta - 1) < 1e-16:
            break
    return 1 - math.exp(log_front) * fraction


def poisson_interval(k):
    """The exact (Garwood) 95 % interval of a Poisson mean from k events:
    P(X >= k; low) = 2.5 %, P(X <= k; high) = 2.5 %."""
    top = 10.0 * k + 50
    low = 0.0 if k == 0 else bisect(lambda mu: gamma_p(k, mu), 0.0, top, ALPHA / 2)
    # P(X <= k; mu) = 1 - P(k + 1, mu) falls with mu.
    high = bisect(lambda mu: gamma_p(k + 1, mu), 0.0, top, 1 - ALPHA / 2)
    return low, high


def binomial_tail_at_least(k, n, p):
    """P(X >= k) for X ~ Binomial(n, p), its terms summed in logs."""
    if p <= 0:
        return 1.0 if k <= 0 else 0.0
    if p >= 1:
        return 1.0
    return sum(math.exp(math.lgamma(n + 1) - math.lgamma(j + 1) - math.lgamma(n - j + 1)
                        + j * math.log(p) + (n - j) * math.log1p(-p)) for j in range(k, n + 1))


def clopper_pearson(k, n):
    """The exact 95 % interval of a binomial share: P(X >= k; low) = 2.5 %,
    P(X <= k; high) = 2.5 %."""
    low = 0.0 if k == 0 else bisect(lambda p: binomial_tail_at_least(k, n, p), 0.0, 1.0,
                                    ALPHA / 2)
    high = 1.0 if k == n else bisect(lambda p: binomial_tail_at_least(k + 1, n, p), 0.0, 1.0,
                                     1 - ALPHA / 2)
    return low, high


def logistic_fit(densities, flags):
    """The maximum-likelihood logistic curve of the flags against the densities, by Newton's
    method: (rho50, width), the share being 1 / (1 + exp(-(rho - rho50) / width))."""
    x = np.asarray(densities, dtype=float)
    y = np.asarray(flags, dtype=float)
    centre = x.mean()
    design = np.column_stack([np.ones_like(x), x - centre])
    beta = np.zeros(2)
    for _ in range(100):
        share = 1 / (1 + np.exp(-design @ beta))
        gradient = design.T @ (y - share)
        hessian = design.T @ (design * (share * (1 - share))[:, None])
        step = np.linalg.solve(hessian, gradient)
        beta += step
        if np.abs(step).max() < 1e-14:
            break
    return centre - beta[0] / beta[1], 1 / beta[1]


@pytest.mark.parametrize("k, low, high", [(0, 0, 3.689), (1, 0.0253, 5.572), (10, 4.795, 18.39)])
def test_the_poisson_interval_of_the_docs_examples(k, low, high):
    mine = poisson_interval(k)
    assert mine == pytest.approx((low, high), abs=0.0005 * max(1, high / 10))


@pytest.mark.parametrize("k, n", [(0, 40), (40, 40), (7, 20)])
def test_clopper_pearson_against_closed_forms_and_the_poisson_limit(k, n):
    low, high = clopper_pearson(k, n)
    if k == 0:
        assert (low, high) == pytest.approx((0, 1 - (ALPHA / 2) ** (1 / n)), rel=1e-12)
    elif k == n:
        assert (low, high) == pytest.approx(((ALPHA / 2) ** (1 / n), 1), rel=1e-12)
    else:
        # Both ends satisfy their tail equations.
        assert binomial_tail_at_least(k, n, low) == pytest.approx(ALPHA / 2, rel=1e-9)
        assert 1 - binomial_tail_at_least(k + 1, n, high) == pytest.approx(ALPHA / 2, rel=1e-9)


def test_the_nucleation_rate_and_its_interval(tables):
    points = groups(tables["runs"], POINT)
    assert len(tables["summary"]) == len(points)
    rated = 0
    for line in tables["summary"]:
        runs = points[tuple(line[name] for name in POINT)]
        rate = (line["nucleation_rate"], line["nucleation_rate_low"],
                line["nucleation_rate_high"])
        if line["start"] != "random" or line["ramp"] != "none":
            assert rate == ("", "", ""), line
            continue
        counted = [run for run in runs if run["jammed"] != ""]
        first_jams = sum(run["tau_jam"] != "" for run in counted)
        at_risk = sum(int(run["rows"]) * int(run["cols"])
                      * int(run["tau_jam"] or run["steps"]) for run in counted)
        low, high = poisson_interval(first_jams)
        mine = (first_jams / at_risk, low / at_risk, high / at_risk)
        assert all(agrees(m, p) for m, p in zip(mine, rate)), (line, mine)
        rated += first_jams > 0
    assert rated >= 8


def test_the_jammed_share_and_its_clopper_pearson_interval(tables):
    points = groups(tables["runs"], POINT)
    for line in tables["summary"]:
        flags = [int(run["jammed"]) for run in points[tuple(line[name] for name in POINT)]]
        assert int(line["runs"]) == len(flags)
        mine = (sum(flags) / len(flags), *clopper_pearson(sum(flags), len(flags)))
        printed = (line["p_jam"], line["p_jam_low"], line["p_jam_high"])
        assert all(agrees(m, p) for m, p in zip(mine, printed)), (line, mine)


def jammed_by(run, onset_time):
    return run["tau_jam"] != "" and int(run["tau_jam"]) <= onset_time


def flag_at(run, onset_time):
    """A random start's flag at T: jammed by then. A jam start's: its first jam survives to T
    (seen, and not ended by then): its line gives the branch's end."""
    if run["start"] == "random" and run["ramp"] != "down":
        return jammed_by(run, onset_time)
    return run["tau_jam"] != "" and (run["tau_free"] == "" or int(run["tau_free"]) > onset_time)


def check_phase_line(line, runs, flags):
    densities = sorted({float(run["density"]) for run in runs})
    shares = defaultdict(list)
    for run, flag in zip(runs, flags):
        shares[float(run["density"])].append(flag)
    share = {density: np.mean(values) for density, values in shares.items()}
    assert int(line["runs"]) == len(runs)
    crosses = min(share.values()) < 0.5 < max(share.values())
    if line["bracketed"] != "1":
        assert [line[name] for name in ("rho50", "rho50_low", "rho50_high", "width")] == [""] * 4
        return False
    assert crosses, line
    # The width is the scan's: two densities or more have both jammed and free runs.
    assert sum(0 < value < 1 for value in share.values()) >= 2, line
    rho50, width = logistic_fit([float(run["density_actual"]) for run in runs], flags)
    assert agrees(rho50, line["rho50"]) and agrees(width, line["width"]), (line, rho50, width)
    # rho50 lies where the jammed shares cross one half, its interval within the scan.
    below = max(d for d in densities if share[d] < 0.5 and d < rho50)
    above = min(d for d in densities if share[d] > 0.5 and d > rho50)
    assert all(share[d] < 0.5 for d in densities if d <= below)
    assert all(share[d] > 0.5 for d in densities if d >= above)
    assert densities[0] <= float(line["rho50_low"]) <= rho50 <= float(line["rho50_high"])
    assert float(line["rho50_high"]) <= densities[-1] and width > 0
    return True


def test_the_phase_lines_from_the_runs_jammed_by_each_time(tables):
    curves = groups(tables["runs"], CURVE)
    lines = tables["phase"]
    assert len(lines) == len(curves) * len(ONSET_TIMES)
    bracketed = set()
    for line in lines:
        runs = curves[tuple(line[name] for name in CURVE)]
        onset_time = int(line["onset_time"])
        assert onset_time in ONSET_TIMES
        flags = [int(flag_at(run, onset_time)) for run in runs]
        assert line["estimate"] == ("onset" if runs[0]["start"] == "random" else "branch_end")
        if check_phase_line(line, runs, flags):
            bracketed.add((line["rows"], line["start"], onset_time))
    # Both sizes' random starts from the second onset time on; the first precedes every sample.
    assert bracketed == {(size, "random", t) for size in ("32", "48") for t in ONSET_TIMES[1:]}
    # rho50 falls with the observation time.
    for size in ("32", "48"):
        onsets = [float(line["rho50"]) for line in lines
                  if (line["rows"], line["start"], line["bracketed"]) == (size, "random", "1")]
        assert onsets == sorted(onsets, reverse=True)


def test_the_phase_line_at_the_window_end_reads_the_jammed_flags(tables):
    curves = groups(tables["runs"], CURVE)
    assert len(tables["phase_end"]) == len(curves)
    for line in tables["phase_end"]:
        runs = curves[tuple(line[name] for name in CURVE)]
        assert int(line["onset_time"]) == int(runs[0]["steps"])
        check_phase_line(line, runs, [int(run["jammed"]) for run in runs])
    assert sum(line["bracketed"] == "1" for line in tables["phase_end"]) >= 2
