"""Python binding of the scope SDK (libSDKVarnokDLL), its simulated device
(libDSOVarnokUSB) and its drawing surfaces (libSdkSurfaces), over ctypes.

Two layers:

- the raw exports, declared as the C headers declare them:
  ``load().sdk.sdGetData(...)``, with the records of :mod:`sdkvarnok.records`;
- a thin layer for the common session: :class:`Scope` (find, calibrate, set
  up, autoset, acquire, roll; streams of frames and roll points), each frame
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
from .errors import (AcquisitionTimeout, AutosetError, CalibrationError, DeviceError,
                     DeviceNotFoundError, LibraryNotFoundError, ReconstructionError, SdkError,
                     ScopeClosedError, SimulatorError, SurfaceError)
from . import measure  # the module: measure.measure(samples, ...), measure.phase(...)
from .measure import FramedChannel, FramingResult, Measurement, Measurements, Phase
from .processing import (decimate, display_sampling, ground_line, make_control, reconstruct,
                         soft_trigger)
from .records import (ChannelState, ControlData, LevelData, PanelRect, PenColor, RollTiming,
                      SdkDrawSurface, TriggerData)
from .scope import AutosetResult, Frame, Scope
from .simulator import VOLTS_PER_DIV, Simulator
from .streams import RollPoint
from .surfaces import RasterSurface, panel_rect
from .waveform import Settings, Waveform

__all__ = [
    "FramedChannel", "FramingResult", "Measurement", "Measurements", "Phase", "measure",
    "AcquisitionTimeout", "AutosetError", "AutosetResult", "CalibrationError", "ChannelState",
    "ControlData", "DeviceError", "DeviceNotFoundError", "ENV_LIB_DIR", "Frame", "LevelData",
    "Libraries", "LibraryNotFoundError", "PanelRect", "PenColor", "RasterSurface",
    "ReconstructionError", "RollPoint", "RollTiming", "Scope", "ScopeClosedError", "Settings", "SdkDrawSurface", "SdkError", "Simulator",
    "SimulatorError", "SurfaceError", "TriggerData", "VOLTS_PER_DIV", "Waveform", "__version__",
    "as_samples", "decimate", "display_sampling", "find_libraries", "ground_line", "load",
    "make_control", "new_samples", "numpy_enabled", "panel_rect", "reconstruct", "soft_trigger",
]
