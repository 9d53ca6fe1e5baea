"""Argument checks of the high-level layer.

The C side takes 16-bit words and keeps only their low bits, so a value out
of range would wrap silently (-1 becomes 65535, 65536 becomes 0). Every
public function of the thin layer checks its arguments here first and
raises, naming the argument and what it accepts:

- TypeError for a value of the wrong kind: a number that is not an integer
  where an integer is meant, a bool where a number is meant (True is an
  int to Python, but never a volts/div index or a device number), a path
  that is neither str, bytes nor os.PathLike;
- ValueError for a value of the right kind out of its range, a name that is
  not one of the accepted ones, a NaN, or a path holding a NUL character.

Python ints and numpy integer types are accepted alike wherever an integer
is; floats and numpy floating types (and integers) wherever a real number is.
"""

import math
import numbers
import os
from typing import Any, Mapping, Optional, TypeVar

_T = TypeVar("_T")

WORD_MAX = 0xFFFF


def _describe(value: object) -> str:
    return f"{type(value).__name__} {value!r}"


def integer(value: Any, name: str, low: int = 0, high: int = WORD_MAX) -> int:
    """value as a Python int; it must be an integer (not a bool) in low..high."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer {low}..{high}, not {_describe(value)}")
    number = int(value)
    if not low <= number <= high:
        raise ValueError(f"{name} must lie in {low}..{high}, not {number}")
    return number


def word(value: Any, name: str) -> int:
    """A 16-bit word 0..65535."""
    return integer(value, name, 0, WORD_MAX)


def real(value: Any, name: str, low: Optional[float] = None, high: Optional[float] = None,
         *, above: Optional[float] = None) -> float:
    """value as a float; a finite real number (not a bool), at least low,
    at most high, and greater than above, where given."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number{_range_text(low, high, above)}, "
                        f"not {_describe(value)}")
    number = float(value)
    if (not math.isfinite(number) or (low is not None and number < low)
            or (high is not None and number > high) or (above is not None and number <= above)):
        raise ValueError(f"{name} must be a finite number{_range_text(low, high, above)}, "
                         f"not {number!r}")
    return number


def _range_text(low: Optional[float], high: Optional[float], above: Optional[float]) -> str:
    if above is not None:
        return f" above {above}"
    if low is not None and high is not None:
        return f" {low}..{high}"
    if low is not None:
        return f" >= {low}"
    if high is not None:
        return f" <= {high}"
    return ""


def flag(value: Any, name: str) -> bool:
    """value as a bool: True, False, or the integers 1 and 0."""
    if isinstance(value, bool) or type(value).__name__ == "bool_":
        return bool(value)
    if isinstance(value, numbers.Integral) and int(value) in (0, 1):
        return bool(value)
    raise TypeError(f"{name} must be True or False, not {_describe(value)}")


def choice(value: Any, name: str, table: Mapping[str, _T]) -> _T:
    """The table's value for the name value (a str key of table)."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be one of {', '.join(table)}, "
                        f"not {_describe(value)}")
    try:
        return table[value]
    except KeyError:
        raise ValueError(f"{name} must be one of {', '.join(table)}, "
                         f"not {value!r}") from None


def choice_or_code(value: Any, name: str, table: Mapping[str, int]) -> int:
    """A name of table, or one of its codes given as an integer."""
    if isinstance(value, str):
        return choice(value, name, table)
    codes = sorted(set(table.values()))
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be one of {', '.join(table)} or a code "
                        f"{codes}, not {_describe(value)}")
    if int(value) not in codes:
        raise ValueError(f"{name} must be one of {', '.join(table)} or a code "
                         f"{codes}, not {int(value)}")
    return int(value)


def path(value: Any, name: str = "path") -> bytes:
    """value as bytes for the C side: a str, bytes or os.PathLike without NUL."""
    try:
        encoded = os.fsencode(os.fspath(value))
    except TypeError:
        raise TypeError(f"{name} must be a str, bytes or os.PathLike path, "
                        f"not {_describe(value)}") from None
    if b"\0" in encoded:
        raise ValueError(f"{name} must not contain a NUL character: {value!r}")
    if not encoded:
        raise ValueError(f"{name} must not be empty")
    return encoded
