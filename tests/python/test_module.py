# The module as a notebook uses it: arrays in and out, the command's defaults and messages, and long
# calls that let Python go on and stop at Ctrl-C.
import _thread
import json
import math
import os
import pathlib
import pydoc
import re
import signal
import threading
import time

import numpy as np
import pytest

import hopfield
from conftest import command

# Two patterns of four neurons whose hebb weights are worked out by hand: w_ij = sum of xi_i xi_j.
TWO = np.array([[1, 1, -1, -1], [1, -1, 1, -1]], dtype=float)
TWO_WEIGHTS = [[0, 0, 0, -2], [0, 0, -2, 0], [0, -2, 0, 0], [-2, 0, 0, 0]]


def test_load_reads_cells_and_images_as_the_command_does(examples, tmp_path):
    letters = hopfield.load("letters.cells")
    assert letters.names[:3] == ["A", "B", "C"] and letters.shape == (7, 7)
    assert letters.array.shape == (10, 49) and letters.array.dtype == np.float64
    assert set(np.unique(letters.array)) == {-1.0, 1.0}
    digits = hopfield.load("handwritten-digits.pgm")
    assert digits.shape == (8, 8) and len(digits) == 50
    assert digits.array.min() >= -1 and digits.array.max() <= 1 and len(np.unique(digits.array)) > 2
    # Files are joined in order; one name twice (the same file twice) is refused, as by the command.
    with pytest.raises(ValueError, match="letters.cells: the name A is already a pattern's of letters.cells"):
        hopfield.load("letters.cells", "letters.cells")
    other = tmp_path / "z.cells"
    other.write_text("!Name: Z\n" + "O......\n" * 7)
    both = hopfield.load("letters.cells", str(other))
    assert len(both) == 11 and both.names[-1] == "Z"


def test_a_memory_of_an_array_has_the_weights_worked_out_by_hand():
    memory = hopfield.Memory(TWO)
    assert memory.names == ["p0", "p1"] and memory.shape == (1, 4) and memory.rule == "hebb"
    assert memory.weights.dtype == np.float64
    assert memory.weights.tolist() == TWO_WEIGHTS
    # Grays learn as their signs, 0 as off: the same memory.
    assert hopfield.Memory(TWO * 0.25).weights.tolist() == TWO_WEIGHTS
    run = memory.recall([-1, 1, -1, -1])  # p0 with neuron 0 flipped: h_0 = -2 s_3 = 2 turns it back on
    assert run["end"] == "fixed point" and run["match"] == {"name": "p0", "reversed": False, "weight": None}
    assert run["states"][-1].tolist() == [1, 1, -1, -1]


def test_a_start_by_name_by_index_and_by_values_runs_alike(examples):
    letters = hopfield.load("letters.cells")
    memory = hopfield.Memory(letters, rule="storkey")
    by_name = memory.recall("C", flip=9, seed=4)
    for start in (2, -8, letters.array[2], letters.array[2].reshape(7, 7)):
        run = memory.recall(start, flip=9, seed=4)
        assert run["states"].tolist() == by_name["states"].tolist()
        assert run["energy"].tolist() == by_name["energy"].tolist()


def test_the_defaults_are_the_commands(examples):
    status, out, _ = command("recall", "--patterns", "letters.cells", "--start", "E", "--flip", "6", "--json")
    assert status == 0
    run = hopfield.Memory(hopfield.load("letters.cells")).recall("E", flip=6)
    assert run["energy"].tolist() == json.loads(out)["energy"]


def test_names_and_shape_given_with_an_array():
    memory = hopfield.Memory(TWO, names=["up", "down"], shape=(2, 2))
    assert memory.shape == (2, 2)
    assert memory.recall("down")["match"] == {"name": "down", "reversed": False, "weight": None}
    assert memory.recall("down", hide="bottom:0.5")["states"][0].tolist() == [1, -1, -1, -1]


def test_beta_takes_any_positive_float(examples):
    digits = hopfield.load("handwritten-digits.pgm")
    memory = hopfield.Memory(digits, rule="modern", beta=1e-20)
    assert memory.recall("4a")["holds"] == "average"
    sweep = memory.beta_sweep("4a", beta=[1e-9, 0.123456789012345678, 50.0], flip=8)
    assert [row["beta"] for row in sweep["rows"]] == [1e-9, 0.123456789012345678, 50.0]
    assert sweep["rows"][0]["end"] == "average" and sweep["rows"][-1]["end"] == "pattern"


