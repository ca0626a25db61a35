# hopfield.plot: the pictures the notebooks draw, checked through the artists they hold (the panels,
# their titles and the values under each image), on the Agg backend so that no window opens.
import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402

import hopfield  # noqa: E402
import hopfield.plot as hp  # noqa: E402

LETTERS = hopfield.example("letters")
MEMORY = hopfield.Memory(LETTERS)
RANDOM = hopfield.Memory(hopfield.random_patterns(30, 100, seed=1))
NOTES = hopfield.Memory(hopfield.example("notes"), rule="sequence")


@pytest.fixture(autouse=True)
def close_figures():
    """Each test's figures closed after it, as pyplot keeps every figure it makes."""
    yield
    plt.close("all")


def cells(figure):
    """The panels that show grids of cells, in the order they were drawn."""
    return [ax for ax in figure.axes if ax.images and ax.images[0].get_cmap().name.startswith("gray_r")]


def graphs(figure):
    """The panels of lines (overlaps, energy), top to bottom."""
    return sorted((ax for ax in figure.axes if ax.lines and not ax.images), key=lambda ax: -ax.get_position().y0)


def named(ax):
    return [line.get_label() for line in ax.lines if not line.get_label().startswith("_")]


# ---- patterns -----------------------------------------------------------------------------------

def test_patterns_draws_each_pattern_on_its_grid_black_for_plus_one_titled_with_its_name():
    figure = hp.patterns(LETTERS)
    panels = cells(figure)
    assert [ax.get_title() for ax in panels] == list("ABCDEFGHIJ")
    for i, ax in enumerate(panels):
        image = ax.images[0]
        assert image.get_array().shape == (7, 7)
        assert np.array_equal(image.get_array(), LETTERS.image(i)), LETTERS.names[i]
        assert image.get_clim() == (-1, 1)  # gray_r on -1 to 1: +1 black, -1 white
        assert ax.get_xticks().size == 0 and ax.get_yticks().size == 0
    assert {round(ax.get_position().y0, 3) for ax in panels} == {round(panels[0].get_position().y0, 3)}


@pytest.mark.parametrize("columns, rows_of_panels", [(None, [10]), (10, [10]), (4, [4, 4, 2]), (3, [3, 3, 3, 1]),
                                                     (1, [1] * 10), (25, [10])])
def test_patterns_wrap_into_rows_of_at_most_columns(columns, rows_of_panels):
    panels = cells(hp.patterns(LETTERS, columns=columns))
    heights = [round(ax.get_position().y0, 3) for ax in panels]
    assert [heights.count(y) for y in sorted(set(heights), reverse=True)] == rows_of_panels
    assert [ax.get_title() for ax in panels] == list("ABCDEFGHIJ")  # read row by row


def test_patterns_of_a_memory_are_its_patterns():
    notes = cells(hp.patterns(NOTES))
    assert [ax.get_title() for ax in notes] == NOTES.names
    assert np.array_equal(notes[2].images[0].get_array(), NOTES.patterns.image(2))


@pytest.mark.parametrize("neurons, grid, left_over", [(100, (10, 10), 0), (200, (10, 20), 0), (101, (10, 11), 9),
                                                      (3, (2, 2), 1)])
def test_patterns_of_one_row_are_folded_row_by_row(neurons, grid, left_over):
    drawn = hopfield.random_patterns(2, neurons, seed=5)
    assert drawn.shape == (1, neurons)
    for ax, pattern in zip(cells(hp.patterns(drawn)), drawn.array):
        shown = np.ma.filled(ax.images[0].get_array().astype(float), np.nan)
        assert shown.shape == grid
        assert np.array_equal(shown.ravel()[:neurons], pattern)
        assert np.isnan(shown.ravel()[neurons:]).sum() == left_over


# ---- run ----------------------------------------------------------------------------------------

LONG = RANDOM.recall(0, flip=0.4, temperature=0.3, max_steps=60)  # 61 states
SHORT = RANDOM.recall(0, flip=0.4, update="async")  # 6 states: a fixed point after 5 sweeps


