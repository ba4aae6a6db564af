"""The nelvar two-species driven lattice gas, from Python.

Run(second, density=..., bias=..., size=...): one run, stepped by advance()
and record(), with its lattice as a uint8 array (0 empty, 1 A, 2 B).
scan(...): many runs, the runs table of nelvar-scan as a DataFrame.
ffs(...), committor(...): forward flux sampling and the committor by seeding.
summary(runs), phase(runs), survival(runs), rates(runs): nelvar-scan's
--summary, --phase, --survival and --rates tables of a runs table.
check(report_text): the replay of a saved report, as nelvar-view --check.

Runs are exactly those of nelvar-scan for the same parameters and, at the
defaults, the run nelvar reports at that clock second.
"""

import base64
import collections
import functools
import html
import os
import sys
import time
import warnings
from collections.abc import Iterable, Mapping, Sequence

import numpy as np

from . import _nelvar

__version__ = _nelvar.__version__
__all__ = ["Run", "Recording", "Check", "ScanTables", "FfsTables", "scan", "ffs", "committor",
           "summary", "phase", "survival", "rates", "check", "NelvarWarning"]

# The forms of the arguments, named as the stub names them.
_Probabilities = float | str | Iterable[float | str]
_Size = int | str | tuple[int, int]
_Whole = int | str | Iterable[int]
_Path = str | os.PathLike
# pandas is imported only when a table is made.
_Table = "pandas.DataFrame | dict[str, numpy.ndarray]"
_Runs = "pandas.DataFrame | Mapping[str, Sequence]"


def _unexpected(word, names):
    close = _nelvar.closest_name(word, names)
    hint = f"did you mean '{close}'?" if close else "the keywords are " + ", ".join(names)
    return f"unexpected keyword '{word}' ({hint})"


def _keywords(function):
    """An unknown keyword raises TypeError naming the closest valid one, by
    the tools' own choice of the closest option; the signature stays the
    function's."""
    # From the code object rather than inspect, which would add to the import.
    code = function.__code__
    names = [name for name in code.co_varnames[:code.co_argcount + code.co_kwonlyargcount]
             if name != "self"]

    @functools.wraps(function)
    def checked(*args, **kwargs):
        try:
            return function(*args, **kwargs)
        except TypeError:
            # Binding fails before the body runs, so with an unknown keyword
            # the error is always the binding's.
            unknown = [k for k in kwargs if k not in names]
            if not unknown:
                raise
        raise TypeError(_unexpected(unknown[0], names)) from None

    return checked


def _signature(of):
    """The parameters of Run (of='run'), scan (of='scan') or committor as source text,
    'second: int, density: float = 0.5, ...': the field tables' keywords,
    types and defaults, which the tools' options read too."""
    return ", ".join(f"{keyword}: {annotation}" + (f" = {default}" if default else "")
                     for keyword, _, annotation, default, _ in _nelvar.fields(of))


def _arguments(of):
    """Those parameters as a dict display, '{'density': density, ...}'."""
    return "{" + ", ".join(f"{keyword!r}: {keyword}"
                           for keyword, *_ in _nelvar.fields(of)) + "}"


def _keyword_lines(of):
    """The docstring's lines of the keywords: each with the option it stands for and its help."""
    return "\n".join(f"    {keyword} ({option}): {help}"
                     + (f"; default {default}" if default and default != "None" else "")
                     for keyword, option, _, default, help in _nelvar.fields(of))


def _defined(source, name, qualified):
    """A function made from its source among the package's names, so that its
    signature is a real one (help, inspect, keyword errors) and its keywords,
    types and defaults come from the field tables at import."""
    namespace = {}
    # Of this file, as warnings and tracebacks tell the package's frames.
    exec(compile(source, __file__, "exec"), globals(), namespace)
    function = namespace[name]
    function.__qualname__ = qualified
    return function


class NelvarWarning(UserWarning):
    """What nelvar-scan notes on standard error, in its words: the base of one
    category per kind, so that a kind can be filtered, or all of them with
    warnings.filterwarnings("ignore", category=nelvar.NelvarWarning)."""


