"""The rate fits recomputed from runs tables alone, by the definitions of docs/statistics.md,
with NumPy and the standard library: the Poisson regression of the first jams on the free
site-steps with log r linear or quadratic in each run's real density (the quadratic where the
likelihood ratio passes the 95 % point of chi^2 with one degree of freedom), its Wald intervals,
the factor per 0.01 of density, the survival's Weibull exponent and the rho50 the pooled fit
predicts. A second implementation of each, so that a fault shows as a disagreement at the printed
precision; and the fit on synthetic runs of a known rate, which must cover it."""

import math
import warnings
from collections import defaultdict

import numpy as np
import pytest

import nelvar
from test_independent_statistics import CURVE, POINT, groups, tables  # noqa: F401

Z = 1.959963984540054  # the normal's 97.5 % point
CHI2_95 = 3.841458820694124
CURVE_LINES = 41


def agrees(mine, printed):
    """mine rounds to the printed value, 6 significant digits, but for the last bits of two
    iterative solutions: a value within 10^-8 of a rounding boundary may print either way."""
    value = float(printed)
    if value == 0:
        return mine == 0
    unit = 10.0 ** (math.floor(math.log10(abs(value))) - 5)
    return abs(mine - value) <= 0.5 * unit + 1e-8 * abs(value)


class PoissonFit:
    """log r(x) = polynomial of x - centre, by Newton's method on the Poisson likelihood of the
    events over the exposures; the covariance is the inverse of the Fisher information."""

    def __init__(self, x, exposure, events, degree):
        self.centre = float(np.mean(x))
        self.degree = degree
        design = np.vander(x - self.centre, degree + 1, increasing=True)
        beta = np.zeros(degree + 1)
        beta[0] = math.log(events.sum() / exposure.sum())
        for _ in range(100):
            mean = exposure * np.exp(design @ beta)
            information = design.T @ (design * mean[:, None])
            step = np.linalg.solve(information, design.T @ (events - mean))
            beta += step
            if np.abs(step).max() < 1e-13:
                break
        mean = exposure * np.exp(design @ beta)
        self.beta = beta
        self.covariance = np.linalg.inv(design.T @ (design * mean[:, None]))
        self.log_likelihood = float(events @ (design @ beta) - mean.sum())

    def powers(self, x):
        return (x - self.centre) ** np.arange(self.degree + 1)

    def rate(self, x):
        v = self.powers(x)
        eta, se = v @ self.beta, math.sqrt(v @ self.covariance @ v)
        return math.exp(eta), math.exp(eta - Z * se), math.exp(eta + Z * se)

    def factor(self, x):
        j = np.arange(self.degree + 1)
        v = np.where(j > 0, j * (x - self.centre) ** np.maximum(j - 1, 0), 0.0)
        slope, se = v @ self.beta, math.sqrt(v @ self.covariance @ v)
        return tuple(math.exp(0.01 * s) for s in (slope, slope - Z * se, slope + Z * se))


def curve_fit(runs):
    """The curve's fit of its runs with a flag: None without events at two points."""
    runs = [run for run in runs if run["jammed"] != ""]
    x = np.array([float(run["density_actual"]) for run in runs])
    events = np.array([float(run["tau_jam"] != "") for run in runs])
    exposure = np.array([int(run["rows"]) * int(run["cols"]) * float(run["tau_jam"] or run["steps"])
                         for run in runs])
    with_events = {run["density"] for run in runs if run["tau_jam"] != ""}
    if len(with_events) < 2:
        return None
    linear = PoissonFit(x, exposure, events, 1)
    if len(with_events) >= 3:
        quadratic = PoissonFit(x, exposure, events, 2)
        if 2 * (quadratic.log_likelihood - linear.log_likelihood) > CHI2_95:
            return quadratic
    return linear