@pytest.mark.parametrize("result, frames, steps", [
    (LONG, 12, [0, 5, 11, 16, 22, 27, 33, 38, 44, 49, 55, 60]),
    (LONG, 2, [0, 60]),
    (LONG, 3, [0, 30, 60]),
    (SHORT, 12, [0, 1, 2, 3, 4, 5]),  # fewer states than frames: every one
    (SHORT, 4, [0, 2, 3, 5]),
    (MEMORY.recall("A", max_steps=0), 12, [0]),  # the start alone
])
def test_the_film_strip_shows_at_most_frames_states_evenly_spaced_first_and_last_always(result, frames, steps):
    assert len(result["states"]) - 1 == steps[-1]
    panels = cells(hp.run(result, frames=frames))
    assert [ax.get_title() for ax in panels] == [f"step {step}" for step in steps]
    for ax, step in zip(panels, steps):
        assert np.array_equal(ax.images[0].get_array().ravel(), result["states"][step])
        assert ax.images[0].get_array().shape == ((10, 10) if result["rows"] == 1 else (7, 7))


def test_the_frames_show_the_states_on_the_memorys_grid():
    result = MEMORY.recall("C", flip=9, seed=4)
    panels = cells(hp.run(result))
    assert len(panels) == len(result["states"])
    for ax, state in zip(panels, result["states"]):
        assert np.array_equal(ax.images[0].get_array(), state.reshape(7, 7))
        assert ax.images[0].get_clim() == (-1, 1)


def test_binary_states_are_on_at_one():
    result = hopfield.Memory(LETTERS, "covariance").recall("A", flip=6)
    assert set(np.unique(result["states"])) <= {0, 1}
    assert all(ax.images[0].get_clim() == (0, 1) for ax in cells(hp.run(result)))


@pytest.mark.parametrize("result, count", [
    (LONG, 4), (SHORT, 4),  # 30 patterns
    (MEMORY.recall("B", flip=10), 4),  # 10
    (NOTES.recall("A"), 4),  # 5, each of which comes to 1 in turn
    (hopfield.Memory(hopfield.example("three-random")).recall(0, flip=5), None),  # all of its few
    (hopfield.Memory(hopfield.example("two-cycle"), "pinv").recall(0, update="sync"), None),
])
def test_the_overlaps_name_the_four_patterns_that_come_nearest_to_plus_or_minus_one(result, count):
    overlaps = graphs(hp.run(result))[0]
    assert overlaps.get_ylabel() == "overlap"
    p = len(result["names"])
    count = p if count is None else count
    assert p <= 4 or count == 4
    peaks = np.abs(result["overlaps"]).max(axis=0)
    names = named(overlaps)
    assert len(names) == count and names == [name for name in result["names"] if name in names]
    assert min(peaks[result["names"].index(name)] for name in names) >= max(
        [peak for name, peak in zip(result["names"], peaks) if name not in names], default=-1)
    assert [text.get_text() for text in overlaps.get_legend().get_texts()] == names
    columns = [list(column) for column in result["overlaps"].T]
    grey = [line for line in overlaps.lines if line.get_label().startswith("_") and list(line.get_ydata()) in columns]
    assert len(grey) == p - count
    assert all(line.get_linewidth() < 1 for line in grey)


def test_each_overlap_line_is_the_patterns_overlaps_step_by_step():
    result = MEMORY.recall("D", flip=8)
    overlaps = graphs(hp.run(result))[0]
    by_name = {line.get_label(): line for line in overlaps.lines}
    for name in named(overlaps):
        line = by_name[name]
        assert np.array_equal(line.get_xdata(), np.arange(len(result["states"])))
        assert np.array_equal(line.get_ydata(), result["overlaps"][:, result["names"].index(name)])


@pytest.mark.parametrize("result, panels", [
    (MEMORY.recall("A", flip=10), ["overlap", "energy"]),
    (LONG, ["overlap", "energy"]),
    (NOTES.recall("A"), ["overlap"]),  # the sequence rule has no energy
    (hopfield.Memory(LETTERS, sequence=2, delay=1).recall("A", update="sync"), ["overlap"]),  # nor have held notes
])
def test_the_energy_is_drawn_beneath_where_the_rule_has_one(result, panels):
    drawn = graphs(hp.run(result))
    assert [ax.get_ylabel() for ax in drawn] == panels
    assert drawn[-1].get_xlabel() == "step" and all(ax.get_xlabel() == "" for ax in drawn[:-1])
    if "energy" in panels:
        assert np.array_equal(drawn[1].lines[0].get_ydata(), result["energy"])