# The kinds, one line each; the compiled part names a kind by its class name.
class RepeatedValueWarning(NelvarWarning): "A value a list gives twice: it runs once."
class RampOrderWarning(NelvarWarning): "A ramp's densities put in the ramp's order."
class JamInWindowWarning(NelvarWarning): "Runs that jammed inside their measuring window: read them by tau_jam."
class NotStationaryWarning(NelvarWarning): "Runs whose measuring window drifts (|drift_z| >= 3) without a jam there."
class DrawsWrappedWarning(NelvarWarning): "Runs past the LCG's 2^31 draws (draws_wrapped): generator='counter' has no period."
class UnbracketedOnsetWarning(NelvarWarning): "A phase curve whose densities do not bracket the onset, and which to add."
class BeganJammedWarning(NelvarWarning): "Runs that began jammed (a jam or ring start, a ramp down) and drift as their jam moves: read them by tau_free."
class RateFitWarning(NelvarWarning): "How far the rate fits can be read (a Bernoulli fill scatters the densities)."
class FfsWarning(NelvarWarning): "What limits a forward flux sampling's rate: an interface no trial crossed, few ancestors."
class CommittorUndecidedWarning(NelvarWarning): "Committor runs that neither reached the target nor fell below the basin within their steps: the shares leave them out."


__all__ += [name for name, value in list(globals().items())
            if isinstance(value, type) and issubclass(value, NelvarWarning) and value is not NelvarWarning]


def _warn(message, kind="NelvarWarning"):
    """A warning of the kind named, pointing at the first caller outside this package."""
    category = globals()[kind]
    level, frame = 2, sys._getframe(1)
    while frame is not None and frame.f_code.co_filename == __file__:
        frame, level = frame.f_back, level + 1
    warnings.warn(message, category, stacklevel=level)


