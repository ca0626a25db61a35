"""Pictures of patterns, runs and memories, as the course's notebooks draw them: hopfield.plot.

patterns(p) the stored patterns as grids, run(result) a recall as a film strip over its overlaps
and energy, weights(memory) the weight matrix, overlaps(p) the patterns' overlaps with each other.
Each returns its matplotlib Figure. A figure of their own is made through pyplot, so plt.show()
shows it and a notebook shows it at the cell's end (end the line with ; or assign the figure, or
the notebook shows it twice); ax= draws on an Axes of yours instead.
"""
from __future__ import annotations

import math
import numbers
from collections.abc import Mapping
from typing import Any

import matplotlib
import matplotlib.pyplot as plt
import numpy as np
from matplotlib.axes import Axes
from matplotlib.figure import Figure
from matplotlib.gridspec import GridSpecBase
from matplotlib.ticker import FuncFormatter, MaxNLocator

from ._core import Memory, Patterns

__all__ = ["overlaps", "patterns", "run", "weights"]

# A pattern's cell is on at +1 and off at -1: on is ink, as the .cells files' O is; the scale is
# fixed so that a grey means a value between, never a rescaling of the picture's own values.
_CELLS = {"cmap": "gray_r", "vmin": -1, "vmax": 1, "interpolation": "nearest"}
# The lab's convention for many overlaps: the few patterns a run comes near, in colour and named;
# the others grey, there to show that they stay near 0.
_NAMED_OVERLAPS = 4
_PANEL = 1.1  # inches a side of one pattern's grid; 10 across fit a notebook's width
_LEFT_OVER = "#b3cde0"  # the cells of a folded grid past the last neuron


# ---- Arguments ----------------------------------------------------------------------------------

def _patterns_of(p: Any, call: str) -> Patterns:
    if isinstance(p, Memory):
        return p.patterns
    if isinstance(p, Patterns):
        return p
    raise TypeError(f"plot.{call}: p takes hopfield.Patterns or a hopfield.Memory, not {type(p).__name__}")


def _whole(value: Any, call: str, name: str, least: int) -> int:
    if not isinstance(value, numbers.Integral) or isinstance(value, bool):
        raise TypeError(f"plot.{call}: {name} takes a whole number, not {type(value).__name__}")
    if value < least:
        raise ValueError(f"plot.{call}: {name}: {value} is not a whole number of {least} or more")
    return int(value)


def _axes(ax: Any, call: str) -> Axes | None:
    if ax is not None and not isinstance(ax, Axes):
        raise TypeError(f"plot.{call}: ax takes a matplotlib Axes to draw on, not {type(ax).__name__}")
    return ax


def _root(container: Any) -> Figure:
    # An Axes of a SubFigure has the SubFigure as its .figure; the Figure is the one that saves.
    return container.figure


def _grid(ax: Axes | None, figsize: tuple[float, float], nrows: int, ncols: int, **spacing) -> tuple[Any, GridSpecBase]:
    """Where several panels go: a new figure of figsize, or the place of ax, which they take."""
    if ax is None:
        figure = plt.figure(figsize=figsize, layout="constrained")
        return figure, figure.add_gridspec(nrows, ncols, **spacing)
    container = ax.figure
    place = ax.get_subplotspec() if hasattr(ax, "get_subplotspec") else None  # add_axes gives no place in a grid
    if place is not None:
        grid = place.subgridspec(nrows, ncols, **spacing)
    else:  # an Axes put by add_axes at a rectangle of its own: the panels share that rectangle
        box = ax.get_position()
        grid = container.add_gridspec(nrows, ncols, left=box.x0, right=box.x1, bottom=box.y0, top=box.y1, **spacing)
    ax.remove()
    return container, grid


def _folded(rows: int, columns: int) -> tuple[int, int]:
    """The grid a pattern of rows x columns cells is drawn on. A grid of one row (an array's
    patterns, random_patterns') has no layout of its own, and its cells would be specks drawn as a
    strip: it is folded row by row into the squarest grid its cells fill, or failing one no more
    than 2.5 times as wide as tall, a square with its last cells left over."""
    if rows != 1 and columns != 1:
        return rows, columns
    n = rows * columns
    down = max(d for d in range(1, math.isqrt(n) + 1) if n % d == 0)
    if n // down <= 2.5 * down:
        return down, n // down
    across = math.ceil(math.sqrt(n))
    return math.ceil(n / across), across


def _cells(ax: Axes, values: np.ndarray, shape: tuple[int, int], title: str, **scale) -> None:
    """One state or pattern (its N values) on its grid of cells, without ticks: cell (0, 0) at the
    top left, as the files write it."""
    rows, columns = _folded(*shape)
    image = np.full(rows * columns, np.nan)
    image[: values.size] = values.ravel()
    # The cells a fold leaves over are no neuron: a colour no value has, not white (-1).
    cmap = matplotlib.colormaps[_CELLS["cmap"]].with_extremes(bad=_LEFT_OVER)
    ax.imshow(image.reshape(rows, columns), **{**_CELLS, "cmap": cmap, **scale})
    ax.set_xticks([])
    ax.set_yticks([])
    ax.set_title(title, fontsize="medium")