def weibull(times, observed):
    """(k, low, high): the maximum of the profile likelihood by golden sections in log k, the
    interval from the inverse of the full observed information in (k, lambda)."""
    t = np.asarray(times, dtype=float)
    e = np.asarray(observed, dtype=float)
    d = e.sum()
    if len(set(t[e == 1])) < 2:
        return None
    t = t / t.max()

    def profile(log_k):
        k = math.exp(log_k)
        return d * log_k - d * math.log(np.sum(t ** k) / d) + (k - 1) * np.sum(e * np.log(t))

    low, high = -7.0, 7.0
    golden = (math.sqrt(5) - 1) / 2
    for _ in range(200):
        a, b = high - golden * (high - low), low + golden * (high - low)
        if profile(a) < profile(b):
            low = a
        else:
            high = b
    k = math.exp((low + high) / 2)
    lam = (np.sum(t ** k) / d) ** (1 / k)
    u = t / lam
    uk, log_u = u ** k, np.log(u)
    h_kk = -d / k ** 2 - np.sum(uk * log_u ** 2)
    h_kl = -d / lam + np.sum(uk) / lam + k / lam * np.sum(uk * log_u)
    h_ll = d * k / lam ** 2 - k / lam ** 2 * np.sum(uk) - k ** 2 / lam ** 2 * np.sum(uk)
    variance = np.linalg.inv(-np.array([[h_kk, h_kl], [h_kl, h_ll]]))[0, 0]
    half = Z * math.sqrt(variance) / k
    return k, k * math.exp(-half), k * math.exp(half)


def rated_curves(runs):
    return {key: curve for key, curve in groups(runs, CURVE).items()
            if curve[0]["start"] == "random" and curve[0]["ramp"] == "none"}


def fit_range(curve):
    """The real densities of the runs with a flag and the points' nominal ones."""
    flagged = [run for run in curve if run["jammed"] != ""]
    values = [float(run[name]) for run in flagged for name in ("density_actual", "density")]
    return min(values), max(values)


def test_the_rate_fit_per_point_and_the_weibull_exponent(tables):
    points = groups(tables["runs"], POINT)
    fits = {key: curve_fit(curve) for key, curve in rated_curves(tables["runs"]).items()}
    checked = weibulls = 0
    for line in tables["summary"]:
        fit = fits.get(tuple(line[name] for name in CURVE))
        columns = ("rate_fit", "rate_fit_low", "rate_fit_high", "rate_factor", "rate_factor_low",
                   "rate_factor_high")
        if fit is None:
            assert all(line[c] == "" for c in columns), line
            continue
        density = float(line["density"])
        mine = fit.rate(density) + fit.factor(density)
        assert all(agrees(m, line[c]) for m, c in zip(mine, columns)), (line, mine)
        checked += 1
        runs = [run for run in points[tuple(line[name] for name in POINT)] if run["jammed"] != ""]
        shape = weibull([float(run["tau_jam"] or run["steps"]) for run in runs],
                        [int(run["tau_jam"] != "") for run in runs])
        printed = (line["weibull_k"], line["weibull_k_low"], line["weibull_k_high"])
        if shape is None:
            assert printed == ("", "", ""), line
            continue
        assert all(agrees(m, p) for m, p in zip(shape, printed)), (line, shape)
        weibulls += 1
    assert checked >= 10 and weibulls >= 6


def test_the_rates_tables_curve(tables):
    lines = defaultdict(list)
    for line in tables["rates"]:
        lines[(line["bias"], line["rows"], line["cols"], line["warmup"], line["measure"])].append(line)
    curves = rated_curves(tables["runs"])
    fitted = {key: fit for key, fit in ((k, curve_fit(c)) for k, c in curves.items()) if fit}
    assert len(fitted) == 2 and set(lines) == {key[:5] for key in fitted}
    for key, fit in fitted.items():
        low, high = fit_range(curves[key])
        got = lines[key[:5]]
        assert len(got) == CURVE_LINES
        for i, line in enumerate(got):
            density = low + (high - low) * i / (CURVE_LINES - 1)
            assert agrees(density, line["density"])
            mine = (*fit.rate(density), *fit.factor(density))
            printed = [line[c] for c in ("rate", "rate_low", "rate_high", "rate_factor",
                                         "rate_factor_low", "rate_factor_high")]
            assert all(agrees(m, p) for m, p in zip(mine, printed)), (line, mine)
            assert int(line["degree"]) == fit.degree
            # Tori under 128 x 128 are not pooled, and no lag is known.
            assert line["sizes"] == f"{key[1]}x{key[2]}" and line["lag"] == ""