# ---- weights and overlaps -----------------------------------------------------------------------

@pytest.mark.parametrize("memory", [MEMORY, hopfield.Memory(LETTERS, "storkey"), NOTES], ids=["hebb", "storkey", "sequence"])
def test_weights_are_drawn_on_a_scale_centred_on_zero_with_a_colour_bar(memory):
    figure = hp.weights(memory)
    ax = next(ax for ax in figure.axes if ax.images)
    image = ax.images[0]
    assert np.array_equal(image.get_array(), memory.weights)
    assert image.get_cmap().name == "RdBu_r"
    low, high = image.get_clim()
    assert low == -high == -np.abs(memory.weights).max()
    assert memory.rule in ax.get_title()
    assert len(figure.axes) == 2  # and its colour bar


def test_a_memory_without_weights_says_so():
    with pytest.raises(ValueError, match="no weight matrix"):
        hp.weights(hopfield.Memory(LETTERS, "modern"))


@pytest.mark.parametrize("p", [LETTERS, MEMORY, hopfield.example("handwritten-digits"), NOTES], ids=["letters", "memory", "digits", "notes"])
def test_overlaps_are_the_patterns_products_over_n_with_their_names(p):
    figure = hp.overlaps(p)
    ax = next(ax for ax in figure.axes if ax.images)
    m = np.asarray(ax.images[0].get_array())
    array = (p.patterns if isinstance(p, hopfield.Memory) else p).array
    names = (p.patterns if isinstance(p, hopfield.Memory) else p).names
    assert np.allclose(m, array @ array.T / array.shape[1])
    assert np.array_equal(m, m.T)
    if np.isin(array, (-1, 1)).all():
        assert np.allclose(np.diag(m), 1)
    assert ax.images[0].get_clim() == (-1, 1)
    figure.canvas.draw()
    for labels, along in ((ax.get_xticklabels(), 0), (ax.get_yticklabels(), 1)):
        shown = [(int(tick.get_position()[along]), tick.get_text()) for tick in labels]
        written = [(i, text) for i, text in shown if text]
        assert written and all(names[i] == text for i, text in written)
        if len(names) <= 30:
            assert [text for _, text in written] == names
    assert len(figure.axes) == 2


def test_the_letters_overlaps_diagonal_is_one():
    ax = next(ax for ax in hp.overlaps(LETTERS).axes if ax.images)
    assert np.diag(ax.images[0].get_array()).tolist() == [1.0] * 10


# ---- Drawing on an Axes of one's own ----------------------------------------------------------

DRAWINGS = [
    ("patterns", lambda ax: hp.patterns(LETTERS, ax=ax), 10),
    ("one pattern", lambda ax: hp.patterns(LETTERS["C"], ax=ax), 1),
    ("run", lambda ax: hp.run(MEMORY.recall("A", flip=10), ax=ax, frames=3), 3),
    ("weights", lambda ax: hp.weights(MEMORY, ax=ax), 1),
    ("overlaps", lambda ax: hp.overlaps(LETTERS, ax=ax), 1),
]


@pytest.mark.parametrize("layout", [None, "constrained"])
@pytest.mark.parametrize("draw, images", [case[1:] for case in DRAWINGS], ids=[case[0] for case in DRAWINGS])
def test_drawing_on_an_axes_returns_its_figure_and_stays_in_its_place(draw, images, layout):
    figure, (left, right) = plt.subplots(1, 2, figsize=(12, 5), layout=layout)
    right.plot([0, 1], [0, 1])
    box = left.get_position()
    assert draw(left) is figure
    assert right in figure.axes and len(plt.get_fignums()) == 1  # no figure of its own
    drawn = [ax for ax in figure.axes if ax is not right and ax.images]
    assert sum(len(ax.images) for ax in drawn) == images
    if layout is None:  # a layout engine moves panels on drawing; without one they stay in left's place
        for ax in figure.axes:
            if ax is not right:
                inner = ax.get_position()
                assert inner.x0 >= box.x0 - 1e-9 and inner.x1 <= box.x1 + 0.05  # the colour bar and legend just past it


