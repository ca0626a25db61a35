"""The Hopfield memory of the hopfield command, for Python (help(hopfield) tells it all)."""
# The compiled module (_core) holds the memory, the experiments and the patterns' readers; here
# are what Python alone does over it: patterns as a sequence, a result's short repr, the examples that come with the
# package, and the plots (hopfield.plot, which imports matplotlib only when it is used).
from . import _core
from ._core import (Boltzmann, Memory, Patterns, Result, _ClusterWork, _set_task_work, boltzmann, capacity, checkerboard, flip,
                    load, phase, random_patterns)
from ._core import __doc__, __version__  # noqa: F401  (the module's own doc and version)
from ._examples import example, examples
from ._result import short_repr
from ._sequence import add_sequence_protocol

add_sequence_protocol(Patterns)
Result.__repr__ = short_repr
del add_sequence_protocol, short_repr


def __getattr__(name):
    # hopfield.plot on first use, so that import hopfield never waits for matplotlib.
    if name == "plot":
        import importlib
        return importlib.import_module(".plot", __name__)
    raise AttributeError(f"module 'hopfield' has no attribute {name!r}")


__all__ = ["Boltzmann", "Memory", "Patterns", "Result", "boltzmann", "capacity", "checkerboard", "example", "examples", "flip", "load",
           "phase", "random_patterns"]