def _site_pixels(rows, cols):
    """Sites of 2 to 8 pixels, as many as keep the picture near 480 pixels."""
    return max(2, min(8, 480 // max(rows, cols)))


def _figure(png, caption):
    data = base64.b64encode(png).decode("ascii")
    return (f'<figure style="margin:0"><img src="data:image/png;base64,{data}" '
            f'style="image-rendering:pixelated" alt="{html.escape(caption)}">'
            f"<figcaption><code>{html.escape(caption)}</code></figcaption></figure>")


class Recording:
    """The states and step counts of Run.record(steps, every).

    .states: uint8 (steps // every + 1, rows, cols), the state before the
    first step, then after every `every` steps; 0 empty, 1 A, 2 B.
    .departures: int32 (steps, 2, 4), each step's departures of species A, B
    by direction N, E, S, O, as the report's step lines.
    .current: int64 (steps,), each step's net current, the report's TOT.
    In a notebook it shows its last state.
    """

    __slots__ = ("_recording", "_parameters")

    def __init__(self, recording, parameters):
        self._recording = recording
        self._parameters = parameters

    @property
    def states(self) -> np.ndarray:
        """uint8 (steps // every + 1, rows, cols): 0 empty, 1 A, 2 B; the first before the first step."""
        return self._recording.states

    @property
    def departures(self) -> np.ndarray:
        """int32 (steps, 2, 4): departures of species A, B by direction N, E, S, O."""
        return self._recording.departures

    @property
    def current(self) -> np.ndarray:
        """int64 (steps,): each step's net current, the report's TOT."""
        return self._recording.current

    @property
    def first_step(self) -> int:
        """The run's step before the recording."""
        return self._recording.first_step

    @property
    def every(self) -> int:
        """Steps between two recorded states."""
        return self._recording.every

    @_keywords
    def to_gif(self, path: _Path) -> None:
        """Writes the recording as the animated GIF nelvar-view writes for this run
        (nelvar-view --second S ... --steps T --every K -o FILE.gif, for a
        recording from step 0 of T steps, T a multiple of K): one frame per state."""
        self._recording.gif(os.fspath(path))

    @_keywords
    def to_html(self, path: _Path) -> None:
        """Writes the recording as the page nelvar-view writes for this run
        (-o FILE.html): it plays the states, with the current and the order
        parameter."""
        self._recording.page(os.fspath(path))

    @_keywords
    def png(self, index: int = -1, site: int | None = None) -> bytes:
        """One recorded state (the last by default) as a PNG in the pictures'
        colours, `site` pixels a site (by default 2 to 8, by the size)."""
        rows, cols = self.states.shape[1:]
        return self._recording.png(index, _site_pixels(rows, cols) if site is None else site)

    def _repr_png_(self):
        return self.png()

    def _repr_html_(self):
        return _figure(self.png(), repr(self))

    def __repr__(self):
        return (f"nelvar.Recording({len(self.current)} steps from step {self.first_step}, "
                f"every {self.every}) of {self._parameters}")


class Run:
    """One run of the lattice gas, seeded with a clock second as nelvar seeds itself.

    Run(second, ...) is the run that nelvar-scan computes for these
    parameters, and at the defaults the run that nelvar reports at that
    second. `second` is any whole number, reduced to 32 bits for the seed;
    `size` is (rows, cols), N or 'RxC'. The run is the same for any count of
    `threads`. In a notebook it shows its lattice now.

    Keywords, as nelvar-view takes them:
    """

    __slots__ = ("_run",)

    __init__ = _keywords(_defined(f"def __init__(self, {_signature('run')}) -> None:\n"
                                  f"    self._run = _nelvar.Run({_arguments('run')})\n",
                                  "__init__", "Run.__init__"))

    @property
    def lattice(self) -> np.ndarray:
        """The lattice now: a new uint8 array (rows, cols), 0 empty, 1 A, 2 B.
        Row i + 1 is direction N, column j + 1 is E."""
        return self._run.lattice

    @property
    def step(self) -> int:
        """Steps done so far."""
        return self._run.step

    @property
    def particles(self) -> tuple[int, int]:
        """(A, B): the particles of each species, which never change."""
        return self._run.particles

    @property
    def shape(self) -> tuple[int, int]:
        """(rows, cols)"""
        return self._run.shape

    @property
    def second(self) -> int:
        """The clock second given."""
        return self._run.second

    @property
    def density(self) -> float:
        """The filling density."""
        return self._run.density

    @property
    def bias(self) -> float:
        """The probability of a favoured direction."""
        return self._run.bias

    @property
    def fill(self) -> str:
        """'bernoulli' (each site by the density, as nelvar) or 'canonical' (exact counts)."""
        return self._run.fill

    @property
    def generator(self) -> str:
        """'lcg' (nelvar's) or 'counter' (no period)."""
        return self._run.generator

    @property
    def start(self) -> str:
        """'random' (the fill), 'jam' (a compact jam and a gas), 'ring' (a
        closed band) or 'nucleus:SIZE' (a seed of SIZE particles in a gas)."""
        return self._run.start

    @_keywords
    def advance(self, steps: int, threads: int | None = None) -> None:
        """Steps the run `steps` times without the GIL, on `threads` threads from
        now on when given. Ctrl-C stops it between two steps with
        KeyboardInterrupt, the steps done so far kept."""
        self._run.advance(steps, threads)

    @_keywords
    def record(self, steps: int, every: int = 1) -> Recording:
        """Steps the run `steps` times and returns a Recording: the states every
        `every` steps (the first before the first step), and every step's
        departures and net current."""
        return Recording(self._run.record(steps, every), self._parameters())

    @_keywords
    def png(self, site: int | None = None) -> bytes:
        """The lattice now as a PNG in the pictures' colours, `site` pixels a
        site (by default 2 to 8, by the size)."""
        return self._run.png(_site_pixels(*self.shape) if site is None else site)

    def _repr_png_(self):
        return self.png()

    def _repr_html_(self):
        return _figure(self.png(), repr(self))

    def _parameters(self):
        rows, cols = self.shape
        return (f"nelvar.Run({self.second!r}, density={self.density!r}, bias={self.bias!r}, "
                f"size=({rows}, {cols}), fill={self.fill!r}, generator={self.generator!r}, "
                f"start={self.start!r})")

    def __repr__(self):
        return f"{self._parameters()}, step {self.step}"


Run.__doc__ = Run.__doc__.rstrip(" ") + _keyword_lines("run") + "\n    "


class Check:
    """What nelvar.check found in a report."""

    __slots__ = ("_check",)

    def __init__(self, found):
        self._check = found

    @property
    def seconds(self) -> list[int]:
        """The clock seconds whose run gives every line (two, S and S + 2**31), or an empty list."""
        return self._check.seconds

    @property
    def ok(self) -> bool:
        """Whether every line matches a run of nelvar."""
        return self._check.ok

    @property
    def message(self) -> str:
        """nelvar-view --check's line: the run found, or the first line that differs."""
        return self._check.message

    @property
    def kind(self) -> str:
        """'dense' or 'sparse' when ok, else ''."""
        return self._check.kind

    def __bool__(self) -> bool:
        """Whether every line matches a run of nelvar."""
        return self.ok

    def __repr__(self):
        return f"nelvar.Check(ok={self.ok}, message={self.message!r})"


class ScanTables(collections.namedtuple("ScanTables", ["runs", "summary", "phase", "survival"])):
    """The tables of nelvar.scan(..., summary=, phase=, survival=): the runs
    table and those asked for, each None when not asked for. In a notebook it
    shows the scan's picture, nelvar-scan --svg's bytes for these runs;
    svg(path) writes it, and plot() draws its jammed share and onsets on
    matplotlib axes of your own figure."""

    # (the runs table's text, the onset times, the picture's caption) of the
    # scan that made it; a ScanTables made by hand has them from its runs.
    _source = None

    def _picture_source(self):
        if self._source is not None:
            return self._source
        runs = self.runs
        text = _runs_text(runs)
        columns = {str(name): np.asarray(runs[name]) for name in
                   (runs.columns if hasattr(runs, "columns") else runs)}
        count = len(columns["second"])
        if count == 0:
            return text, None, "0 runs"
        key = [name for name in ("density", "bias", "rows", "cols", "warmup", "measure", "start")
               if name in columns]
        first = [columns[name][0] for name in key]
        per = int(np.logical_and.reduce([columns[n] == v for n, v in zip(key, first)]).sum())
        caption = (f"{count} runs of {int(columns['steps'][0])} steps, {per} per point from "
                   f"second {int(columns['second'][0])}")
        return text, None, caption

    @_keywords
    def svg(self, path: _Path | None = None) -> str:
        """The scan's picture, the SVG nelvar-scan --svg writes for these runs
        (with the onset times the scan was given); with `path` also written
        there, whole or not at all."""
        text, times, caption = self._picture_source()
        picture = _nelvar.scan_picture(text, times or None, caption, _warn)
        if path is not None:
            _nelvar.write_table(os.fspath(path), picture, _warn)
        return picture

    def _repr_svg_(self):
        return self.svg()

    @_keywords
    def plot(self, axes: "Sequence[matplotlib.axes.Axes] | None" = None,
             bias: float | None = None) -> "Sequence[matplotlib.axes.Axes]":
        """Draws the jammed share against the density (left) and the onset
        rho50 (right: against the observation time when the phase table has
        several, else against 1/L) on two matplotlib axes, a colour for each
        size as in the scan's picture; `bias` picks one bias (default: the
        first). Without `axes` it makes a figure of two; returns the axes."""
        import matplotlib.pyplot as plt
        summary = self.summary if self.summary is not None else _summary_quietly(self.runs)
        onsets = self.phase if self.phase is not None else _phase_quietly(self.runs)
        summary, onsets = _frame(summary), _frame(onsets)
        if bias is None:
            bias = summary.bias.iloc[0]
        if axes is None:
            _, axes = plt.subplots(1, 2, figsize=(10, 3.8), layout="constrained")
        share_axes, onset_axes = axes
        # The picture's colours: a size's rank among the scan's sizes (by sites).
        areas = sorted({r * c for r, c in zip(summary.rows, summary.cols)})
        colours = {(r, c): _nelvar.size_colour(areas.index(r * c) / (len(areas) - 1)
                                               if len(areas) > 1 else 0.35)
                   for r, c in zip(summary.rows, summary.cols)}
        points = summary[summary.bias == bias]
        for (rows, cols), curve in points.groupby(["rows", "cols"], sort=False):
            curve = curve.sort_values("density")
            share_axes.errorbar(curve.density, curve.p_jam,
                                yerr=[curve.p_jam - curve.p_jam_low, curve.p_jam_high - curve.p_jam],
                                marker=".", capsize=2, color=colours[(rows, cols)],
                                label=f"{rows} × {cols}")
        share_axes.axhline(0.5, color="grey", linewidth=0.8)
        share_axes.set(xlabel="density (particles per site)", ylabel="p_jam, 95 % interval",
                       title=f"Jammed share, bias {bias:g}", ylim=(-0.02, 1.02))
        share_axes.legend(fontsize="small")
        lines = onsets[(onsets.bias == bias) & (onsets.bracketed == 1)]
        times = sorted(set(lines.onset_time)) if "onset_time" in lines else []
        by_time = len(times) > 1
        for (rows, cols), curve in lines.groupby(["rows", "cols"], sort=False):
            x = curve.onset_time if by_time else 1 / np.sqrt(curve.rows * curve.cols)
            onset_axes.errorbar(x, curve.rho50, yerr=[curve.rho50 - curve.rho50_low,
                                                       curve.rho50_high - curve.rho50],
                                marker="o", capsize=3, color=colours[(rows, cols)],
                                label=f"{rows} × {cols}")
        if by_time:
            onset_axes.set_xscale("log")
        onset_axes.set(xlabel="T, steps from the start" if by_time else "1/L = 1/√(R·C)",
                       ylabel="ρ50", title="Onset against time" if by_time else "Onset against size")
        if lines.empty:
            onset_axes.text(0.5, 0.5, "no onset bracketed", ha="center", va="center",
                            transform=onset_axes.transAxes)
        return axes


def _frame(table):
    import pandas
    return table if isinstance(table, pandas.DataFrame) else pandas.DataFrame(table)


class _Progress:
    """progress=True: a tqdm bar where tqdm is installed (a widget in Jupyter
    where ipywidgets is too), else a line on standard error every few seconds."""

    every = 5.0  # seconds between two lines of text

    def __init__(self, unit, name="nelvar.scan"):
        self._unit = unit
        self._name = name
        self._bar = None
        self._start = time.monotonic()
        self._shown = None
        self._closed = False

    def __call__(self, done, total):
        if self._bar is None:
            # With standard error closed (2>&-: sys.stderr is None) progress has nowhere
            # to go: none then, and never onto standard output, where a table may be.
            stream = sys.stderr
            self._closed = stream is None or getattr(stream, "closed", False)
            self._bar = not self._closed and self._tqdm(total) or False
        if self._bar:
            self._bar.update(done - self._bar.n)
            return
        if self._closed:
            return
        now = time.monotonic()
        if done < total and self._shown is not None and now - self._shown < self.every:
            return
        self._shown = now
        share = 100 * done // total if total else 100
        print(f"{self._name}: {done} of {total} {self._unit} ({share}%), "
              f"{now - self._start:.0f} s", file=sys.stderr, flush=True)

    def _tqdm(self, total):
        try:
            from tqdm import tqdm
        except ImportError:
            return None
        shell = getattr(sys.modules.get("IPython"), "get_ipython", lambda: None)()
        if shell is not None and "IPKernelApp" in getattr(shell, "config", {}):
            try:
                import ipywidgets  # noqa: F401 (tqdm's widget needs it)
                from tqdm.notebook import tqdm
            except ImportError:
                pass
        return tqdm(total=total, unit=self._unit, desc=self._name)

    def close(self):
        if self._bar:
            self._bar.close()


def _scan(given, progress, summary, phase, survival):
    onset_times = given["onset_times"]
    if onset_times is not None and not phase:
        raise ValueError("onset_times: the phase table's times, for phase=True")
    bar = _Progress("runs") if progress else None
    try:
        text, times, caption = _nelvar.scan(given, bar, _warn)
    finally:
        if bar is not None:
            bar.close()
    wanted = [name for name, asked in (("summary", summary), ("phase", phase),
                                       ("survival", survival)) if asked]
    if not wanted:
        return _nelvar.table(text)
    tables = dict(zip(wanted, _nelvar.statistics(text, wanted, times or None, _warn)))
    result = ScanTables(_nelvar.table(text), *(_nelvar.table(tables[name]) if name in tables
                                               else None for name in ("summary", "phase", "survival")))
    result._source = (text, times, caption)
    return result


scan = _keywords(_defined(
    f"def scan({_signature('scan')}, progress: bool = False, summary: bool = False, "
    "phase: bool = False, survival: bool = False"
    ") -> 'pandas.DataFrame | dict[str, numpy.ndarray] | ScanTables':\n"
    f"    return _scan({_arguments('scan')}, progress, summary, phase, survival)\n",
    "scan", "scan"))
scan.__doc__ = """Runs nelvar-scan's scan in this process and returns its runs table: a
    pandas.DataFrame, or a dict of NumPy arrays without pandas, with the
    program's columns and values (as pandas.read_csv reads its -o file).

    The keywords are the program's options, None for the program's default:
    density and bias a number, a list of them, or the program's LIST text;
    size N, (rows, cols), 'RxC' or a list of them; warmup and measure whole
    numbers or lists, instead of steps; start a name or a list of them (each
    a branch of every point); shard (K, N) or 'K/N':
""" + _keyword_lines("scan") + """

    progress shows a tqdm bar (in Jupyter as on a terminal), or without tqdm
    a line of text every few seconds. With summary, phase or survival it
    returns a ScanTables of the runs table and those tables, as nelvar.summary,
    nelvar.phase and nelvar.survival give them; onset_times is for phase. Bad
    values raise ValueError with the program's message; Ctrl-C raises
    KeyboardInterrupt.
    """


FfsTables = collections.namedtuple("FfsTables", ["interfaces", "rate", "states"])
FfsTables.__doc__ = """The results of nelvar.ffs: the FFS table (one line per point and
interface), the rate table (one line per point) and, per point, the states
kept at its last interface, each a Run that goes on from that state (its
second None, its stream one of its own): .lattice, .png(), .advance()."""


@_keywords
def ffs(interfaces: _Whole | str, density: _Probabilities = 0.12, bias: _Probabilities = 0.9,
        size: _Size | Sequence[_Size] = 128, warmup: int = 1000, measure: int = 100000,
        basin: int | None = None, trials: int = 100, every: int | None = None,
        first_second: int = 1700000000, threads: int | None = None,
        progress: bool = False) -> FfsTables:
    """Forward flux sampling of the jam's nucleation at every point, as
    nelvar-scan --ffs runs it, in this process: returns FfsTables(interfaces,
    rate, states), the tables as DataFrames (dicts of arrays without pandas).

    interfaces are --ffs: the largest cluster's sizes, increasing (a list or
    the program's LIST text), or 'auto' / 'auto:END' for a pilot to place
    them; basin is --ffs-basin, trials --ffs-trials and every --ffs-every;
    warmup and measure the window of stage 0's free runs (a trial gives up
    after measure steps). The rate table has ffs_rate with its 95% interval,
    ffs_ancestors, the critical nucleus ffs_critical and the bootstrap over
    ancestors; states holds, per point, a Run for each state kept at its last
    interface, going on from there. A rate that is only
    an upper bound (a stage without success) has ffs_rate empty and warns.
    The same numbers for any threads. progress shows a bar named nelvar.ffs.
    Bad values raise ValueError with the program's message."""
    bar = _Progress("trials", "nelvar.ffs") if progress else None
    try:
        table, rate, states = _nelvar.ffs(interfaces, density, bias, size, warmup, measure, basin,
                                          trials, every, first_second, threads, bar, _warn)
    finally:
        if bar is not None:
            bar.close()
    return FfsTables(_nelvar.table(table), _nelvar.table(rate),
                     [[_kept_run(state) for state in point] for point in states])


def _committor(given, progress):
    bar = _Progress("runs", "nelvar.committor") if progress else None
    try:
        text = _nelvar.committor(given, bar, _warn)
    finally:
        if bar is not None:
            bar.close()
    return _nelvar.table(text)


committor = _keywords(_defined(
    f"def committor({_signature('committor')}, progress: bool = False) -> _Table:\n"
    f"    return _committor({_arguments('committor')}, progress)\n",
    "committor", "committor"))
committor.__doc__ = """The committor by seeding, as nelvar-scan --committor-sizes runs it, in
    this process: from a nucleus of each of `sizes` particles (--start
    nucleus:n) at every point, `runs` runs each stepped until the largest
    cluster holds `target` particles (reached) or falls below `basin` (fell),
    looked at every `every` steps. Returns the --committor table, one line per
    point and size: runs, reached, the share of decided runs that reached with
    its exact 95% interval, and the undecided runs (a DataFrame, or a dict of
    arrays without pandas). To set it beside nelvar.ffs, join on density,
    bias, rows, cols and basin, with n against lambda.

    The keywords are the program's options, None for the program's default:
""" + _keyword_lines("committor") + """

    Runs that decided neither way within their steps warn. The same table
    for any threads; progress shows a bar named nelvar.committor. Bad values raise
    ValueError with the program's message; Ctrl-C raises KeyboardInterrupt.
    """


def _kept_run(state):
    """A Run around the module's run of a kept state."""
    run = Run.__new__(Run)
    run._run = state
    return run


def _runs_text(runs):
    """The runs table as nelvar-scan writes it, from a DataFrame or a dict of columns."""
    if hasattr(runs, "columns") and hasattr(runs, "to_numpy"):
        columns = {str(name): runs[name].to_numpy() for name in runs.columns}
    elif isinstance(runs, Mapping):
        columns = {str(name): np.asarray(values) for name, values in runs.items()}
    else:
        raise TypeError("runs: expected the runs table (a DataFrame or a dict of arrays), not "
                        + type(runs).__name__)
    return _nelvar.runs_text(list(columns), list(columns.values()))


def _statistics(runs, name, path, onset_times=None, size=None, time=None):
    [text] = _nelvar.statistics(_runs_text(runs), [name], onset_times, _warn, size, time)
    if path is not None:
        _nelvar.write_table(os.fspath(path), text, _warn)
    return _nelvar.table(text)


def _quiet_statistics(runs, name):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", NelvarWarning)
        return _statistics(runs, name, None)


def _summary_quietly(runs):
    return _quiet_statistics(runs, "summary")


def _phase_quietly(runs):
    return _quiet_statistics(runs, "phase")


@_keywords
def summary(runs: _Runs, path: _Path | None = None) -> _Table:
    """nelvar-scan's --summary table of a runs table (nelvar.scan's, or a dict
    of arrays with its columns): one line per point, with the jammed share and
    its interval, each branch's means, the order parameter, the jam time, the
    nucleation rate, the rate fitted against the real density (rate_fit,
    rate_factor) and the survival's Weibull exponent (weibull_k).
    With `path` the table is also written there, the bytes of the program's file, whole or
    not at all (OSError, the old file as it was)."""
    return _statistics(runs, "summary", path)


@_keywords
def phase(runs: _Runs, onset_times: _Whole | None = None, path: _Path | None = None) -> _Table:
    """nelvar-scan's --phase table of a runs table: per bias, size, window,
    start and ramp, the onset density rho50 where the fitted jammed share
    crosses 1/2, with its bootstrap interval: of the runs jammed at the end of
    their window, or with `onset_times` (steps from the start, as
    --onset-times) of those jammed by each time, a line per curve and time. A
    curve whose densities do not bracket the onset gives a warning saying which
    to add. A curve that begins jammed (a jam start, a ramp down) gives its
    branch's end instead (estimate 'branch_end'); rho50_predicted is the rho50
    the rate pooled from 128 x 128 on predicts for the size and time. With `path` the table is also written there, the program's bytes."""
    return _statistics(runs, "phase", path, onset_times)


@_keywords
def survival(runs: _Runs, path: _Path | None = None) -> _Table:
    """nelvar-scan's --survival table of a runs table: per point, the
    Kaplan-Meier survival of the free state at each jam time, with its
    interval. With `path` the table is also written there, the program's bytes."""
    return _statistics(runs, "survival", path)


@_keywords
def rates(runs: _Runs, size: _Size | None = None, time: int | None = None,
          path: _Path | None = None) -> _Table:
    """nelvar-scan's --rates table of a runs table: the nucleation rate per site
    and step fitted against each run's real density (a Poisson regression,
    log r linear or quadratic), per bias, size and window and pooled over the
    sizes from 128 x 128 on, at 41 densities across each fit's runs, with its
    95 % interval and the factor per 0.01 of density. With `size` (N, (rows,
    cols) or 'RxC') and `time` (steps from the start) each line also gives
    p_jam, the chance of a jam by then on that torus at its density, and
    each fit the rho50 it predicts there. Bernoulli-filled runs give a warning
    that --fill canonical removes their scatter of density. With `path` the
    table is also written there."""
    return _statistics(runs, "rates", path, size=size, time=time)


@_keywords
def check(report: str | bytes, name: str = "report") -> Check:
    """Replays a saved nelvar report (its text, str or bytes) and returns a
    Check: the clock seconds of the run that gives every line, whether it
    matches, and nelvar-view --check's message, which starts with `name`. A
    text that is not a report as nelvar writes it raises ValueError with the
    reader's message."""
    if not isinstance(name, str):
        raise TypeError(f"name: expected a str, not {type(name).__name__}")
    return Check(_nelvar.check(report, name))


def __dir__():
    """The API alone, not the modules the package imports."""
    return sorted(__all__ + ["__version__"])