def test_capacity_counts_as_text_a_range_or_a_list():
    as_text = hopfield.capacity(64, "4:12:4", trials=3, update="sync")
    assert as_text == hopfield.capacity(64, range(4, 13, 4), trials=3, update="sync")
    assert as_text["rows"] == hopfield.capacity(64, [4, 8, 12], trials=3, update="sync")["rows"]
    assert [row["patterns"] for row in as_text["rows"]] == [4, 8, 12]


def keywords(message):
    """The command's message with its options named as Python keywords: --max-steps as max_steps."""
    return re.sub(r"(?<![\w-])--([a-z][a-z-]*)", lambda m: m.group(1).replace("-", "_"), message)


# The same bad input to the command and to the module: the command's line, less "hopfield: ", with
# its options named as keywords. BAD names a pattern file with a character that is no cell.
def letters():
    return hopfield.load("letters.cells")


SAME_FAULTS = [
    (["recall", "--patterns", "letters.cells", "--start", "Q"], lambda bad: hopfield.Memory(letters()).recall("Q")),
    (["recall", "--patterns", "BAD"], lambda bad: hopfield.load(bad)),
    (["recall", "--patterns", "letters.cells", "--patterns", "plus-minus.cells"],
     lambda bad: hopfield.load("letters.cells", "plus-minus.cells")),
    (["recall", "--patterns", "letters.cells", "--rule", "oja"], lambda bad: hopfield.Memory(letters(), "oja")),
    (["recall", "--patterns", "letters.cells", "--start", "A", "--update", "sideways"],
     lambda bad: hopfield.Memory(letters()).recall("A", update="sideways")),
    (["recall", "--patterns", "letters.cells", "--start", "A", "--hide", "middle:0.5"],
     lambda bad: hopfield.Memory(letters()).recall("A", hide="middle:0.5")),
    (["map", "--patterns", "letters.cells"], lambda bad: hopfield.Memory(letters()).map()),
    (["map", "--patterns", "plus-minus.cells", "--rule", "modern"],
     lambda bad: hopfield.Memory(hopfield.load("plus-minus.cells"), "modern").map()),
    (["weights", "--patterns", "letters.cells", "--rule", "exp"], lambda bad: hopfield.Memory(letters(), "exp").weights),
    (["capacity", "--neurons", "10", "--count", "5:1"], lambda bad: hopfield.capacity(10, "5:1")),
    (["capacity", "--neurons", "10", "--count", "1:5", "--states", "ternary"],
     lambda bad: hopfield.capacity(10, "1:5", states="ternary")),
]


@pytest.mark.parametrize("args, call", SAME_FAULTS, ids=[" ".join(args[:1] + args[-2:]) for args, _ in SAME_FAULTS])
def test_bad_input_raises_the_commands_message(examples, tmp_path, capfd, args, call):
    bad = tmp_path / "bad.cells"
    bad.write_text("OO.\nOx.\n")
    status, out, err = command(*[str(bad) if word == "BAD" else word for word in args])
    assert status in (1, 2) and out == ""
    with pytest.raises(ValueError) as raised:
        call(str(bad))
    assert str(raised.value) + "\n" == keywords(err.removeprefix("hopfield: "))
    assert capfd.readouterr() == ("", "")


def test_a_memory_too_large_raises_memory_error_with_the_commands_message(capfd):
    status, _, err = command("capacity", "--neurons", "1000000", "--count", "1000000:1000000")
    assert status == 3
    with pytest.raises(MemoryError, match=r"need \d+ MiB, more than this machine can give") as raised:
        hopfield.capacity(1000000, "1000000:1000000")
    assert str(raised.value) + "\n" == err.removeprefix("hopfield: ")