def test_drawing_on_an_axes_of_a_subfigure_returns_the_figure_that_holds_it():
    figure = plt.figure()
    left, _ = figure.subfigures(1, 2)
    for draw in (lambda ax: hp.patterns(LETTERS, ax=ax), lambda ax: hp.run(MEMORY.recall("A"), ax=ax),
                 lambda ax: hp.weights(MEMORY, ax=ax), lambda ax: hp.overlaps(MEMORY, ax=ax)):
        assert draw(left.add_subplot()) is figure


def test_an_axes_put_by_add_axes_shares_its_rectangle():
    figure = plt.figure()
    ax = figure.add_axes([0.1, 0.5, 0.4, 0.4])
    assert hp.patterns(LETTERS, ax=ax) is figure
    for panel in cells(figure):
        box = panel.get_position()
        assert box.x0 >= 0.1 - 1e-9 and box.x1 <= 0.5 + 1e-9 and box.y0 >= 0.5 - 1e-9 and box.y1 <= 0.9 + 1e-9


# ---- Mistakes -----------------------------------------------------------------------------------

WRONG_TYPES = [
    ("a file's name as patterns", lambda: hp.patterns("letters.cells"), "plot.patterns: p takes hopfield.Patterns or a hopfield.Memory, not str"),
    ("an array as patterns", lambda: hp.patterns(LETTERS.array), "not ndarray"),
    ("a run as patterns", lambda: hp.patterns(MEMORY.recall("A")), "p takes hopfield.Patterns or a hopfield.Memory, not Result"),
    ("an array to overlaps", lambda: hp.overlaps(LETTERS.array), "plot.overlaps: p takes hopfield.Patterns or a hopfield.Memory, not ndarray"),
    ("patterns to weights", lambda: hp.weights(LETTERS), "plot.weights: memory takes a hopfield.Memory, not Patterns"),
    ("a memory to run", lambda: hp.run(MEMORY), "plot.run: result takes one run's result (the dict of Memory.recall), not Memory"),
    ("a table to run", lambda: hp.run(hopfield.capacity(20, [2], trials=1)), "not a dict without states"),
    ("recall_many's ends to run", lambda: hp.run(MEMORY.recall_many(["A", "B"])), "not the ends of many runs"),
    ("a figure as ax", lambda: hp.weights(MEMORY, ax=plt.figure()), "plot.weights: ax takes a matplotlib Axes to draw on, not Figure"),
    ("an array of axes as ax", lambda: hp.patterns(LETTERS, ax=plt.subplots(1, 2)[1]), "plot.patterns: ax takes a matplotlib Axes to draw on, not ndarray"),
    ("columns as a float", lambda: hp.patterns(LETTERS, columns=2.5), "plot.patterns: columns takes a whole number, not float"),
    ("frames=True", lambda: hp.run(SHORT, frames=True), "plot.run: frames takes a whole number, not bool"),
]


@pytest.mark.parametrize("call, message", [case[1:] for case in WRONG_TYPES], ids=[case[0] for case in WRONG_TYPES])
def test_a_wrong_argument_raises_type_error_saying_what_was_expected(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert message in str(raised.value) and "\n" not in str(raised.value)


@pytest.mark.parametrize("call, message", [
    (lambda: hp.run(SHORT, frames=1), "plot.run: frames: 1 is not a whole number of 2 or more"),
    (lambda: hp.patterns(LETTERS, columns=0), "plot.patterns: columns: 0 is not a whole number of 1 or more"),
])
def test_a_count_out_of_range_raises_value_error(call, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        call()


def test_import_hopfield_alone_leaves_matplotlib_unimported():
    script = ("import sys, hopfield\n"
              "print('matplotlib' in sys.modules)\n"
              "hopfield.plot\n"
              "print('matplotlib' in sys.modules, callable(hopfield.plot.run))\n")
    package = os.path.dirname(os.path.dirname(hopfield.__file__))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=60,
                          env={**os.environ, "PYTHONPATH": package, "MPLBACKEND": "Agg"})
    assert (done.stdout, done.stderr) == (b"False\nTrue True\n", b"")
