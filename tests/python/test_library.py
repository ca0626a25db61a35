# The module as a library: a memory learned once, arrays of one dtype per field, every mistake one
# clear exception, and the calls a notebook makes (many starts at once, energy and overlaps of any
# state, patterns to work with, pickling).
import _thread
import inspect
import os
import pickle
import pty
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import hopfield
from conftest import command, plain

# Where the package is, for child interpreters: the folder that holds hopfield/.
MODULE_ENVIRONMENT = {**os.environ, "PYTHONPATH": os.path.dirname(os.path.dirname(hopfield.__file__))}

# Two patterns of four neurons; each is a fixed point of its hebb memory, whose energy there is -4.
TWO = np.array([[1, 1, -1, -1], [1, -1, 1, -1]], dtype=float)


@pytest.fixture(autouse=True)
def in_examples(examples):
    """Every test here reads the examples as the end-to-end cases do."""


def letters():
    return hopfield.load("letters.cells")


# ---- Every mistake one clear exception --------------------------------------------------------

MEMORY = hopfield.Memory(TWO, names=["up", "down"], shape=(2, 2))

WRONG_TYPES = [
    ("a file's path as patterns", lambda: hopfield.Memory("letters.cells"), "patterns takes an array of numbers, not str"),
    ("ragged lists", lambda: hopfield.Memory([[1, -1], [1]]), "patterns takes an array of numbers, not list"),
    ("a dict", lambda: hopfield.Memory({"a": 1}), "patterns takes an array of numbers, not dict"),
    ("bytes", lambda: hopfield.Memory(b"\x01\x02"), "patterns takes an array of numbers, not bytes"),
    ("strings", lambda: hopfield.Memory(np.array([["a", "b"]])), "not an array of <U1"),
    ("complex values", lambda: hopfield.Memory(TWO + 1j), "patterns takes real numbers, not complex ones"),
    ("a masked array", lambda: hopfield.Memory(np.ma.masked_array(TWO, mask=TWO > 0)), "not a masked array"),
    ("names as one str", lambda: hopfield.Memory(TWO, names="ab"), "names takes a list of names"),
    ("a shape as text", lambda: hopfield.Memory(TWO, shape="2x2"), "shape takes (rows, columns), not str"),
    ("a shape of floats", lambda: hopfield.Memory(TWO, shape=(2.0, 2.0)), "two whole numbers"),
    ("beta=True", lambda: hopfield.Memory(TWO, "modern", beta=True), "beta takes a number, not bool"),
    ("a start of None", lambda: MEMORY.recall(None), "start takes a stored pattern's name or index"),
    ("a start of True", lambda: MEMORY.recall(True), "start takes a stored pattern's name or index"),
    ("a start that is a dict", lambda: MEMORY.recall({"up": 1}), "start takes an array of numbers, not dict"),
    ("max_steps=10.0", lambda: MEMORY.recall(0, max_steps=10.0), "max_steps takes a whole number, not float"),
    ("seed as text", lambda: MEMORY.recall(0, seed="7"), "seed takes a whole number, not str"),
    ("update as a number", lambda: MEMORY.recall(0, update=1), "update takes a word (str), not int"),
    ("a mistyped keyword", lambda: MEMORY.recall(0, max_stps=3), "unexpected keyword argument 'max_stps'; did you mean max_steps?"),
    ("a keyword of another call", lambda: MEMORY.map(flip=2), "map() got an unexpected keyword argument 'flip'"),
    ("one start to recall_many", lambda: MEMORY.recall_many("up"), "many starts"),
    ("counts as a number", lambda: hopfield.capacity(10, 5), "count takes \"FROM:TO[:STEP]\" or a list of pattern counts"),
    ("a load of None", lambda: hopfield.phase(50, None, 0.5), "load takes"),
]


