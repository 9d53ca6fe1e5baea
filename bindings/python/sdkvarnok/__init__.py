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
:class:`RecordingError`, ... (all :class:`SdkError`).

Below it, the SDK's own layers, over ctypes:

- the raw exports, declared as the C headers declare them:
  ``load().sdk.sdGetData(...)``, with the records of :mod:`sdkvarnok.records`;
- the records-level session :class:`sdkvarnok.scope.Scope` (indices and raw
  codes, the SDK's words: find, calibrate, set up, autoset, acquire, roll;
  streams of frames and roll points), each frame
  a :class:`Waveform` record (codes, volts, times, timestamps, settings), :mod:`sdkvarnok.measure` (measurements with a
  status beside every number, and the framing autoset; libSdkMeasure), :mod:`sdkvarnok.processing` (reconstruction,
  decimation, software trigger, time-base table), :class:`RasterSurface`
  (drawing and PNG files) and :class:`Simulator` (the simulated signals).

Sample buffers are numpy uint16 arrays where numpy is importable, the standard
``array('H')`` otherwise (:mod:`sdkvarnok.buffers`); volts and seconds are
float64 arrays, or ``array('d')``.
"""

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
                      Phase, Statistic, Statistics)
from .processing import (decimate, display_sampling, ground_line, make_control, reconstruct,
                         soft_trigger)
from .records import (ChannelState, ControlData, LevelData, PanelRect, PenColor, RollTiming,
                      SdkDrawSurface, TriggerData)
from . import scope  # the records-level session: scope.Scope, scope.Frame
_INSTRUMENT_NAMES = (
    "AutosetChannel", "AutosetKind", "AutosetReport", "ChannelMeasurements", "ChannelSettings",
    "Coupling", "DisplayMode", "Frame", "Interpolation", "RecordFormat", "RecordSummary",
    "RollPoint", "Scope", "ScopeSettings", "Slope", "Source", "Sweep", "Timing")
if numpy_enabled():
    from .instrument import (AutosetChannel, AutosetKind, AutosetReport, ChannelMeasurements,
                             ChannelSettings, Coupling, DisplayMode, Frame, Interpolation,
                             RecordFormat, RecordSummary, RollPoint, Scope, ScopeSettings, Slope,
                             Source, Sweep, Timing)
else:
    def __getattr__(name: str) -> object:
        """The instrument's names need numpy: say so instead of an AttributeError."""
        if name in _INSTRUMENT_NAMES:
            raise ImportError(f"sdkvarnok.{name} needs numpy (install python3-numpy); the "
                              "records-level layers (sdkvarnok.scope.Scope, ...) work without")
        raise AttributeError(f"module 'sdkvarnok' has no attribute {name!r}")
from .recording import Recorder, RecordingError, RecordingSummary
from .scope import AutosetResult
from .simulator import VOLTS_PER_DIV, Simulator
from .surfaces import RasterSurface, panel_rect
from .waveform import Settings, Waveform

__all__ = [
    "AutosetChannel", "AutosetKind", "AutosetReport", "CaptureStuckError",
    "ChannelMeasurements", "ChannelSettings", "Coupling", "DeviceGoneError", "DisplayMode",
    "Interpolation", "MeasurementError", "NoTriggerError", "ReadFailedError", "RecordFormat",
    "RecordSummary", "Recorder", "RecordingError", "RecordingSummary", "ScopeSettings",
    "SessionAutosetError", "SessionCalibrationError", "SessionDeviceNotFoundError",
    "SessionError", "SessionMemoryError", "SettingError", "Slope", "Source", "StateError",
    "Sweep", "Timing", "UnsupportedError", "scope",
    "FramedChannel", "FramingResult", "Measurement", "Measurements", "MeasureStatistics", "Phase",
    "Statistic", "Statistics", "measure",
    "AcquisitionTimeout", "AutosetError", "AutosetResult", "CalibrationError", "ChannelState",
    "ControlData", "DeviceError", "DeviceNotFoundError", "ENV_LIB_DIR", "Frame", "LevelData",
    "Libraries", "LibraryNotFoundError", "PanelRect", "PenColor", "RasterSurface",
    "ReconstructionError", "RollPoint", "RollTiming", "Scope", "ScopeClosedError", "Settings", "SdkDrawSurface", "SdkError", "Simulator",
    "SimulatorError", "SurfaceError", "TriggerData", "VOLTS_PER_DIV", "Waveform", "__version__",
    "as_samples", "decimate", "display_sampling", "find_libraries", "ground_line", "load",
    "make_control", "new_samples", "numpy_enabled", "panel_rect", "reconstruct", "soft_trigger",
]
if not numpy_enabled():
    __all__ = [name for name in __all__ if name not in _INSTRUMENT_NAMES]