# Synthetic runs of a known rate on 128 x 128 and 256 x 256: 5e-10 per site and step at
# density 0.13, 12.2 times more per 0.01, exponential waiting times censored at step 20,000 and
# read at whole steps; a canonical fill's particle counts.
SITES = {128: 128 * 128, 256: 256 * 256}
DENSITIES = np.round(np.arange(0.11, 0.1401, 0.005), 3)
END = 20000


def true_rate(x):
    return 5e-10 * np.exp(250 * (x - 0.13))


def synthetic_runs(generator, runs_per_point=30):
    columns = defaultdict(list)
    for side, sites in SITES.items():
        for density in DENSITIES:
            particles = round(density * sites)
            real = particles / sites
            waits = np.ceil(generator.exponential(1 / (true_rate(real) * sites), runs_per_point))
            for k, wait in enumerate(waits):
                jammed = wait <= END
                row = dict(second=k + 1, density=density, bias=0.9, rows=side, cols=side,
                           steps=END, warmup=0, measure=END, A=particles // 2,
                           B=particles - particles // 2, current_late=1.0, velocity=0.5,
                           blocked=0.2, jammed=int(jammed), tau_jam=wait if jammed else np.nan,
                           fill="canonical")
                for name, value in row.items():
                    columns[name].append(value)
    return {name: np.asarray(values) for name, values in columns.items()}


def test_the_fit_recovers_a_known_rate_within_its_interval():
    generator = np.random.default_rng(34)
    repetitions, covered, total = 60, 0, 0
    for _ in range(repetitions):
        summary = nelvar.summary(synthetic_runs(generator))
        for _, line in summary.iterrows():
            if line["density"] in (0.12, 0.13) and not math.isnan(line["rate_fit"]):
                real = round(line["density"] * SITES[line["rows"]]) / SITES[line["rows"]]
                covered += line["rate_fit_low"] <= true_rate(real) <= line["rate_fit_high"]
                total += 1
    assert total == repetitions * 4
    assert covered >= 0.9 * total


def test_the_predicted_rho50_from_the_pooled_fit():
    runs = synthetic_runs(np.random.default_rng(1))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        phase = nelvar.phase(runs, onset_times=[5000, 20000])
    as_rows = [{name: ("" if isinstance(v, float) and math.isnan(v) else
                       str(int(v)) if name in ("tau_jam", "steps", "rows", "cols") else str(v))
                for name, v in zip(runs, values)} for values in zip(*runs.values())]
    for row in as_rows:
        row["density_actual"] = str((int(row["A"]) + int(row["B"])) / SITES[int(row["rows"])])
        row["start"], row["ramp"] = "random", "none"
    fit = curve_fit(as_rows)
    low, high = fit_range(as_rows)
    grid = np.linspace(low, high, 200001)
    v = np.vander(grid - fit.centre, fit.degree + 1, increasing=True)
    eta = v @ fit.beta
    se = np.sqrt(np.einsum("ij,jk,ik->i", v, fit.covariance, v))
    predicted = 0
    for _, line in phase.iterrows():
        target = math.log(math.log(2) / (line["rows"] * line["cols"] * line["onset_time"]))
        # Where the fitted line and its pointwise bounds first reach the rate of ln 2 per run.
        mine = [grid[np.argmax(curve >= target)] if (curve >= target).any() else None
                for curve in (eta, eta + Z * se, eta - Z * se)]
        printed = [line[c] for c in ("rho50_predicted", "rho50_predicted_low",
                                     "rho50_predicted_high")]
        for m, p in zip(mine, printed):
            assert (m is None) == math.isnan(p), line
            if m is not None:
                assert abs(m - p) <= (high - low) / 200000 + 5e-6 * p, (line, m, p)
        predicted += mine[0] is not None
        # The true rate's rho50 lies within the predicted interval.
        if mine[1] is not None and mine[2] is not None:
            true50 = grid[np.argmax(np.log(true_rate(grid)) >= target)]
            assert mine[1] - 1e-4 <= true50 <= mine[2] + 1e-4, (line, true50)
    assert predicted >= 3