def _grid_height(shape: tuple[int, int]) -> float:
    """Inches of one panel's grid, _PANEL wide; a tall grid is capped at twice as high."""
    rows, columns = _folded(*shape)
    return _PANEL * min(rows / columns, 2.0)


# ---- The four pictures --------------------------------------------------------------------------

def patterns(p: Patterns | Memory, ax: Axes | None = None, *, columns: int | None = None) -> Figure:
    """Draws each pattern of p (hopfield.Patterns, or a Memory's patterns) as its grid of cells,
    black for +1 and white for -1 (greys between), titled with its name, in a row that wraps after
    `columns` patterns (None for up to 10 a row); patterns of one row of cells (an array's) are
    folded row by row into a near-square grid. Returns the Figure. With ax= the patterns take
    that Axes' place in its figure: one pattern is drawn on ax itself, several share its area
    (ax is removed), and the Figure returned is ax's."""
    p = _patterns_of(p, "patterns")
    ax = _axes(ax, "patterns")
    across = 10 if columns is None else _whole(columns, "patterns", "columns", 1)
    names = p.names
    count = len(names)
    if count == 0:
        raise ValueError("plot.patterns: p holds no patterns to draw")
    across = min(across, count)
    down = math.ceil(count / across)
    shape = tuple(p.shape)
    array = np.asarray(p.array)
    if count == 1 and ax is not None:
        _cells(ax, array[0], shape, names[0])
        return _root(ax.figure)
    height = _grid_height(shape) + 0.35  # and its title
    container, grid = _grid(ax, (max(_PANEL * across, 2.5), height * down), down, across)
    for i, name in enumerate(names):
        _cells(container.add_subplot(grid[i // across, i % across]), array[i], shape, name)
    return _root(container)


def run(result: Mapping[str, Any], ax: Axes | None = None, *, frames: int = 12) -> Figure:
    """Draws a recall (the dict of Memory.recall) as a film strip of its states, at most `frames`
    of them evenly spaced from the start to the end (both always shown), each titled with its step;
    beneath, each stored pattern's overlap step by step (the four that come nearest to +1 or -1 in
    colour and named, the others thin and grey), and beneath that the energy, left out for a rule
    without one (every energy NaN); returns the Figure. With ax= the panels share that Axes' area
    in its figure (ax is removed) and the Figure returned is ax's."""
    states, overlap, energy, names, rows, columns = _run_of(result)
    ax = _axes(ax, "run")
    frames = _whole(frames, "run", "frames", 2)
    count = len(states)
    # Evenly spaced from 0 to the last; with no more frames than states they are 1 or more steps
    # apart, so no two round to the same step.
    shown = np.round(np.linspace(0, count - 1, min(frames, count))).astype(int)
    has_energy = not np.isnan(energy).all()
    # A run of 0/1 states (states="binary", the covariance rule) is on at 1 and off at 0.
    scale = {"vmin": 0} if states.dtype.kind in "iu" and states.min() >= 0 else {}

    width = max(1.0 + 0.85 * len(shown), 7.0)
    strip = min(width / len(shown), _PANEL) * (_grid_height((rows, columns)) / _PANEL) + 0.3
    heights = [strip, 2.4] + ([1.5] if has_energy else [])
    # On a figure of the caller's without a layout engine, room for the overlaps' title under the
    # strip's grids; a layout engine spaces the panels itself, and would add this room to its own.
    spacing = {"hspace": 0.6} if ax is not None and _root(ax.figure).get_layout_engine() is None else {}
    container, grid = _grid(ax, (width, sum(heights) + 0.5), len(heights), len(shown), height_ratios=heights,
                            **spacing)
    for j, step in enumerate(shown):
        _cells(container.add_subplot(grid[0, j]), states[step], (rows, columns), f"step {step}", **scale)

    steps = np.arange(count)
    marker = {"marker": "o", "markersize": 3} if count <= 30 else {}
    near = container.add_subplot(grid[1, :])
    peaks = np.abs(overlap).max(axis=0)
    named = sorted(np.argsort(-peaks, kind="stable")[:_NAMED_OVERLAPS].tolist())
    for i in range(len(names)):
        if i not in named:
            near.plot(steps, overlap[:, i], color="0.75", linewidth=0.8, zorder=1)
    for i in named:  # over the grey ones, in the order of the patterns
        near.plot(steps, overlap[:, i], linewidth=1.8, label=names[i], zorder=2, **marker)
    near.set_ylim(-1.08, 1.08)
    near.set_ylabel("overlap")
    near.axhline(0, color="0.5", linewidth=0.5, zorder=0)
    near.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0, fontsize="small", title="pattern")
    near.xaxis.set_major_locator(MaxNLocator(integer=True))
    end = result.get("end")
    if isinstance(end, str):
        near.set_title(f"{end} after {result['steps']} step{'' if result['steps'] == 1 else 's'}", fontsize="medium")
    bottom = near
    if has_energy:
        bottom = container.add_subplot(grid[2, :], sharex=near)
        bottom.plot(steps, energy, color="black", linewidth=1.5, **marker)
        bottom.set_ylabel("energy")
        near.tick_params(labelbottom=False)
    bottom.set_xlabel("step")
    if count == 1:  # one state: a point, which would otherwise sit on a range of width 0
        near.set_xlim(-0.5, 0.5)
    return _root(container)


def _run_of(result: Any) -> tuple[np.ndarray, np.ndarray, np.ndarray, list[str], int, int]:
    """The arrays of one run, or a TypeError that says what run() draws."""
    what = "one run's result (the dict of Memory.recall)"
    if not isinstance(result, Mapping):
        raise TypeError(f"plot.run: result takes {what}, not {type(result).__name__}")
    if np.ndim(result.get("steps", 0)) != 0:
        raise TypeError(f"plot.run: result takes {what}, not the ends of many runs (recall_many's)")
    missing = [key for key in ("states", "overlaps", "energy", "names", "rows", "columns", "steps") if key not in result]
    if missing:
        raise TypeError(f"plot.run: result takes {what}, not a dict without {', '.join(missing)}")
    states = np.asarray(result["states"])
    overlap = np.asarray(result["overlaps"], dtype=float)
    energy = np.asarray(result["energy"], dtype=float)
    rows, columns = int(result["rows"]), int(result["columns"])
    if states.ndim != 2 or states.shape[1] != rows * columns or overlap.shape != (len(states), len(result["names"])):
        raise ValueError(f"plot.run: result's states ({states.shape}) and overlaps ({overlap.shape}) are not one "
                         f"run's of {rows} x {columns} cells and {len(result['names'])} patterns")
    return states, overlap, energy, list(result["names"]), rows, columns


def weights(memory: Memory, ax: Axes | None = None) -> Figure:
    """Draws memory.weights, w_ij in row i and column j, with a colour bar: red for an excitatory
    weight and blue for an inhibitory one on a scale centred on 0, so that white is no connection;
    titled with the memory's rule; returns the Figure (ax's, when drawn on ax). The rules without
    a weight matrix (dense, exp, modern) raise memory.weights' ValueError."""
    if not isinstance(memory, Memory):
        raise TypeError(f"plot.weights: memory takes a hopfield.Memory, not {type(memory).__name__}")
    ax = _axes(ax, "weights")
    w = np.asarray(memory.weights)
    if ax is None:
        ax = plt.figure(figsize=(5.6, 4.6), layout="constrained").add_subplot()
    reach = float(np.abs(w).max()) if w.size else 0.0
    reach = reach or 1.0  # all 0 (a memory of one neuron, its diagonal 0): any symmetric scale
    image = ax.imshow(w, cmap="RdBu_r", vmin=-reach, vmax=reach, interpolation="nearest")
    ax.figure.colorbar(image, ax=ax, label="weight")
    ax.set_title(f"weights of the {memory.rule} rule", fontsize="medium")
    ax.set_xlabel("neuron j")
    ax.set_ylabel("neuron i")
    for axis in (ax.xaxis, ax.yaxis):
        axis.set_major_locator(MaxNLocator(integer=True))
    return _root(ax.figure)


def overlaps(p: Patterns | Memory, ax: Axes | None = None) -> Figure:
    """Draws the stored patterns' overlaps with each other, m_μν = ξ^μ·ξ^ν / N (1 on the diagonal
    for patterns of ±1, near 0 for patterns a memory tells apart easily), as an image on -1 to 1
    with a colour bar and the patterns' names on both axes; p is hopfield.Patterns or a Memory
    (its patterns); returns the Figure (ax's, when drawn on ax)."""
    p = _patterns_of(p, "overlaps")
    ax = _axes(ax, "overlaps")
    array = np.asarray(p.array, dtype=float)
    names = p.names
    m = array @ array.T / array.shape[1]
    if ax is None:
        side = min(3.5 + 0.25 * len(names), 9.0)
        ax = plt.figure(figsize=(side + 1.0, side), layout="constrained").add_subplot()
    image = ax.imshow(m, cmap="RdBu_r", vmin=-1, vmax=1, interpolation="nearest")
    ax.figure.colorbar(image, ax=ax, label="overlap")
    ax.set_title(r"overlaps $m_{\mu\nu} = \xi^\mu \cdot \xi^\nu / N$", fontsize="medium")
    # Every name while they fit; past 30, names at the ticks matplotlib picks.
    for axis in (ax.xaxis, ax.yaxis):
        if len(names) <= 30:
            axis.set_ticks(range(len(names)))
        else:
            axis.set_major_locator(MaxNLocator(integer=True))
        axis.set_major_formatter(FuncFormatter(lambda x, _: names[int(x)] if 0 <= x < len(names) and x == int(x) else ""))
    if len(names) > 10 or max(map(len, names), default=0) > 2:
        ax.tick_params(axis="x", labelrotation=90)
    return _root(ax.figure)

