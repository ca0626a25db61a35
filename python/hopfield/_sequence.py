"""Patterns as a sequence, as numpy and the standard library would have them: letters["A"],
letters[["A", "C"]], letters[:3], len, iteration, np.asarray(letters), letters + other."""
import numbers

import numpy as np


def _pick(self, key):
    names = self.names
    if isinstance(key, str):
        if key not in names:
            raise KeyError(f"no pattern called {key!r}; there are {', '.join(names)}")
        return [names.index(key)]
    if isinstance(key, slice):
        return list(range(len(names)))[key]
    if isinstance(key, numbers.Integral) and not isinstance(key, bool):
        if not -len(names) <= key < len(names):
            raise IndexError(f"pattern {key}: there are {len(names)} patterns")
        return [int(key) % len(names)]
    if isinstance(key, (list, tuple, np.ndarray)):
        picked = []
        for one in key:
            if isinstance(one, (str, numbers.Integral)) and not isinstance(one, bool):
                picked += _pick(self, one)
            else:
                raise TypeError(f"Patterns[...]: a list of names or indices, not one holding {type(one).__name__}")
        return picked
    raise TypeError(f"Patterns[...]: a name, an index, a slice or a list of them, not {type(key).__name__}")


def _getitem(self, key):
    """The patterns named or numbered by key (a name, an index, a slice or a list of them), as Patterns."""
    rows = _pick(self, key)
    if not rows:
        raise IndexError(f"Patterns[{key!r}] picks no pattern")
    return type(self)([self.names[i] for i in rows], self.array[rows], self.shape)


def _iter(self):
    """Each pattern in turn, as Patterns of one."""
    for i in range(len(self)):
        yield _getitem(self, i)


def _contains(self, name):
    return isinstance(name, str) and name in self.names


def _array(self, dtype=None, copy=None):
    """The P x N array, for np.asarray(patterns)."""
    array = self.array
    return array if dtype is None else array.astype(dtype)


def _add(self, other):
    """The patterns of both, self's first: the same grid, and no name twice."""
    if not isinstance(other, type(self)):
        return NotImplemented
    if tuple(self.shape) != tuple(other.shape):
        raise ValueError(f"Patterns + Patterns: grids of {self.shape[0]} x {self.shape[1]} and "
                         f"{other.shape[0]} x {other.shape[1]} cells cannot be joined")
    return type(self)(self.names + other.names, np.concatenate([self.array, other.array]), self.shape)


def add_sequence_protocol(cls):
    cls.__getitem__ = _getitem
    cls.__iter__ = _iter
    cls.__contains__ = _contains
    cls.__array__ = _array
    cls.__add__ = _add
