"""The example patterns that come with the package, by name: example("letters")."""
import difflib
import pathlib

from ._core import load

_FOLDER = pathlib.Path(__file__).resolve().parent / "examples"
_SUFFIXES = (".cells", ".pgm")


def examples():
    """The names of the examples that come with hopfield, for example(name)."""
    return sorted(path.stem for path in _FOLDER.iterdir() if path.suffix in _SUFFIXES) if _FOLDER.is_dir() else []


def example(name):
    """The example patterns called name (letters, digits, notes, ...; examples() lists them all),
    as hopfield.load gives them: example("letters") is the letters A to J on 7 x 7 cells."""
    if not isinstance(name, str):
        raise TypeError(f"example: name is the name of an example (str), not {type(name).__name__}; "
                        f"one of {', '.join(examples())}")
    for suffix in _SUFFIXES:
        path = _FOLDER / (name + suffix)
        if path.is_file():
            return load(str(path))
    known = examples()
    near = difflib.get_close_matches(name, known, n=1)
    hint = f"did you mean {near[0]!r}? " if near else ""
    raise ValueError(f"example: no example called {name!r}; {hint}there are {', '.join(known)}")
