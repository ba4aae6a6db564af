"""The nelvar two-species driven lattice gas, from Python (type stub)."""

from typing import Iterable, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Probabilities = Union[float, str, Iterable[Union[float, str]]]
_Size = Union[int, str, Tuple[int, int]]

class Recording:
    """The states and step counts of Run.record(steps, every)."""

    @property
    def states(self) -> npt.NDArray[np.uint8]:
        """(steps // every + 1, rows, cols): 0 empty, 1 A, 2 B; the first before the first step."""
    @property
    def departures(self) -> npt.NDArray[np.int32]:
        """(steps, 2, 4): departures of species A, B by direction N, E, S, O."""
    @property
    def current(self) -> npt.NDArray[np.int64]:
        """(steps,): each step's net current, the report's TOT."""
    @property
    def first_step(self) -> int: ...
    @property
    def every(self) -> int: ...

class Run:
    """One run, seeded with a clock second as nelvar seeds itself."""

    def __init__(
        self,
        second: int,
        density: float = 0.5,
        bias: float = 0.9,
        size: _Size = (30, 30),
        fill: str = "bernoulli",
        generator: str = "lcg",
        start: str = "random",
        threads: Optional[int] = None,
    ) -> None: ...
    @property
    def lattice(self) -> npt.NDArray[np.uint8]:
        """The lattice now, (rows, cols): 0 empty, 1 A, 2 B."""
    @property
    def step(self) -> int: ...
    @property
    def particles(self) -> Tuple[int, int]: ...
    @property
    def shape(self) -> Tuple[int, int]: ...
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
    def advance(self, steps: int, threads: Optional[int] = None) -> None: ...
    def record(self, steps: int, every: int = 1) -> Recording: ...

class Check:
    """What nelvar.check found in a report."""

    @property
    def seconds(self) -> list[int]: ...
    @property
    def ok(self) -> bool: ...
    @property
    def message(self) -> str: ...
    @property
    def kind(self) -> str: ...
    def __bool__(self) -> bool: ...

def scan(
    density: _Probabilities = "0.05:0.95:0.05",
    bias: _Probabilities = 0.9,
    size: Union[_Size, Sequence[_Size]] = 30,
    steps: Optional[int] = None,
    warmup: Union[None, int, str, Iterable[int]] = None,
    measure: Union[None, int, str, Iterable[int]] = None,
    sample_every: Optional[int] = None,
    fill: str = "bernoulli",
    generator: str = "lcg",
    start: Union[str, Iterable[str]] = "random",
    ramp: str = "none",
    runs: int = 100,
    first_second: int = 1700000000,
    threads: Optional[int] = None,
    shard: Union[None, str, Tuple[int, int]] = None,
    progress: bool = False,
) -> "pandas.DataFrame | dict[str, np.ndarray]":
    """The runs table of nelvar-scan for these options."""

def check(report: Union[str, bytes], name: str = "report") -> Check:
    """Replays a saved nelvar report, as nelvar-view --check."""
