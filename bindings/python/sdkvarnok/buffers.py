"""Sample buffers: numpy arrays of uint16 where numpy is importable, the
standard ``array('H')`` otherwise.

Set the environment variable ``SDKVARNOK_NO_NUMPY`` to a non-empty value
before the first import to use ``array`` even where numpy is installed.

Buffers handed to the C side must be contiguous 16-bit words of at least the
length the export reads or writes; :func:`c_words` checks that and returns a
ctypes view that shares the memory (no copy).
"""

import array
import ctypes
import os
from typing import Any, Iterable

try:
    if os.environ.get("SDKVARNOK_NO_NUMPY"):
        raise ImportError("numpy switched off by SDKVARNOK_NO_NUMPY")
    import numpy as _np
except ImportError:
    _np = None  # type: ignore[assignment]

WORD_MAX = 0xFFFF

#: A buffer of 16-bit samples: a numpy uint16 array, or an ``array('H')``.
Samples = Any


def numpy_enabled() -> bool:
    """True when buffers are numpy arrays."""
    return _np is not None


def new_samples(count: int, fill: int = 0) -> Samples:
    """A new buffer of count 16-bit words, each set to fill."""
    if _np is not None:
        return _np.full(count, fill, dtype=_np.uint16)
    return array.array("H", [fill]) * count


def _is_own_kind(data: object) -> bool:
    if _np is not None:
        return (isinstance(data, _np.ndarray) and data.dtype == _np.uint16 and data.ndim == 1
                and data.flags.c_contiguous and data.flags.writeable)
    return isinstance(data, array.array) and data.typecode == "H"


def as_samples(data: Iterable[int], name: str = "samples") -> Samples:
    """data as a buffer of this module's kind: the object itself when it
    already is one, else a copy. Values must be integers 0..65535."""
    if _is_own_kind(data):
        return data
    if _np is not None:
        values = _np.asarray(data)
        if values.ndim != 1:
            raise ValueError(f"{name}: expected one dimension, got shape {values.shape}")
        if values.size and not _np.issubdtype(values.dtype, _np.integer):
            raise TypeError(f"{name}: expected integer samples, got {values.dtype}")
        if values.size and (values.min() < 0 or values.max() > WORD_MAX):
            raise ValueError(f"{name}: samples must lie in 0..{WORD_MAX}")
        return _np.array(values, dtype=_np.uint16)
    values = list(data)
    for value in values:
        if not isinstance(value, int):
            raise TypeError(f"{name}: expected integer samples, got {type(value).__name__}")
        if not 0 <= value <= WORD_MAX:
            raise ValueError(f"{name}: samples must lie in 0..{WORD_MAX}")
    return array.array("H", values)


def copy_samples(data: Samples) -> Samples:
    """An independent copy of a buffer of this module's kind."""
    if _np is not None:
        return _np.array(data, dtype=_np.uint16)
    return array.array("H", data)


def c_words(buffer: Samples, count: int, name: str = "buffer") -> "ctypes.Array[ctypes.c_uint16]":
    """A ctypes view of the first count words of buffer (shared memory).

    buffer must be of this module's kind (see :func:`as_samples`) and hold at
    least count words; a shorter one raises ValueError instead of letting the
    C side read or write past its end.
    """
    if not _is_own_kind(buffer):
        raise TypeError(f"{name}: expected a buffer from new_samples or as_samples")
    if len(buffer) < count:
        raise ValueError(f"{name}: needs at least {count} samples, has {len(buffer)}")
    return (ctypes.c_uint16 * count).from_buffer(buffer)


def share_memory(first: Samples, second: Samples) -> bool:
    """True when two buffers of this module's kind may overlap in memory."""
    if _np is not None:
        return bool(_np.may_share_memory(first, second))
    return first is second
