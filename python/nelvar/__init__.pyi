# The types of the package nelvar, for editors and type checkers. Its
# docstrings are in __init__.py alone; the tests check that every signature
# here is the one the package has.
import os
from collections.abc import Iterable, Mapping, Sequence
from typing import NamedTuple, TypeAlias

import numpy
import numpy as np
import numpy.typing as npt
import pandas

__version__: str

_Probabilities: TypeAlias = float | str | Iterable[float | str]
_Size: TypeAlias = int | str | tuple[int, int]
_Whole: TypeAlias = int | str | Iterable[int]
_Path: TypeAlias = str | os.PathLike
_Table: TypeAlias = "pandas.DataFrame | dict[str, numpy.ndarray]"
_Runs: TypeAlias = "pandas.DataFrame | Mapping[str, Sequence]"

class Recording:
    @property
    def states(self) -> npt.NDArray[np.uint8]: ...
    @property
    def departures(self) -> npt.NDArray[np.int32]: ...
    @property
    def current(self) -> npt.NDArray[np.int64]: ...
    @property
    def first_step(self) -> int: ...
    @property
    def every(self) -> int: ...
    def to_gif(self, path: _Path) -> None: ...
    def to_html(self, path: _Path) -> None: ...
    def png(self, index: int = -1, site: int | None = None) -> bytes: ...

class Run:
    def __init__(
        self,
        second: int,
        density: float = 0.5,
        bias: float = 0.9,
        size: _Size = (30, 30),
        fill: str = "bernoulli",
        generator: str = "lcg",
        start: str = "random",
        threads: int | None = None,
    ) -> None: ...
    @property
    def lattice(self) -> npt.NDArray[np.uint8]: ...
    @property
    def step(self) -> int: ...
    @property
    def particles(self) -> tuple[int, int]: ...
    @property
    def shape(self) -> tuple[int, int]: ...
    @property
    def second(self) -> int: ...
    @property
    def density(self) -> float: ...
    @property
    def bias(self) -> float: ...
    @property
    def fill(self) -> str: ...
    @property
    def generator(self) -> str: ...
    @property
    def start(self) -> str: ...
    def advance(self, steps: int, threads: int | None = None) -> None: ...
    def record(self, steps: int, every: int = 1) -> Recording: ...
    def png(self, site: int | None = None) -> bytes: ...

class Check:
    @property
    def seconds(self) -> list[int]: ...
    @property
    def ok(self) -> bool: ...
    @property
    def message(self) -> str: ...
    @property
    def kind(self) -> str: ...
    def __bool__(self) -> bool: ...

class ScanTables(NamedTuple):
    runs: pandas.DataFrame | dict[str, np.ndarray]
    summary: pandas.DataFrame | dict[str, np.ndarray] | None
    phase: pandas.DataFrame | dict[str, np.ndarray] | None
    survival: pandas.DataFrame | dict[str, np.ndarray] | None

def scan(
    density: _Probabilities = "0.05:0.95:0.05",
    bias: _Probabilities = 0.9,
    size: _Size | Sequence[_Size] = 30,
    steps: int | None = None,
    warmup: _Whole | None = None,
    measure: _Whole | None = None,
    sample_every: int | None = None,
    fill: str = "bernoulli",
    generator: str = "lcg",
    start: str | Iterable[str] = "random",
    ramp: str = "none",
    runs: int = 100,
    first_second: int = 1700000000,
    threads: int | None = None,
    shard: str | tuple[int, int] | None = None,
    progress: bool = False,
    summary: bool = False,
    phase: bool = False,
    survival: bool = False,
    onset_times: _Whole | None = None,
) -> "pandas.DataFrame | dict[str, numpy.ndarray] | ScanTables": ...
class FfsTables(NamedTuple):
    interfaces: pandas.DataFrame | dict[str, np.ndarray]
    rate: pandas.DataFrame | dict[str, np.ndarray]
    states: list[list[np.ndarray]]

def ffs(
    interfaces: _Whole | str,
    density: _Probabilities = 0.12,
    bias: _Probabilities = 0.9,
    size: _Size | Sequence[_Size] = 128,
    warmup: int = 1000,
    measure: int = 100000,
    basin: int | None = None,
    trials: int = 100,
    every: int | None = None,
    first_second: int = 1700000000,
    threads: int | None = None,
    progress: bool = False,
) -> FfsTables: ...
def summary(runs: _Runs, path: _Path | None = None) -> _Table: ...
def phase(runs: _Runs, onset_times: _Whole | None = None, path: _Path | None = None) -> _Table: ...
def survival(runs: _Runs, path: _Path | None = None) -> _Table: ...
def check(report: str | bytes, name: str = "report") -> Check: ...
