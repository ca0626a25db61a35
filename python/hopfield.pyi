# The names of the hopfield module, for editors and type checkers; help() tells what each does.
from typing import Any, Iterable, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

Options = Any  # every option of the command, as a keyword of the same name ('-' as '_')

class Patterns:
    names: list[str]
    array: npt.NDArray[np.float64]
    shape: tuple[int, int]
    def __len__(self) -> int: ...

def load(path: str, *more: str) -> Patterns: ...

class Memory:
    def __init__(
        self,
        patterns: Union[Patterns, npt.ArrayLike],
        rule: str = "hebb",
        *,
        names: Optional[Sequence[str]] = None,
        shape: Optional[tuple[int, int]] = None,
        degree: int = 3,
        beta: Optional[float] = None,
    ) -> None: ...
    def recall(
        self,
        start: Union[str, int, npt.ArrayLike],
        *,
        flip: Optional[int] = None,
        hide: Optional[str] = None,
        update: Optional[str] = None,
        tie: Optional[str] = None,
        states: Optional[str] = None,
        max_steps: Optional[int] = None,
        seed: Optional[int] = None,
        beta: Optional[float] = None,
        temperature: Optional[float] = None,
        **options: Options,
    ) -> dict[str, Any]: ...
    def map(
        self,
        *,
        update: Optional[str] = None,
        tie: Optional[str] = None,
        states: Optional[str] = None,
        max_steps: Optional[int] = None,
        **options: Options,
    ) -> dict[str, Any]: ...
    def beta_sweep(
        self,
        start: Union[str, int, npt.ArrayLike],
        beta: Union[str, Iterable[float]] = "0.01:100:1.6",
        *,
        flip: Optional[int] = None,
        hide: Optional[str] = None,
        max_steps: Optional[int] = None,
        seed: Optional[int] = None,
        **options: Options,
    ) -> dict[str, Any]: ...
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
    def beta(self) -> Optional[float]: ...

def capacity(
    neurons: int,
    count: Union[str, Iterable[int]] = "10:200:10",
    *,
    progress: bool = False,
    trials: Optional[int] = None,
    noise: Optional[float] = None,
    rule: Optional[str] = None,
    degree: Optional[int] = None,
    beta: Optional[float] = None,
    update: Optional[str] = None,
    tie: Optional[str] = None,
    states: Optional[str] = None,
    max_steps: Optional[int] = None,
    seed: Optional[int] = None,
    **options: Options,
) -> dict[str, Any]: ...

def phase(
    neurons: int,
    load: Union[str, float, Iterable[float]],
    temperature: Union[str, float, Iterable[float]],
    *,
    progress: bool = False,
    trials: Optional[int] = None,
    sweeps: Optional[int] = None,
    rule: Optional[str] = None,
    seed: Optional[int] = None,
    **options: Options,
) -> dict[str, Any]: ...
