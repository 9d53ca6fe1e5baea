"""Codes to volts and sample numbers to seconds, vectorised with numpy where
numpy is importable (float64 arrays), with the standard ``array('d')``
otherwise. Both forms give the same doubles: ``(code - ground) * scale`` and
``(i - trigger) * interval``, each difference exact before the one product.
"""

import array
from typing import Any, Optional

from . import buffers, simulator
from .simulator import CODES_PER_DIV

#: A buffer of samples or values: a numpy array, or an ``array.array``.
Samples = Any
Values = Any

#: The top code of the converter; a channel's 0 V line lies at this code
#: minus its zero level.
TOP_CODE = 255


def volts_per_div(volt_div: int) -> float:
    """Volts of one vertical division at volts/div index volt_div (0..8;
    higher indices read as 8, the largest range, as the screen does)."""
    series = simulator.VOLTS_PER_DIV  # the session's, read on first use
    return series[min(volt_div, len(series) - 1)]


def volts_per_code(volt_div: int) -> float:
    """Volts of one converter code at volts/div index volt_div."""
    return volts_per_div(volt_div) / CODES_PER_DIV


def ground_code(zero_level: int) -> int:
    """The code of a channel's 0 V line: 255 - its zero level."""
    return TOP_CODE - zero_level


def _check_out(out: Any, length: int, name: str = "out") -> None:
    np = buffers._np
    if np is not None:
        if not (isinstance(out, np.ndarray) and out.dtype == np.float64 and out.ndim == 1
                and out.flags.c_contiguous and out.flags.writeable):
            raise TypeError(f"{name}: expected a writable contiguous 1-D float64 ndarray")
    elif not (isinstance(out, array.array) and out.typecode == "d"):
        raise TypeError(f"{name}: expected an array('d')")
    if len(out) != length:
        raise ValueError(f"{name}: needs exactly {length} values, has {len(out)}")


def codes_to_volts(codes: Samples, volt_div: int, zero_level: int,
                   out: Optional[Values] = None) -> Values:
    """Volts about the 0 V line of each code: (code - (255 - zero_level)) x
    volts per code. out: a float64 array (array('d') without numpy) of
    len(codes) values to write into and return; None makes a new one."""
    scale, ground = volts_per_code(volt_div), ground_code(zero_level)
    np = buffers._np
    if out is not None:
        _check_out(out, len(codes))
    if np is not None:
        # Casting into a float64 array, then subtracting and scaling in place,
        # is the quickest of numpy's forms of the same two operations.
        result = np.empty(len(codes), dtype=np.float64) if out is None else out
        result[:] = codes
        result -= ground
        result *= scale
        return result
    values = [(code - ground) * scale for code in codes]
    if out is None:
        return array.array("d", values)
    out[:] = array.array("d", values)
    return out


def sample_times(length: int, trigger_index: int, interval: float,
                 out: Optional[Values] = None) -> Values:
    """Seconds of samples 0..length-1 relative to the trigger sample:
    (i - trigger_index) x interval. out as for :func:`codes_to_volts`."""
    np = buffers._np
    if out is not None:
        _check_out(out, length)
    if np is not None:
        if out is None:
            out = np.empty(length, dtype=np.float64)
        # arange(-trigger, length - trigger) holds the exact integer differences.
        out[:] = np.arange(-trigger_index, length - trigger_index, dtype=np.float64)
        return np.multiply(out, interval, out=out)
    values = array.array("d", [(i - trigger_index) * interval for i in range(length)])
    if out is None:
        return values
    out[:] = values
    return out

