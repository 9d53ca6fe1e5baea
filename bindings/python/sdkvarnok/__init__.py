"""The two-channel USB scope from Python: an instrument in volts and seconds.

    import sdkvarnok as sv

    with sv.Scope(0) as scope:                 # found and calibrated when made
        scope.set_channel(1, volts_per_div=0.5, coupling=sv.Coupling.AC)
        scope.set_timebase(seconds_per_div=200e-6)
        scope.set_trigger(source=sv.Source.CH1, slope=sv.Slope.RISING,
                          level_volts=0.1, position_percent=50, sweep=sv.Sweep.AUTO)
        frame = scope.acquire(timeout=2.0)     # codes(ch), volts(ch), times()
        m = scope.measure(1)                   # m.frequency (Hz), m.peak_to_peak (V), ...
        scope.record("run.h5", frames=100)     # the session's metadata layout

:class:`Scope` (:mod:`sdkvarnok.instrument`) runs on the session library
(libSdkSession): settings in V, s, divisions and percent, choices as enums
(:class:`Coupling`, :class:`Slope`, :class:`Sweep`, :class:`Source`,
:class:`Interpolation`, :class:`DisplayMode`, :class:`RecordFormat`,
:class:`AutosetKind`), frames as numpy arrays, roll points
(``roll_step()``, ``roll_stream()``), autoset, measurements with full names
and recording. Every error it raises is importable from here: the session's
reasons are :class:`SettingError`, :class:`NoTriggerError`,
:class:`CaptureStuckError`, :class:`DeviceGoneError`,
:class:`ReadFailedError`, :class:`StateError`, :class:`MeasurementError`,
:class:`RecordingError` (:class:`DiskFullError` for a full disk), ... (all
:class:`SdkError`).

Below it, the SDK's own layers, over ctypes:

- the raw exports, declared as the C headers declare them:
  ``load().sdk.sdGetData(...)``, with the records of :mod:`sdkvarnok.records`;
- :mod:`sdkvarnok.measure` (measurements of code arrays with a status beside
  every number, the spectrum, and the framing autoset on the SDK's records;
  libSdkMeasure), :mod:`sdkvarnok.processing` (reconstruction, decimation,
  software trigger, time-base table), :class:`Recorder` (recording code
  arrays; libSdkRecording), :class:`RasterSurface` (drawing and PNG files) and
  :class:`Simulator` (the simulated signals).

The records-level session of earlier versions (``sdkvarnok.scope.Scope``,
``sdkvarnok.streams``, ``Waveform``) is gone: importing it raises an
ImportError that names what replaces it.

Sample buffers are numpy uint16 arrays where numpy is importable, the standard
``array('H')`` otherwise (:mod:`sdkvarnok.buffers`); volts and seconds are
float64 arrays, or ``array('d')``.
"""

import importlib.abc
import sys
from typing import Any

from ._loader import ENV_LIB_DIR, Libraries, find_libraries, load
from ._version import __version__
from .buffers import as_samples, new_samples, numpy_enabled
from .errors import (AcquisitionTimeout, AutosetError, CalibrationError, CaptureStuckError,
                     DeviceError, DeviceGoneError, DeviceNotFoundError, LibraryNotFoundError,
                     MeasurementError, NoTriggerError, ReadFailedError, ReconstructionError,
                     ScopeClosedError, SdkError, SessionAutosetError, SessionCalibrationError,
                     SessionDeviceNotFoundError, SessionError, SessionMemoryError,
                     SettingError, SimulatorError, StateError, SurfaceError, UnsupportedError)
from . import measure  # the module: measure.measure(samples, ...), measure.phase(...)
from .measure import (FramedChannel, FramingResult, Measurement, Measurements, MeasureStatistics,
                      Phase, PhaseStatistics, Statistic, Statistics, ValueStatistics)
from .processing import (decimate, display_sampling, ground_line, make_control, reconstruct,
                         soft_trigger)
from .records import (ChannelState, ControlData, LevelData, PanelRect, PenColor, RollTiming,
                      SdkDrawSurface, TriggerData)
_INSTRUMENT_NAMES = (
    "AutosetChannel", "AutosetKind", "AutosetReport", "ChannelMeasurements", "ChannelSettings",
    "Coupling", "DisplayMode", "Frame", "Interpolation", "RecordFormat", "RecordSummary",
    "RollPoint", "Scope", "ScopeSettings", "Slope", "Source", "Sweep", "Timing")
