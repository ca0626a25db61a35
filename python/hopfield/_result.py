"""A result's repr: the dict's keys and small values as they are, and each large array or list by
its size, so that a run of many states or many starts prints in a few lines, not thousands."""
import numpy as np

_WHOLE = 8  # arrays and lists of this many items or fewer are shown whole


def _short(value):
    if isinstance(value, np.ndarray):
        if value.size <= _WHOLE:
            return repr(value)
        return f"<{value.dtype} array {' x '.join(str(d) for d in value.shape)}>"
    if isinstance(value, list):
        if len(value) <= _WHOLE:
            return "[" + ", ".join(_short(item) for item in value) + "]"
        return "[" + ", ".join(_short(item) for item in value[:3]) + f", ... {len(value)} in all]"
    if isinstance(value, dict):
        return "{" + ", ".join(f"{key!r}: {_short(item)}" for key, item in value.items()) + "}"
    return repr(value)


def short_repr(result):
    return "{" + ", ".join(f"{key!r}: {_short(value)}" for key, value in result.items()) + "}"