@pytest.mark.parametrize("call, message", [
    (lambda: hopfield.Memory([[0.5, 2.0]]), "pattern p0: value 1 is 2, not a number from -1 to 1"),
    (lambda: hopfield.Memory([[0.5, math.nan]]), "pattern p0: value 1 is nan, not a number from -1 to 1"),
    (lambda: hopfield.Memory([1, -1]), "a P x N array"),
    (lambda: hopfield.Memory(TWO, names=["a"]), "1 name for 2 patterns"),
    (lambda: hopfield.Memory(TWO, names=["a", "a"]), "the name a is already used by pattern 0"),
    (lambda: hopfield.Memory(TWO, names=["a", ""]), "pattern 1 has an empty name"),
    (lambda: hopfield.Memory(TWO, names=["a", "b\udc80"]), r"names: 'b\\udc80' holds a lone surrogate, which is no character"),
    (lambda: hopfield.Memory(TWO).recall("\ud800"), r"start: '\\ud800' holds a lone surrogate"),
    (lambda: hopfield.Memory(TWO, shape=(3, 3)), "shape: 3 x 3 is not the 4 values of each pattern"),
    (lambda: hopfield.Memory(TWO).recall([1, 1, 1]), "start: an array of shape (3,) is no state of this memory"),
    (lambda: hopfield.Memory(TWO).recall([1, 1, 1, 9]), "the start: value 3 is 9, not a number from -1 to 1"),
    (lambda: hopfield.Memory(TWO, "modern", beta=-1), "beta: -1 is not a decimal above 0 and at most 1000000"),
    (lambda: hopfield.Memory(TWO, "hebb", beta=2.0), "beta is the modern rule's"),
    (lambda: hopfield.Memory(TWO, "hebb", degree=3), "degree is the dense rule's n, F(x) = x"),
    (lambda: hopfield.Memory(TWO, "storkey", sequence=2), "sequence holds notes with hebb's weights"),
    (lambda: hopfield.Memory(TWO, delay=3), "delay is how many steps back held notes look; give sequence LAMBDA"),
    (lambda: hopfield.Memory(TWO, sequence=-1), "sequence: -1 is not a decimal from 0 to 1000"),
    (lambda: hopfield.Memory(TWO, sequence=2, delay=0), "delay: 0 is not a whole number from 1 to 10000"),
    (lambda: hopfield.Memory(TWO, "sequence", order=["p1", "x"]), "order: no pattern is named x"),
    (lambda: hopfield.Memory(TWO, "sequence", order="p1,p1"), "order: p1 is named twice"),
    (lambda: hopfield.Memory(TWO, order="p1,p0"), "order sets the sequence's cycle; give rule sequence or sequence LAMBDA"),
    (lambda: hopfield.Memory(TWO, threshold=0.2), "threshold is the covariance rule's"),
    (lambda: hopfield.Memory(TWO, "covariance", activity=1), "activity: 1 is not a fraction above 0 and below 1"),
    (lambda: hopfield.Memory(TWO, "covariance").recall(0, states="bipolar"), "the covariance rule runs 0/1 states"),
    # Values too small to divide by, and a lambda finer than held notes hold: refused, never NaN or rounded unsaid.
    (lambda: hopfield.Memory(TWO, "modern", beta=5e-324), "beta: 5e-324 is too small to give numbers; take at least 1e-300"),
    (lambda: hopfield.Memory(TWO, "covariance", activity=5e-324), "activity: 5e-324 is too small to give numbers"),
    (lambda: hopfield.capacity(100, [5], rule="covariance", activity=5e-324), "activity: 5e-324 is too small to give numbers"),
    (lambda: hopfield.Memory(TWO, sequence=1.0000005), "sequence: 1.0000005 has a digit past the sixth decimal place"),
    (lambda: hopfield.Memory(TWO, "modern").beta_sweep(0, beta=np.full(1000, 0.5)), "beta: 1000 values; a sweep takes fewer than 1000"),
    (lambda: hopfield.Memory(np.ones((3, 4)), rule="covariance"), "every cell of these patterns is on"),
    (lambda: hopfield.Memory(-np.ones((3, 4)), rule="covariance"), "every cell of these patterns is off"),
    (lambda: hopfield.capacity(10, []), "no pattern counts"),
    (lambda: hopfield.capacity(10, [0, 3]), "count: 0 is not a whole number from 1 to 1000000"),
])
def test_bad_values_of_a_program_raise_value_error(capfd, call, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        call()
    assert capfd.readouterr() == ("", "")


def test_phase_takes_its_axes_as_text_a_number_or_a_sequence():
    as_text = hopfield.phase(80, "0.05:0.1:0.05", "0.2:0.4:0.2", trials=2, sweeps=6)
    assert as_text == hopfield.phase(80, [0.05, 0.1], np.array([0.2, 0.4]), trials=2, sweeps=6)
    # A point draws the same alone as in the grid.
    assert hopfield.phase(80, 0.1, 0.4, trials=2, sweeps=6)["rows"] == as_text["rows"][3:]
    with pytest.raises(ValueError, match="^load: 3 is not a number from 0 to 1$"):
        hopfield.phase(80, [0.1, 3], 0.4)


def test_an_index_past_the_patterns_raises_index_error():
    with pytest.raises(IndexError):
        hopfield.Memory(TWO).recall(2)


def test_a_long_call_lets_other_threads_run():
    ticks = 0
    done = threading.Event()

    def work():
        hopfield.capacity(400, "10:60:10", trials=60)  # long enough to see ticks even on a loaded machine
        done.set()

    thread = threading.Thread(target=work)
    thread.start()
    while not done.is_set():
        ticks += 1
        time.sleep(0.001)
    thread.join()
    assert ticks > 10


def test_ctrl_c_stops_a_long_call_and_the_next_call_runs_whole():
    small = hopfield.capacity(50, "2:6:2", trials=4)
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        hopfield.capacity(3000, "100:3000:100", trials=40)  # minutes of work, were it not stopped
    timer.cancel()
    assert hopfield.capacity(50, "2:6:2", trials=4) == small


def test_progress_shows_a_bar_when_tqdm_is_there(capfd):
    pytest.importorskip("tqdm")
    quiet = hopfield.capacity(30, "2:6:2", trials=2)
    assert capfd.readouterr() == ("", "")
    assert hopfield.capacity(30, "2:6:2", trials=2, progress=True) == quiet
    err = capfd.readouterr().err
    assert "capacity" in err and "3/3" in err


def test_every_function_says_what_it_does():
    for thing in (hopfield, hopfield.load, hopfield.Memory, hopfield.Memory.recall, hopfield.Memory.recall_many,
                  hopfield.Memory.map, hopfield.Memory.beta_sweep, hopfield.Memory.energy, hopfield.capacity, hopfield.phase,
                  hopfield.Patterns, hopfield.Result, hopfield.random_patterns, hopfield.flip):
        assert len(pydoc.plain(pydoc.render_doc(thing))) > 250, thing  # what help() prints: signature and text


def test_a_file_larger_than_any_pattern_file_is_refused_unread(tmp_path):
    # 300 MiB of nothing (a sparse file): its size says it before a byte is read, to the command
    # and the module alike; /dev/zero, whose size is unknown, is refused once 256 MiB are read.
    big = tmp_path / "big.cells"
    with open(big, "wb") as out:
        out.truncate(300 << 20)
    line = f"{big}: more than 256 MiB, larger than any pattern file (at most 2^26 cells)"
    assert command("recall", "--patterns", str(big), "--start", "A") == (1, "", f"hopfield: {line}\n")
    with pytest.raises(ValueError, match=re.escape(line)):
        hopfield.load(str(big))
    if pathlib.Path("/dev/zero").exists():
        status, out, err = command("recall", "--patterns", "letters.cells", "--start", "/dev/zero")
        assert (status, out) == (1, "") and err.endswith("more than 256 MiB, larger than any pattern file (at most 2^26 cells)\n")


def test_paths_as_open_takes_them(examples):
    # A NUL byte in a path is a ValueError, as open() says, where the C library would read the part
    # before it; a path object names a file as its text does.
    memory = hopfield.Memory(hopfield.load("letters.cells"))
    for call in (lambda: hopfield.load("letters.cells\x00junk"), lambda: hopfield.load(pathlib.Path("letters.cells\x00junk")),
                 lambda: memory.recall("letters.cells\x00junk")):
        with pytest.raises(ValueError, match="embedded null byte"):
            call()
    assert hopfield.load(pathlib.Path("letters.cells")).names == hopfield.load("letters.cells").names
    by_path = memory.recall(pathlib.Path("letters.cells"), flip=5)
    assert by_path["states"].tolist() == memory.recall("letters.cells", flip=5)["states"].tolist()


def test_a_fifo_is_read_as_open_reads_it(examples, tmp_path):
    # Opening a FIFO waits for its writer; a signal whose Python handler runs meanwhile cuts the
    # wait short, and the read goes on (it was "Interrupted system call"); Ctrl-C there raises
    # KeyboardInterrupt, as open() does.
    fifo = tmp_path / "patterns.cells"
    os.mkfifo(fifo)
    ticks = []
    old = signal.signal(signal.SIGALRM, lambda *_: ticks.append(1))
    signal.setitimer(signal.ITIMER_REAL, 0.05, 0.05)
    writer = threading.Timer(0.5, lambda: fifo.write_text(pathlib.Path("letters.cells").read_text()))
    writer.start()
    try:
        read = hopfield.load(str(fifo))
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
        writer.join()
    assert len(ticks) >= 3, "no signal came during the wait"
    assert read.names == hopfield.load("letters.cells").names
    interrupter = threading.Timer(0.3, signal.pthread_kill, (threading.main_thread().ident, signal.SIGINT))
    interrupter.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        hopfield.load(str(fifo))
    assert time.monotonic() - started < 2
    interrupter.join()


def test_ctrl_c_stops_reading_a_large_file(tmp_path):
    # 64 MB of cells take seconds to read; Ctrl-C ends it within half a second.
    big = tmp_path / "big.cells"
    big.write_text((("O." * 2048 + "\n") * 8 + "\n") * 2000)
    interrupter = threading.Timer(0.2, signal.pthread_kill, (threading.main_thread().ident, signal.SIGINT))
    interrupter.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        hopfield.load(str(big))
    # The whole read takes 3.75 s: a bound well short of it, with room for a machine that runs other
    # tests meanwhile.
    assert time.monotonic() - started < 1.2
    interrupter.join()


def test_flip_keeps_the_kind_of_state():
    # 0/1 and bool states flip 0 and 1 and come back as they came; -1/+1 states flip their signs.
    x01 = np.zeros(40, dtype=np.int8)
    x01[::3] = 1
    flipped = hopfield.flip(x01, 20, seed=3)
    assert flipped.dtype == np.int8 and set(np.unique(flipped)) <= {0, 1}
    assert np.count_nonzero(flipped != x01) == 20
    as_bool = hopfield.flip(x01.astype(bool), 20, seed=3)
    assert as_bool.dtype == bool and (as_bool == flipped.astype(bool)).all()
    bipolar = 2.0 * x01 - 1.0
    assert (hopfield.flip(bipolar, 20, seed=3) == 2.0 * flipped - 1.0).all()


def test_versions_and_counts_read_as_words():
    assert hopfield.__version__ == command("--version")[1].split()[1]
    assert repr(hopfield.Memory(TWO[:1])) == "<Memory: hebb, 1 pattern of (1, 4)>"


@pytest.mark.parametrize("call, message", [
    (lambda: hopfield.Memory(TWO, Rule="pinv"), "Memory() got an unexpected keyword argument 'Rule'; did you mean rule?"),
    (lambda: hopfield.phase(100, loads=0.1, temperature=0.2), "phase() got an unexpected keyword argument 'loads'; did you mean load?"),
    (lambda: hopfield.random_patterns(2, 3, sed=1), "random_patterns() got an unexpected keyword argument 'sed'; did you mean seed?"),
    (lambda: hopfield.Patterns(["a"], TWO[:1], shap=(2, 2)), "Patterns() got an unexpected keyword argument 'shap'; did you mean shape?"),
    (lambda: hopfield.Memory(), "Memory(patterns, rule, *, names, shape, degree, beta, sequence, delay, order, activity, threshold, margin, max_epochs, clip, connections, dilution, seed) does not take ()"),
])
def test_a_misspelled_keyword_of_any_call_says_what_was_meant(call, message):
    # Never pybind11's "incompatible arguments" with the whole array printed.
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message
