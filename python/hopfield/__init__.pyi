# The names of the hopfield module, for editors and type checkers; help() tells what each does.
from typing import Any, Iterable, Iterator, Optional, Sequence, Union

import os

import numpy as np
import numpy.typing as npt

from . import plot as plot  # hopfield.plot: matplotlib, imported on first use

Index = Union[int, np.integer]
Start = Union[str, Index, "Patterns", npt.ArrayLike]  # a stored pattern's name or index, a mixture, a file, one picked pattern, or values
Real = Union[float, int, np.floating, np.integer]

class Result(dict[str, Any]):
    """The dict of the command's --json; a table's columns too."""
    columns: Optional[dict[str, Any]]
    grid: dict[str, npt.NDArray[Any]]  # phase only
    def frame(self) -> Any: ...  # a pandas DataFrame

class Patterns:
    names: list[str]
    array: npt.NDArray[np.float64]
    shape: tuple[int, int]
    def __init__(self, names: Sequence[str], array: npt.ArrayLike, shape: Optional[tuple[int, int]] = None) -> None: ...
    def image(self, i: Index) -> npt.NDArray[np.float64]: ...
    def __len__(self) -> int: ...
    # A name, an index, a slice, or a list of names and indices: those patterns, as Patterns.
    def __getitem__(self, key: Union[str, Index, slice, Sequence[Union[str, Index]]]) -> Patterns: ...
    def __iter__(self) -> Iterator[Patterns]: ...  # each pattern as Patterns of one
    def __contains__(self, name: object) -> bool: ...
    def __array__(self, dtype: Any = None, copy: Optional[bool] = None) -> npt.NDArray[Any]: ...
    def __add__(self, other: Patterns) -> Patterns: ...

def load(path: str, *more: str) -> Patterns: ...

class Memory:
    def __init__(
        self,
        patterns: Union[Patterns, npt.ArrayLike],
        rule: str = "hebb",
        *,
        names: Optional[Sequence[str]] = None,
        shape: Optional[tuple[int, int]] = None,
        degree: Optional[int] = None,
        beta: Optional[Real] = None,
        sequence: Optional[Real] = None,
        delay: Optional[int] = None,
        order: Union[str, Sequence[str], None] = None,
        activity: Optional[Real] = None,
        threshold: Optional[Real] = None,
        margin: Optional[Real] = None,
        max_epochs: Optional[int] = None,
        clip: Optional[bool] = None,
        connections: Optional[Real] = None,
        dilution: Optional[str] = None,  # "symmetric" or "asymmetric"
        seed: Optional[int] = None,  # of the connections kept
    ) -> None: ...
    @staticmethod
    def from_weights(
        weights: npt.ArrayLike, patterns: Union[Patterns, npt.ArrayLike], *, names: Optional[Sequence[str]] = None,
        shape: Optional[tuple[int, int]] = None,
    ) -> Memory: ...  # the weights run as given; the patterns what states are measured against
    def recall(
        self,
        start: Start,
        *,
        flip: Optional[Real] = None,
        hide: Optional[str] = None,
        redraw: Optional[Real] = None,
        clamp: Union[str, os.PathLike[str], npt.ArrayLike, None] = None,  # SIDE:FRACTION, a file, or a mask
        update: Optional[str] = None,
        tie: Optional[str] = None,
        states: Optional[str] = None,
        max_steps: Optional[int] = None,
        seed: Optional[int] = None,
        beta: Optional[Real] = None,
        temperature: Optional[Real] = None,
    ) -> Result: ...
    def recall_many(
        self,
        starts: Union[npt.ArrayLike, Sequence[Union[str, Index]], Start],
        *,
        trials: Optional[int] = None,
        flip: Optional[Real] = None,
        hide: Optional[str] = None,
        redraw: Optional[Real] = None,
        clamp: Union[str, os.PathLike[str], npt.ArrayLike, None] = None,  # SIDE:FRACTION, a file, or a mask
        update: Optional[str] = None,
        tie: Optional[str] = None,
        states: Optional[str] = None,
        max_steps: Optional[int] = None,
        seed: Optional[int] = None,
        temperature: Optional[Real] = None,
    ) -> Result: ...
    def map(
        self,
        *,
        update: Optional[str] = None,
        tie: Optional[str] = None,
        states: Optional[str] = None,
        max_steps: Optional[int] = None,
        seed: Optional[int] = None,
    ) -> Result: ...
    def beta_sweep(
        self,
        start: Start,
        beta: Union[str, Iterable[Real]] = "0.01:100:1.6",
        *,
        flip: Optional[Real] = None,
        hide: Optional[str] = None,
        max_steps: Optional[int] = None,
        seed: Optional[int] = None,
    ) -> Result: ...
    def energy(self, state: npt.ArrayLike) -> float: ...
    def overlaps(self, state: npt.ArrayLike) -> npt.NDArray[np.float64]: ...
    def image(self, state: npt.ArrayLike) -> npt.NDArray[np.float64]: ...
    @property
    def weights(self) -> npt.NDArray[np.float64]: ...
    @property
    def patterns(self) -> Patterns: ...
    @property
    def names(self) -> list[str]: ...
    @property
    def shape(self) -> tuple[int, int]: ...
    @property
    def rule(self) -> str: ...
    @property
    def degree(self) -> int: ...
    @property
    def beta(self) -> Optional[float]: ...
    @property
    def sequence(self) -> Optional[float]: ...
    @property
    def delay(self) -> Optional[int]: ...
    @property
    def activity(self) -> Optional[float]: ...
    @property
    def threshold(self) -> Optional[float]: ...
    @property
    def pattern_overlaps(self) -> npt.NDArray[np.float64]: ...
    @property
    def margin(self) -> Optional[float]: ...
    @property
    def clip(self) -> bool: ...
    @property
    def connections(self) -> Optional[float]: ...
    @property
    def dilution(self) -> Optional[str]: ...
    @property
    def learning(self) -> Optional[dict[str, Any]]: ...  # the perceptron's: margin, epochs, max_epochs, rows_short
    @property
    def activities(self) -> npt.NDArray[np.float64]: ...
    @property
    def mean_activity(self) -> float: ...