@pytest.mark.parametrize("call, message", [case[1:] for case in WRONG_TYPES], ids=[case[0] for case in WRONG_TYPES])
def test_a_value_of_the_wrong_type_raises_type_error_naming_the_argument(capfd, call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert message in str(raised.value)
    assert capfd.readouterr() == ("", "")


WRONG_VALUES = [
    ("a shape whose product wraps", lambda: hopfield.Memory(np.ones((1, 4)), shape=(2**62 + 1, 4)), "is not (rows, columns) of 1 to"),
    ("a start of another shape", lambda: MEMORY.recall(np.ones((4, 1))), "an array of shape (4, 1) is no state of this memory"),
    ("a negative seed", lambda: MEMORY.recall(0, seed=-1), "seed: -1 is not a whole number from 0 to 18446744073709551615"),
    ("a seed past 2^64", lambda: MEMORY.recall(0, seed=2**70), "seed: 1180591620717411303424 is not a whole number"),
    ("a temperature past its bound", lambda: MEMORY.recall(0, temperature=1e9), "temperature: 1000000000.0 is not a decimal from 0 to 1000"),
    ("a flip fraction above 1", lambda: MEMORY.recall(0, flip=1.5), "flip: 1.5 is not a whole number of cells or a fraction"),
    ("a shape that is not the patterns'", lambda: hopfield.Memory(TWO.reshape(2, 2, 2), shape=(1, 4)), "is not the patterns' own"),
]


@pytest.mark.parametrize("call, message", [case[1:] for case in WRONG_VALUES], ids=[case[0] for case in WRONG_VALUES])
def test_a_wrong_value_raises_value_error_naming_the_keyword(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert message in str(raised.value)


def test_keywords_are_checked_by_the_commands_rule_and_named_as_python_spells_them(examples):
    status, _, err = command("recall", "--patterns", "letters.cells", "--start", "A", "--max-steps", "5000000")
    assert status == 2 and err == "hopfield: --max-steps: '5000000' is not a whole number from 0 to 1000000\n"
    with pytest.raises(ValueError) as raised:
        hopfield.Memory(letters()).recall("A", max_steps=5000000)
    assert str(raised.value) == "max_steps: 5000000 is not a whole number from 0 to 1000000"
    with pytest.raises(ValueError, match="^tie does not apply to the modern rule"):
        hopfield.Memory(letters(), "modern").recall("A", tie="on")


# ---- Starts -------------------------------------------------------------------------------------

def test_a_numpy_integer_is_an_index_like_an_int():
    by_int = MEMORY.recall(1, flip=1, seed=3)
    for index in (np.int64(1), np.int32(1), np.uint8(1), -1, np.int64(-1), np.argmax([0, 5])):
        run = MEMORY.recall(index, flip=1, seed=3)
        assert run["states"].tolist() == by_int["states"].tolist()
    with pytest.raises(IndexError):
        MEMORY.recall(np.int64(2))


def test_a_start_is_n_values_or_the_grid_and_never_read_from_standard_input():
    flat = MEMORY.recall([-1, 1, 1, -1])
    assert plain(MEMORY.recall(np.array([[-1, 1], [1, -1]]))) == plain(flat)
    # None never means standard input: a kernel would block on it.
    done = subprocess.run([sys.executable, "-c", "import hopfield, numpy\n"
                           "m = hopfield.Memory(numpy.array([[1., -1.]]))\n"
                           "try:\n    m.recall(None)\nexcept TypeError:\n    print('refused')"],
                          input=b"O.\n", capture_output=True, timeout=30, env=MODULE_ENVIRONMENT)
    assert done.stdout == b"refused\n" and done.stderr == b""


def test_patterns_of_p_x_rows_x_columns_give_the_shape():
    memory = hopfield.Memory(TWO.reshape(2, 2, 2))
    assert memory.shape == (2, 2)
    assert memory.image(TWO[1]).tolist() == [[1, -1], [1, -1]]


def test_temperatures_from_linspace_are_taken_as_the_floats_they_are():
    memory = hopfield.Memory(letters())
    ends = [memory.recall("A", temperature=t, max_steps=30)["steps"] for t in np.linspace(0, 1, 11)]
    assert ends[0] < 30 and ends[1:] == [30] * 10
    # 0.30000000000000004 is a float like any other, and no decimal of the command line.
    assert "temperature" in memory.recall("A", temperature=0.1 + 0.2, max_steps=5)


# ---- Results ------------------------------------------------------------------------------------

def test_every_field_has_one_dtype_whatever_its_values():
    run = hopfield.Memory(TWO).recall(0)  # energies -4, whole; overlaps 1 and 0
    assert run["states"].dtype == np.int8 and run["patterns"].dtype == np.int8
    assert run["energy"].dtype == np.float64 and run["energy"].tolist() == [-4.0, -4.0]
    assert run["overlaps"].dtype == np.float64 and run["overlaps"].shape == (2, 2)
    assert isinstance(run, dict) and isinstance(run, hopfield.Result) and run.columns is None
    modern = hopfield.Memory(TWO, "modern").recall(0)
    assert modern["states"].dtype == np.float64 and modern["attention"].dtype == np.float64


def test_match_has_one_shape_for_every_rule():
    for rule in ("hebb", "storkey", "pinv", "dense", "exp", "modern"):
        match = hopfield.Memory(letters(), rule).recall("A")["match"]
        assert list(match) == ["name", "reversed", "weight"] and match["name"] == "A", rule
        assert (match["weight"] is None) == (rule != "modern")


def test_the_weights_are_made_once_and_read_only():
    memory = hopfield.Memory(letters(), "storkey")
    weights = memory.weights
    assert memory.weights is weights and not weights.flags.writeable
    with pytest.raises(ValueError):
        weights[0, 1] = 5.0
    assert weights.dtype == np.float64 and weights.shape == (49, 49)


def test_a_table_comes_as_rows_columns_and_a_frame():
    result = hopfield.capacity(40, [2, 4, 6], trials=3, update="sync")
    assert result.columns["patterns"].tolist() == [2, 4, 6] and result.columns["patterns"].dtype == np.int64
    assert result.columns["overlap"].tolist() == [row["overlap"] for row in result["rows"]]
    sweep = hopfield.Memory(hopfield.load("handwritten-digits.pgm"), "modern").beta_sweep("4a", beta=[0.01, 1.0, 50.0])
    assert np.isnan(sweep.columns["distance"]).tolist() == [row["distance"] is None for row in sweep["rows"]]
    assert sweep.columns["fixed_point"].dtype == bool
    pandas = pytest.importorskip("pandas")
    frame = result.frame()
    assert isinstance(frame, pandas.DataFrame) and list(frame["patterns"]) == [2, 4, 6]


def test_the_phase_diagram_comes_as_its_grid_too():
    result = hopfield.phase(60, [0.05, 0.1], [0.0, 0.5, 1.0], trials=2, sweeps=4)
    grid = result.grid
    assert grid["overlap"].shape == (2, 3) and grid["load"].tolist() == [0.05, 0.1]
    assert grid["overlap"][1, 2] == result["rows"][5]["overlap"] and grid["patterns"].tolist() == [3, 6]


# ---- Calls a notebook needs ---------------------------------------------------------------------

def test_recall_many_gives_each_runs_end_as_recall_alone_does():
    memory = hopfield.Memory(letters(), "pinv")
    rng = np.random.default_rng(4)
    starts = np.where(rng.random((12, 49)) < 0.2, -1, 1) * memory.patterns.array[rng.integers(0, 10, 12)]
    for update in ("sync", "async", "random"):
        many = memory.recall_many(starts, update=update, seed=5)
        assert many["states"].dtype == np.int8 and many["states"].shape == (12, 49)
        for k, start in enumerate(starts):
            alone = memory.recall(start, update=update, seed=5)
            assert many["states"][k].tolist() == alone["states"][-1].tolist()
            assert (many["steps"][k], many["end"][k], many["match"][k]) == (alone["steps"], alone["end"], alone["match"])
            assert many["overlaps"][k].tolist() == alone["overlaps"][-1].tolist()
    by_name = memory.recall_many(["A", 3, np.int64(-1)])
    assert [match["name"] for match in by_name["match"]] == ["A", "D", "J"]


def test_recall_many_makes_a_frame_of_one_row_a_start():
    memory = hopfield.Memory(letters(), "pinv")
    many = memory.recall_many(["A", 3, -1], flip=4, seed=2)
    frame = many.frame()
    assert list(frame.columns[:6]) == ["start", "end", "steps", "cycle", "match", "reversed"]
    assert list(frame.columns[6:]) == [f"overlap_{name}" for name in memory.names]
    assert frame["start"].tolist() == ["A", "D", "J"] and frame["steps"].tolist() == many["steps"].tolist()
    assert frame["match"].tolist() == [None if m is None else m["name"] for m in many["match"]]
    assert frame["overlap_D"].tolist() == many["overlaps"][:, 3].tolist()
    # Trials are numbered; starts given as values by their index.
    assert memory.recall_many("B", trials=3, flip=0.3).frame()["trial"].tolist() == [0, 1, 2]
    assert memory.recall_many(memory.patterns[:2]).frame()["start"].tolist() == [0, 1]


def test_a_results_repr_is_short_whatever_its_size():
    memory = hopfield.Memory(hopfield.random_patterns(50, 2000, seed=3))
    many = memory.recall_many(range(50))
    text = repr(many)
    assert len(text) < 600 and "<int8 array 50 x 2000>" in text and "... 50 in all]" in text
    assert repr(hopfield.Memory(TWO).recall(0)).startswith("{'neurons': 4, 'rows': 1, 'columns': 4, 'names': ['p0', 'p1'],")


# Each call's signature as inspect and help() give it: its parameters, never pybind11's handles.
@pytest.mark.parametrize("call, signature", [
    (hopfield.Memory, "(patterns, rule='hebb', *, names=None, shape=None, degree=None, beta=None, sequence=None, delay=None, "
                      "order=None, activity=None, threshold=None, margin=None, max_epochs=None, clip=None, connections=None, dilution=None, seed=None)"),
    (hopfield.Patterns, "(names, array, shape=None)"),
    (hopfield.Memory.recall, "(self, start, *, flip=None, hide=None, redraw=None, clamp=None, update=None, tie=None, states=None, max_steps=None, seed=None, "
                             "temperature=None, beta=None)"),
    (hopfield.Memory(TWO).beta_sweep, "(start, beta='0.01:100:1.6', *, flip=None, hide=None, max_steps=None, seed=None)"),
    (hopfield.load, "(path, *more)"),
    (hopfield.phase, "(neurons, load, temperature, *, progress=False, client=None, rule=None, trials=None, sweeps=None, seed=None)"),
    (hopfield.random_patterns, "(count, neurons, *, seed=1, trial=0)"),
    (hopfield.flip, "(state, k, *, seed=1)"),
    (hopfield.boltzmann, "(patterns, hidden, *, progress=False, connect=None, method=None, cd=None, epochs=None, rate=None, seed=None, "
                         "samples=None)"),
    (hopfield.Boltzmann, "(hidden, *, connect=None, method=None, cd=None, epochs=None, rate=None, seed=None)"),
    (hopfield.Boltzmann.fit, "(self, patterns, epochs=None, *, progress=False)"),
    (hopfield.Boltzmann.sample, "(self, count=10, *, sweeps=1, start=None, clamp=None, seed=None)"),
])
def test_every_call_has_its_own_signature(call, signature):
    assert str(inspect.signature(call)) == signature


def test_every_keyword_in_a_signature_is_taken():
    # A keyword the signature names is one the call accepts (None: the command's default).
    memory = hopfield.Memory(TWO)
    calls = {memory.recall: (0,), memory.recall_many: ([0],), memory.map: (), hopfield.capacity: (40, "2:4:2"),
             hopfield.phase: (40, 0.05, 0), hopfield.boltzmann: (TWO, 2), hopfield.Boltzmann: (2,)}
    for call, positional in calls.items():
        keywords = [p.name for p in inspect.signature(call).parameters.values() if p.kind == p.KEYWORD_ONLY]
        call(*positional, **{name: None for name in keywords if name not in ("progress", "client")})


def test_weights_of_ones_own_run_as_given():
    letters = hopfield.example("letters")
    learned = hopfield.Memory(letters, "storkey")
    given = hopfield.Memory.from_weights(learned.weights, letters)
    assert given.rule == "given" and given.names == letters.names and given.weights.tolist() == learned.weights.tolist()
    assert plain(given.recall("C", flip=9, seed=4)["states"]) == plain(learned.recall("C", flip=9, seed=4)["states"])
    # Cut every synapse into the first ten neurons: they keep their start, whatever the others do.
    cut = learned.weights.copy()
    cut[:10, :] = 0
    run = hopfield.Memory.from_weights(cut, letters).recall("A", flip=0.3, seed=2)
    assert run["states"][-1][:10].tolist() == run["states"][0][:10].tolist()
    # Weights that are not symmetric have no energy; a pickle keeps the weights as given.
    turning = hopfield.Memory.from_weights([[0, 1], [-1, 0]], np.array([[1, 1]]))
    cycle = turning.recall([1, 1], update="sync")
    assert cycle["end"] == "cycle" and cycle["cycle"] == 4 and np.isnan(cycle["energy"]).all()
    again = pickle.loads(pickle.dumps(turning))
    assert again.weights.tolist() == [[0, 1], [-1, 0]] and again.recall([1, 1], update="sync")["cycle"] == 4
    for weights, error, words in ((np.ones((3, 3)), ValueError, r"shape \(3, 3\) is not N x N for patterns of N = 49"),
                                  (np.full((49, 49), np.inf), ValueError, r"w\[0, 0\] is not a finite number"),
                                  ("W", TypeError, "weights takes an array of numbers")):
        with pytest.raises(error, match=words):
            hopfield.Memory.from_weights(weights, letters)
    with pytest.raises(ValueError, match="'given' is not one of"):
        hopfield.Memory(letters, rule="given")  # weights are given with from_weights, never learned


def test_the_modern_memory_runs_a_batch_of_queries_each_as_alone():
    digits = hopfield.load("handwritten-digits.pgm")
    memory = hopfield.Memory(digits, "modern", beta=2)
    queries = np.clip(digits.array[:6] + np.random.default_rng(5).normal(0, 0.4, (6, 64)), -1, 1)
    for starts, keywords in ((digits.names[:6], {"flip": 0.2, "seed": 3}), (queries, {}), ("3a", {"trials": 4, "flip": 0.3})):
        many = memory.recall_many(starts, **keywords)
        assert many["states"].dtype == np.float64 and many["attention"].shape == (len(many["end"]), 50)
        for k in range(len(many["end"])):
            seeded = {key: value for key, value in keywords.items() if key != "trials"}
            seeded["seed"] = keywords.get("seed", 1) + (k if "trials" in keywords else 0)  # trial k is seeded seed + k
            alone = memory.recall(starts if isinstance(starts, str) else starts[k], **seeded)
            assert many["states"][k].tolist() == alone["states"][-1].tolist()
            assert many["attention"][k].tolist() == alone["attention"][-1].tolist()
            assert (many["steps"][k], many["end"][k], many["holds"][k], many["match"][k], many["blend"][k]) == \
                (alone["steps"], alone["end"], alone["holds"], alone["match"], alone["blend"])
    many = memory.recall_many(digits.names[:3])
    frame = many.frame()
    assert list(frame.columns[:6]) == ["start", "end", "holds", "steps", "match", "weight"]
    assert frame["match"].tolist() == [m and m["name"] for m in many["match"]]
    assert frame["weight"].tolist() == [m["weight"] if m else None for m in many["match"]]
    assert frame["overlap_0b"].tolist() == many["overlaps"][:, 1].tolist()


def test_recall_many_with_trials_seeds_each_run_on():
    memory = hopfield.Memory(letters(), "storkey")
    many = memory.recall_many("B", trials=6, flip=0.25, seed=10, update="sync")
    for k in range(6):
        alone = memory.recall("B", flip=0.25, seed=10 + k, update="sync")
        assert many["states"][k].tolist() == alone["states"][-1].tolist()
    # A quarter of 49 cells is 12, flipped afresh in each run.
    assert len({tuple(memory.recall("B", flip=0.25, seed=10 + k)["states"][0]) for k in range(6)}) == 6
    assert int((memory.recall("B", flip=0.25, seed=10)["states"][0] != memory.patterns.array[1]).sum()) == 12


def test_energy_and_overlaps_of_any_state_are_a_runs():
    for rule in ("hebb", "storkey", "pinv", "dense", "exp", "modern"):
        memory = hopfield.Memory(letters(), rule)
        start = hopfield.flip(memory.patterns.array[4], 10, seed=2)
        run = memory.recall(start)
        assert memory.energy(start) == run["energy"][0], rule
        assert memory.overlaps(start).tolist() == run["overlaps"][0].tolist(), rule
    assert hopfield.Memory(TWO).energy(TWO[0]) == -4.0


def test_flip_flips_the_cells_recall_flips():
    memory = hopfield.Memory(letters())
    a = memory.patterns.array[0]
    assert hopfield.flip(a, 7, seed=9).tolist() == memory.recall("A", flip=7, seed=9, max_steps=0)["states"][0].tolist()
    assert int((hopfield.flip(a, 0.5) != a).sum()) == 25  # 0.5 x 49 rounded as capacity's noise is, half away from 0
    assert hopfield.flip(a.reshape(7, 7), 3).shape == (7, 7)


def test_random_patterns_and_checkerboard():
    drawn = hopfield.random_patterns(5, 64, seed=3)
    assert drawn.array.shape == (5, 64) and set(np.unique(drawn.array)) == {-1.0, 1.0}
    assert drawn.array.tolist() == hopfield.random_patterns(5, 64, seed=3).array.tolist()
    assert drawn.array.tolist() != hopfield.random_patterns(5, 64, seed=3, trial=1).array.tolist()
    board = hopfield.checkerboard(2, 3)  # one pattern, to store on its own or beside others
    assert board.names == ["checkerboard"] and board.shape == (2, 3) and board.image(0).tolist() == [[1, -1, 1], [-1, 1, -1]]
    assert hopfield.Memory(hopfield.checkerboard(10, 10)).names == ["checkerboard"]


def test_patterns_as_a_sequence_of_named_patterns():
    letters = hopfield.example("letters")
    assert len(letters) == 10 and "C" in letters and "Z" not in letters and 3 not in letters
    assert letters["C"].names == ["C"] and letters["C"].array.tolist() == [letters.array[2].tolist()]
    assert letters[["D", "A"]].names == ["D", "A"] and letters[[3, -10]].names == ["D", "A"]
    assert letters[:3].names == ["A", "B", "C"] and letters[::-4].names == ["J", "F", "B"]
    assert [p.names[0] for p in letters] == letters.names and letters[-1].shape == (7, 7)
    assert np.asarray(letters).shape == (10, 49) and np.asarray(letters, dtype=np.int8).dtype == np.int8
    joined = letters[:2] + hopfield.checkerboard(7, 7)
    assert joined.names == ["A", "B", "checkerboard"] and joined.array[2].tolist() == hopfield.checkerboard(7, 7).array[0].tolist()
    memory = hopfield.Memory(letters)
    # One picked pattern is a state wherever a state is taken.
    assert memory.recall(letters["B"])["states"][0].tolist() == memory.recall("B")["states"][0].tolist()
    assert memory.energy(letters["A"]) == memory.energy(letters.array[0])
    for key, error, words in (("Z", KeyError, "no pattern called 'Z'"), (10, IndexError, "there are 10 patterns"),
                              (slice(5, 5), IndexError, "picks no pattern"), (2.0, TypeError, "not float"),
                              ([True], TypeError, "holding bool")):
        with pytest.raises(error, match=words):
            letters[key]
    with pytest.raises(ValueError, match="7 x 7 and 2 x 3 cells cannot be joined"):
        letters + hopfield.checkerboard(2, 3)
    with pytest.raises(ValueError, match=r'2 patterns where a state is one \(pick it: patterns\["A"\]\)'):
        memory.recall(letters[:2])


def test_the_examples_come_with_the_package():
    assert {"letters", "digits", "notes", "handwritten-digits"} <= set(hopfield.examples())
    digits = hopfield.example("handwritten-digits")  # a Netpbm image of its own
    assert len(digits) > 0 and hopfield.example("notes").names[:3] == ["A", "B", "C"]
    assert hopfield.example("letters").array.tolist() == hopfield.load("letters.cells").array.tolist()
    with pytest.raises(ValueError, match="no example called 'leters'; did you mean 'letters'"):
        hopfield.example("leters")
    with pytest.raises(TypeError, match="not int"):
        hopfield.example(3)


def test_patterns_of_ones_own_and_pickles_of_patterns_and_memories():
    mine = hopfield.Patterns(["up", "down"], TWO.reshape(2, 2, 2))
    assert mine.shape == (2, 2) and mine.names == ["up", "down"] and mine.image(-1).tolist() == [[1, -1], [1, -1]]
    again = pickle.loads(pickle.dumps(mine))
    assert again.names == mine.names and again.array.tolist() == mine.array.tolist() and again.shape == (2, 2)
    for rule, keywords in (("hebb", {}), ("dense", {"degree": 4}), ("modern", {"beta": 0.5}), ("hebb", {"sequence": 1.5, "delay": 2}),
                           ("covariance", {"activity": 0.3, "threshold": 0.1})):
        memory = hopfield.Memory(letters(), rule, **keywords)
        copy = pickle.loads(pickle.dumps(memory))
        assert (copy.rule, copy.degree, copy.beta, copy.names) == (memory.rule, memory.degree, memory.beta, memory.names)
        assert (copy.sequence, copy.delay) == (keywords.get("sequence"), keywords.get("delay"))
        assert (copy.activity, copy.threshold) == (keywords.get("activity"), keywords.get("threshold"))
        assert plain(copy.recall("E", flip=9)) == plain(memory.recall("E", flip=9))


def test_held_notes_play_each_pattern_in_turn_and_have_no_energy():
    patterns = hopfield.random_patterns(5, 200, seed=4)
    for delay in (1, 3):
        memory = hopfield.Memory(patterns, sequence=2, delay=delay, names=list("ABCDE"))
        run = memory.recall("A", update="sync")
        assert run["end"] == "cycle" and run["cycle"] == 5 * (delay + 1)
        # the overlaps' largest, step by step: each pattern in turn, held delay + 1 steps
        held = [int(np.argmax(step)) for step in run["overlaps"][1:]]
        assert held[: 5 * (delay + 1)] == [(1 + k // (delay + 1)) % 5 for k in range(5 * (delay + 1))]
        assert np.isnan(run["energy"]).all() and np.isnan(memory.energy(patterns.array[0]))
    assert hopfield.Memory(patterns, sequence=0.5).recall(2, update="sync")["end"] == "fixed point"
    # --order as a list or as the command writes it: the cycle played backwards, a name left out
    # left out of the memory.
    for order in (["A", "E", "D", "C", "B"], "A,E,D,C,B"):
        backwards = hopfield.Memory(patterns, "sequence", names=list("ABCDE"), order=order)
        assert backwards.recall("A", update="sync")["cycle_patterns"] == ["A", "E", "D", "C", "B"]
    assert hopfield.Memory(patterns, "sequence", names=list("ABCDE"), order=["C", "A"]).names == ["C", "A"]


# ---- Long calls ---------------------------------------------------------------------------------

def test_ctrl_c_stops_the_main_threads_call_alone():
    expected = hopfield.capacity(300, "10:60:10", trials=8)
    results = []
    other = threading.Thread(target=lambda: results.append(hopfield.capacity(300, "10:60:10", trials=8)))
    other.start()
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        hopfield.capacity(3000, "100:3000:100", trials=40)  # minutes of work, were it not stopped
    timer.cancel()
    other.join()
    assert results == [expected]


def test_ctrl_c_stops_a_long_noisy_run():
    memory = hopfield.Memory(hopfield.random_patterns(50, 1000))
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        memory.recall(0, temperature=0.5, max_steps=1000000)  # minutes of steps, were it not stopped
    timer.cancel()
    assert memory.recall(0, temperature=0.5, max_steps=20)["steps"] == 20


def test_ctrl_c_stops_a_large_memorys_weights():
    memory = hopfield.Memory(hopfield.random_patterns(2000, 8000, seed=2))  # its weights: seconds of products
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        memory.weights
    assert time.monotonic() - started < 2.0, "the weights went on after Ctrl-C"
    timer.cancel()
    small = hopfield.Memory(hopfield.random_patterns(3, 50, seed=2))
    assert small.weights.shape == (50, 50)


@pytest.mark.parametrize("rule, patterns", [
    ("storkey", (300, 2500)),  # several seconds of learning
    ("pinv", (2000, 4000)),    # its Gram matrix factorised, its diagonal: seconds too
])
def test_ctrl_c_stops_learning(rule, patterns):
    patterns = hopfield.random_patterns(*patterns, seed=1)
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        hopfield.Memory(patterns, rule)
    # Learning takes seconds; the bound leaves room for a machine that runs other tests meanwhile.
    assert time.monotonic() - started < 1.2
    timer.cancel()


def test_learning_writes_nothing_on_a_terminal():
    # The command's progress line is the command's: in Python, a terminal stays clean.
    script = "import hopfield; hopfield.Memory(hopfield.random_patterns(20, 300), 'storkey'); print('done')"
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(sys.executable, [sys.executable, "-c", script], MODULE_ENVIRONMENT)
    out = b""
    while True:
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.waitpid(pid, 0)
    assert out.replace(b"\r", b"") == b"done\n"


def test_a_noisy_run_too_large_to_hold_is_a_memory_error_up_front():
    # A noisy run takes every step it may; held whole, 10^6 steps of 10^6 neurons are a terabyte.
    memory = hopfield.Memory(np.ones((1, 1000000)))
    with pytest.raises(MemoryError, match=r"a noisy run of 1000000 steps of 1000000 neurons holds \d+ MiB of states"):
        memory.recall(0, temperature=0.5, max_steps=1000000)


def test_the_command_writes_a_noisy_run_as_it_goes():
    # The states of a run are written as they are made: ten times the steps (about 10 MB more of
    # states, 25 MB more of JSON) leave the command's peak memory where it was.
    from conftest import COMMAND

    pattern = "!Name: A\n" + "\n".join("".join(".O"[(r * 7 + c * 3) % 2] for c in range(60)) for r in range(60)) + "\n"

    def peak(steps):
        probe = ("import resource, subprocess, sys\n"
                 "subprocess.run(sys.argv[1:], input=sys.stdin.buffer.read(), stdout=subprocess.DEVNULL, check=True)\n"
                 "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        args = [COMMAND, "recall", "--patterns", "-", "--start", "A", "--temperature", "0.5", "--max-steps", str(steps), "--json"]
        done = subprocess.run([sys.executable, "-c", probe, *args], input=pattern.encode(), capture_output=True, check=True)
        return int(done.stdout) * 1024

    assert peak(3000) - peak(300) < 3 * 2**20


def test_a_recall_has_the_same_keys_whatever_its_run(examples):
    # A loop over temperatures from 0, or over starts that end in a fixed point or a cycle, meets
    # the same keys each time: mean_overlaps at T = 0 is the mean over the second half as at T > 0.
    memory = hopfield.Memory(hopfield.load("letters.cells"))
    runs = [memory.recall("A", flip=8, temperature=t, max_steps=20) for t in np.linspace(0, 1.5, 4)]
    runs.append(hopfield.Memory(hopfield.load("two-cycle.cells"), "pinv").recall(0, update="sync"))
    assert all(list(run) == list(runs[0]) for run in runs)
    still = runs[0]
    assert still["temperature"] == 0 and still["cycle_patterns"] == []
    half = still["overlaps"][len(still["overlaps"]) // 2:]
    assert np.allclose(still["mean_overlaps"], half.mean(axis=0))


def test_recall_many_takes_indices_as_python_and_numpy_give_them(examples):
    memory = hopfield.Memory(hopfield.load("letters.cells"))
    p = len(memory.names)
    by_list = memory.recall_many(list(range(p)))
    for starts in (range(p), np.arange(p), np.arange(p, dtype=np.uint8)):
        assert memory.recall_many(starts)["states"].tolist() == by_list["states"].tolist(), type(starts)


def test_the_sequence_rule_plays_every_note_by_default(examples):
    # Its default updates are sync: A B C D E in turn; async, on request, skips notes.
    notes = hopfield.Memory(hopfield.load("notes.cells"), rule="sequence")
    assert notes.recall("A")["cycle_patterns"] == ["A", "B", "C", "D", "E"]
    assert len(notes.recall("A", update="async")["cycle_patterns"]) < 5


def test_random_patterns_take_a_seed_as_numpy_does():
    one = hopfield.random_patterns(4, 64, seed=7)
    assert (hopfield.random_patterns(4, 64, seed=7).array == one.array).all()
    fresh = [hopfield.random_patterns(4, 64, seed=None).array for _ in range(2)]
    assert not (fresh[0] == fresh[1]).all()
    drawn = [hopfield.random_patterns(4, 64, seed=np.random.default_rng(3)).array for _ in range(2)]
    assert (drawn[0] == drawn[1]).all(), "the same generator state gives the same patterns"
    generator = np.random.default_rng(3)
    assert not (hopfield.random_patterns(4, 64, seed=generator).array == hopfield.random_patterns(4, 64, seed=generator).array).all()


# The perceptron rule: how far learning got is said (a row no weights can learn is listed), the
# margin is kept by a pickle, and capacity adds the rows learned beside Cover's chance.
def test_the_perceptron_says_how_far_learning_got():
    xor = np.array([[1, 1, -1], [1, -1, 1], [-1, 1, 1], [-1, -1, -1]])
    short = hopfield.Memory(xor, "perceptron", max_epochs=20)
    assert short.learning["rows_short"].tolist() == [0, 1, 2] and short.learning["epochs"] == 20
    three = np.array([[1, 1, 1, -1, -1, -1], [1, -1, 1, -1, 1, -1], [1, 1, -1, -1, 1, 1]])
    learned = hopfield.Memory(three, "perceptron", margin=0.25)
    assert learned.margin == 0.25 and learned.learning["rows_short"].size == 0 and learned.learning["margin"] == 0.25
    # Rows of length 1: each stored pattern's net input at each neuron is its stability.
    assert np.allclose((learned.weights ** 2).sum(axis=1), 1.0)
    assert (three * (three @ learned.weights.T) > 0.25).all()
    assert np.isnan(learned.energy(three[0]))
    again = pickle.loads(pickle.dumps(learned))
    assert again.margin == 0.25 and np.array_equal(again.weights, learned.weights)
    assert hopfield.Memory(three).learning is None and hopfield.Memory(three).margin is None
    with pytest.raises(ValueError, match="perceptron rule's"):
        hopfield.Memory(three, margin=0.5)
    with pytest.raises(ValueError, match="max_epochs: 0 is not a whole number"):
        hopfield.Memory(three, "perceptron", max_epochs=0)
    rows = hopfield.capacity(30, "15:75:60", trials=2, rule="perceptron", max_epochs=100)
    assert [row["learned"] for row in rows["rows"]][0] == 1.0 and rows["rows"][1]["cover"] < 0.03 and rows["rows"][1]["learned"] < 0.2
    assert rows["reference"]["gardner"] == pytest.approx(2.0) and rows["margin"] == 0


# Clipped and thinned weights: the same draw as the command's, kept by a pickle, refused where a
# rule has no matrix, and a flag that takes True or False only.
def test_clipped_and_thinned_weights():
    x = hopfield.random_patterns(6, 40, seed=3)
    plain = hopfield.Memory(x)
    clipped = hopfield.Memory(x, clip=True)
    size = np.abs(plain.weights[~np.eye(40, dtype=bool)]).mean()
    assert clipped.clip and np.array_equal(clipped.weights, np.sign(plain.weights) * size)
    thinned = hopfield.Memory(x, "storkey", connections=0.4, dilution="asymmetric", seed=7)
    assert thinned.connections == 0.4 and thinned.dilution == "asymmetric"
    kept = thinned.weights != 0
    assert 0.3 < kept.sum() / (40 * 39) < 0.5 and not np.array_equal(kept, kept.T)
    # The same connections for every rule, and a pickle that keeps them.
    assert np.array_equal(hopfield.Memory(x, "pinv", connections=0.4, dilution="asymmetric", seed=7).weights != 0, kept)
    again = pickle.loads(pickle.dumps(thinned))
    assert np.array_equal(again.weights, thinned.weights) and again.dilution == "asymmetric"
    assert np.isnan(thinned.energy(x.array[0]))
    assert not hopfield.Memory(x, clip=False).clip
    with pytest.raises(ValueError, match="the dense rule has none"):
        hopfield.Memory(x, "dense", clip=True)
    with pytest.raises(TypeError, match="clip"):
        hopfield.Memory(x, clip="yes")
    with pytest.raises(ValueError, match="connections: 0 is not a fraction"):
        hopfield.Memory(x, connections=0)
    rows = hopfield.capacity(100, "5:10:5", trials=2, connections=0.5, clip=True)
    assert [row["load_kept"] for row in rows["rows"]] == [0.1, 0.2]
    assert rows["reference"]["dilute"] == pytest.approx(2 / np.pi) and rows["reference"]["clipped"] == 0.102


# Neurons held through a run (clamp=, as a side, a file or a mask) and a start's cells drawn afresh.
def test_clamped_neurons_keep_their_start_values():
    letters = hopfield.example("letters")
    memory = hopfield.Memory(letters, "perceptron")
    held = memory.recall("C", hide="bottom:0.43", clamp="top:0.57")
    assert held["match"]["name"] == "C" and held["clamped"].tolist() == list(range(28))
    assert (held["states"][:, :28] == held["states"][0, :28]).all()
    mask = np.zeros((7, 7), dtype=bool)
    mask[:4] = True
    assert np.array_equal(memory.recall("C", hide="bottom:0.43", clamp=mask)["states"], held["states"])
    many = memory.recall_many(["C", "J"], hide="bottom:0.43", clamp=mask)
    assert [m["name"] for m in many["match"]] == ["C", "J"]
    with pytest.raises(ValueError, match="every one of the memory's 49 cells"):
        memory.recall("C", clamp=np.ones(49))
    with pytest.raises(ValueError, match=r"clamp: an array of shape \(3,\) is no state of this memory"):
        memory.recall("C", clamp=[1, 0, 1])
    with pytest.raises(ValueError, match="modern rule"):
        hopfield.Memory(letters, "modern").recall("C", clamp="top:0.5")
    drawn = hopfield.Memory(letters, "pinv").recall("B", redraw=0.3, seed=4)
    assert drawn["match"]["name"] == "B" and (drawn["states"][0] != drawn["patterns"][1]).sum() == 7  # 18 drawn, 7 of them changed
