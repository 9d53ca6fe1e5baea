"""The 23 exports of libSDKVarnokDLL, declared as sdk_api.h declares them.

Each entry gives the C name, the result type and the parameters (C name and
ctypes type) in order. :func:`declare` sets ``restype`` and ``argtypes`` on a
loaded library. Pointer parameters take ctypes arrays or records (or
``ctypes.byref`` of a record); the thin layer (:mod:`sdkvarnok.processing`,
:mod:`sdkvarnok.measure`) checks buffer sizes before it hands them over, the
raw functions here check nothing, exactly as the C side.
"""

import ctypes
from typing import Any, Iterable, NamedTuple, Sequence, Tuple

from .records import (ChannelState, ControlData, LevelData, PanelRect, PenColor, RollTiming,
                      SdkDrawSurface, TriggerData)



class Export(NamedTuple):
    """One C export: its name, its ctypes result type (None for void) and its
    parameters as (C name, ctypes type) pairs, in order."""

    name: str
    restype: Any
    params: Sequence[Tuple[str, Any]]



u16 = ctypes.c_uint16
u32 = ctypes.c_uint32
i32 = ctypes.c_int32
f64 = ctypes.c_double
P = ctypes.POINTER
words = P(u16)
dc = P(SdkDrawSurface)  # SdkDeviceContext off Windows

SDK_EXPORTS = (
    # Device control: results are the driver's.
    Export("sdSearchDevice", u16, [("device", u16)]),
    Export("sdInitLevelRange", u16, [("device", u16)]),
    Export("sdGetChannelLevel", u16, [("device", u16), ("table", words), ("count", u16)]),
    Export("sdSetTriggerAndSampleRate", u16,
           [("device", u16), ("triggerSetting", u16), ("control", P(ControlData)),
            ("filt2", u16)]),
    Export("sdSetVoltageAndCoupling", u16,
           [("device", u16), ("ch1VoltDiv", u16), ("ch2VoltDiv", u16), ("ch1Coupling", u16),
            ("ch2Coupling", u16), ("triggerSource", u16)]),
    Export("sdSetFilt", u16, [("device", u16), ("trigger", P(TriggerData))]),
    Export("sdSetOffset", u16,
           [("device", u16), ("levels", P(LevelData)), ("ch1VoltDiv", u16), ("ch2VoltDiv", u16),
            ("triggerSource", u16), ("offsetArg", u32)]),
    Export("sdCaptureStart", u16, [("device", u16)]),
    Export("sdForceTrigger", u16, [("device", u16)]),
    Export("sdTriggerEnabled", u16, [("device", u16)]),
    # Acquisition.
    Export("sdGetData", u16,
           [("device", u16), ("ch1VoltDiv", u16), ("ch2VoltDiv", u16), ("ch1Buffer", words),
            ("ch2Buffer", words), ("control", P(ControlData)), ("trigger", P(TriggerData)),
            ("levels", P(LevelData)), ("offsetArg", u32), ("singleArm", u16)]),
    Export("sdGetDataSleep", u16, [("control", P(ControlData))]),
    # Roll mode and ground line.
    Export("sdGetScrollData", u16,
           [("device", u16), ("control", P(ControlData)), ("levels", P(LevelData)),
            ("timing", P(RollTiming)), ("spare5", u32), ("spare6", u32), ("ch1Buffer", words),
            ("ch2Buffer", words), ("ch1Roll", words), ("ch2Roll", words), ("spare11", u32),
            ("ch1Ground", u32), ("ch2Ground", u32)]),
    Export("sdChannelInGND", u16, [("zeroLevel", u16), ("buffer", words)]),
    # Waveform processing.
    Export("sdDisplaySampling", f64,
           [("ch1On", u16), ("ch2On", u16), ("rateSelector", u16), ("timeDiv", u16),
            ("unused", u32), ("timePerDiv", P(f64))]),
    Export("sdChannelDataBuffer", u16,
           [("control", P(ControlData)), ("reconstructMode", u16), ("destination", words),
            ("source", words)]),
    Export("sdSoftFindTriggerPoint", u16,
           [("hTriggerPos", u16), ("unused", u32), ("level", i32), ("slope", u16),
            ("record", words)]),
    Export("sdSoftFindTriggerPointCopy", u16,
           [("hTriggerPos", u16), ("foundIndex", u16), ("record", words)]),
    Export("sdGetDisplayData", u16,
           [("control", P(ControlData)), ("displayPoints", words), ("record", words)]),
    # Drawing.
    Export("sdMainPanelDrawGrid", u16, [("dc", dc), ("panel", P(PanelRect))]),
    Export("sdDisplayData", u16,
           [("dc", dc), ("panel", P(PanelRect)), ("drawMode", u16), ("samples", words),
            ("color", P(PenColor))]),
    Export("sdDisplayDataXYMode", u16,
           [("dc", dc), ("panel", P(PanelRect)), ("drawMode", u16), ("x", words),
            ("y", words)]),
    # Autoset.
    Export("sdAutoset", u16,
           [("device", u16), ("control", P(ControlData)), ("channels", P(ChannelState)),
            ("trigger", P(TriggerData)), ("levels", P(LevelData)), ("offsetArg", u32)]),
)


def declare(library: ctypes.CDLL, exports: Iterable[Export]) -> None:
    """Sets restype and argtypes of every export on the loaded library."""
    for export in exports:
        function = getattr(library, export.name)
        function.restype = export.restype
        function.argtypes = [ctype for _, ctype in export.params]
