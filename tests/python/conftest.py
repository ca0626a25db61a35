# Where the module's tests find the command and its cases: from ctest's environment, else the
# README's build folder.
import os
import pathlib
import subprocess

import pytest

TOP = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = pathlib.Path(os.environ.get("EXAMPLES_DIR", TOP / "examples"))
CASES = pathlib.Path(os.environ.get("E2E_DIR", TOP / "tests" / "e2e")) / "hopfield"
COMMAND = os.environ.get("HOPFIELD", str(TOP / "build" / "bin" / "hopfield"))


@pytest.fixture
def examples(monkeypatch):
    """Runs the test in examples/, as the end-to-end cases run, so that file names read alike."""
    monkeypatch.chdir(EXAMPLES)
    return EXAMPLES


def command(*args, stdin=b""):
    """The command's run: exit status, standard output, standard error."""
    done = subprocess.run([COMMAND, *args], input=stdin, capture_output=True, cwd=EXAMPLES)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def plain(value):
    """A result with its numpy arrays as lists, so that it compares with what json.loads reads and
    two results compare whole; NaN (an energy where there is none) as None, JSON's null."""
    import math

    import numpy as np

    if isinstance(value, np.ndarray):
        return plain(value.tolist())
    if isinstance(value, dict):
        return {key: plain(item) for key, item in value.items()}
    if isinstance(value, list):
        return [plain(item) for item in value]
    if isinstance(value, float) and math.isnan(value):
        return None
    return value