def boltzmann(
    patterns: Union[Patterns, npt.ArrayLike],
    hidden: int,
    *,
    progress: bool = False,
    connect: Optional[str] = None,  # "all", "restricted" or a plan such as "v0-3:h,v4-7:h,h:h"
    method: Optional[str] = None,  # "exact", "sample" or "cd"
    cd: Optional[int] = None,
    epochs: Optional[int] = None,
    rate: Optional[Real] = None,
    seed: Optional[int] = None,
    samples: Optional[int] = None,
) -> Result: ...

class Boltzmann:
    def __init__(
        self,
        hidden: int,
        *,
        connect: Optional[str] = None,
        method: Optional[str] = None,
        cd: Optional[int] = None,
        epochs: Optional[int] = None,
        rate: Optional[Real] = None,
        seed: Optional[int] = None,
    ) -> None: ...
    def fit(self, patterns: Union[Patterns, npt.ArrayLike], epochs: Optional[int] = None, *, progress: bool = False) -> "Boltzmann": ...
    def sample(
        self,
        count: int = 10,
        *,
        sweeps: int = 1,
        start: Optional[npt.ArrayLike] = None,
        clamp: Optional[npt.ArrayLike] = None,
        seed: Optional[int] = None,
    ) -> npt.NDArray[np.uint8]: ...
    def log_likelihood(self, patterns: Union[Patterns, npt.ArrayLike]) -> Optional[float]: ...
    def hidden(self, patterns: Union[Patterns, npt.ArrayLike]) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def weights(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def biases(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def curve(self) -> list[Optional[float]]: ...
    @property
    def visible(self) -> Optional[int]: ...
    @property
    def hidden_units(self) -> int: ...
    @property
    def method(self) -> str: ...
    @property
    def connect(self) -> str: ...

def capacity(
    neurons: int,
    count: Union[str, Iterable[int]] = "10:200:10",
    *,
    progress: bool = False,
    client: Any = None,  # a dask.distributed.Client
    trials: Optional[int] = None,
    noise: Optional[Real] = None,
    rule: Optional[str] = None,
    degree: Optional[int] = None,
    beta: Optional[Real] = None,
    update: Optional[str] = None,
    tie: Optional[str] = None,
    states: Optional[str] = None,
    max_steps: Optional[int] = None,
    seed: Optional[int] = None,
    activity: Optional[Real] = None,
    threshold: Optional[Union[Real, str]] = None,  # a theta, or "best"
    margin: Optional[Real] = None,
    max_epochs: Optional[int] = None,
    clip: Optional[bool] = None,
    connections: Optional[Real] = None,
    dilution: Optional[str] = None,
) -> Result: ...

def phase(
    neurons: int,
    load: Union[str, Real, Iterable[Real]],
    temperature: Union[str, Real, Iterable[Real]],
    *,
    progress: bool = False,
    client: Any = None,  # a dask.distributed.Client
    trials: Optional[int] = None,
    sweeps: Optional[int] = None,
    rule: Optional[str] = None,
    seed: Optional[int] = None,
) -> Result: ...

def random_patterns(count: int, neurons: int, *, seed: int | None | np.random.Generator = 1, trial: int = 0) -> Patterns: ...
def checkerboard(rows: int, columns: int) -> Patterns: ...  # one pattern, named checkerboard
def flip(state: npt.ArrayLike, k: Real, *, seed: int = 1) -> npt.NDArray[np.float64]: ...
def example(name: str) -> Patterns: ...  # the examples that come with the package: example("letters")
def examples() -> list[str]: ...

__version__: str