if numpy_enabled():
    from .instrument import (AutosetChannel, AutosetKind, AutosetReport, ChannelMeasurements,
                             ChannelSettings, Coupling, DisplayMode, Frame, Interpolation,
                             RecordFormat, RecordSummary, RollPoint, Scope, ScopeSettings, Slope,
                             Source, Sweep, Timing)

# The records-level session of earlier versions, and what replaces each part.
_GONE = {
    "scope": "sdkvarnok.Scope (settings in V and s: set_channel, set_timebase, set_trigger; "
             "acquire, roll_step, roll_stream, autoset, measure, record)",
    "streams": "sdkvarnok.Scope.roll_stream(duration=..., points=...) for roll points, and a "
               "loop over Scope.acquire() for frames",
    "waveform": "sdkvarnok.Frame (Scope.acquire(): codes(ch), volts(ch), times(), utc, "
                "settings)",
    "Waveform": "sdkvarnok.Frame (Scope.acquire(): codes(ch), volts(ch), times(), utc, "
                "settings)",
    "Settings": "sdkvarnok.ScopeSettings (Scope.settings, Frame.settings: volts_per_div, "
                "seconds_per_div, ... in V and s)",
    "AutosetResult": "sdkvarnok.AutosetReport (Scope.autoset())",
}


def _gone(name: str) -> ImportError:
    return ImportError(f"sdkvarnok.{name} (the records-level session) is gone; use "
                       f"{_GONE[name]}", name=f"sdkvarnok.{name}")


class _GoneModules(importlib.abc.MetaPathFinder):
    """`import sdkvarnok.scope` and the like: an ImportError naming the new call."""

    def find_spec(self, fullname: str, path: Any = None, target: Any = None) -> None:
        prefix, _, name = fullname.partition(".")
        if prefix == __name__ and name in _GONE and name.islower():
            raise _gone(name)
        return None


if not any(isinstance(finder, _GoneModules) for finder in sys.meta_path):
    sys.meta_path.insert(0, _GoneModules())


def __getattr__(name: str) -> object:
    """Names that need numpy, or that are gone, say so (an ImportError, so
    that ``from sdkvarnok import Waveform`` shows the message)."""
    if name in _GONE:
        raise _gone(name)
    if name == "VOLTS_PER_DIV":  # the session's series, read on first use
        from . import simulator
        return simulator.VOLTS_PER_DIV
    if name in _INSTRUMENT_NAMES and not numpy_enabled():
        raise ImportError(f"sdkvarnok.{name} needs numpy (install python3-numpy); the "
                          "SDK's layers (exports, records, processing, measure, Recorder) "
                          "work without")
    raise AttributeError(f"module 'sdkvarnok' has no attribute {name!r}")


from .recording import DiskFullError, Recorder, RecordingError, RecordingSummary  # noqa: E402
from .simulator import Simulator  # noqa: E402
from .surfaces import RasterSurface, panel_rect  # noqa: E402

__all__ = [
    "AutosetChannel", "AutosetKind", "AutosetReport", "CaptureStuckError",
    "ChannelMeasurements", "ChannelSettings", "Coupling", "DeviceGoneError", "DiskFullError",
    "DisplayMode",
    "Interpolation", "MeasurementError", "NoTriggerError", "ReadFailedError", "RecordFormat",
    "RecordSummary", "Recorder", "RecordingError", "RecordingSummary", "ScopeSettings",
    "SessionAutosetError", "SessionCalibrationError", "SessionDeviceNotFoundError",
    "SessionError", "SessionMemoryError", "SettingError", "Slope", "Source", "StateError",
    "Sweep", "Timing", "UnsupportedError",
    "FramedChannel", "FramingResult", "Measurement", "Measurements", "MeasureStatistics", "Phase",
    "PhaseStatistics", "Statistic", "Statistics", "ValueStatistics", "measure",
    "AcquisitionTimeout", "AutosetError", "CalibrationError", "ChannelState",
    "ControlData", "DeviceError", "DeviceNotFoundError", "ENV_LIB_DIR", "Frame", "LevelData",
    "Libraries", "LibraryNotFoundError", "PanelRect", "PenColor", "RasterSurface",
    "ReconstructionError", "RollPoint", "RollTiming", "Scope", "ScopeClosedError",
    "SdkDrawSurface", "SdkError", "Simulator", "SimulatorError", "SurfaceError", "TriggerData",
    "VOLTS_PER_DIV", "__version__",
    "as_samples", "decimate", "display_sampling", "find_libraries", "ground_line", "load",
    "make_control", "new_samples", "numpy_enabled", "panel_rect", "reconstruct", "soft_trigger",
]
if not numpy_enabled():
    __all__ = [name for name in __all__ if name not in _INSTRUMENT_NAMES]
