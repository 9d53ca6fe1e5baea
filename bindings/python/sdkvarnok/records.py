"""The records of sdk_records.h as ctypes structures, field for field, and
the named values of sdk_records.h and sdk_api.h.

Every field is an unsigned 16-bit word unless noted; the layouts have no gaps
(the sizes are checked below, as the C header checks them). Fields keep the
C names, so ``control.timeDiv`` reads as it does in C.
"""

import ctypes
from typing import Any, Dict

# Sizes, in 16-bit words unless named otherwise.
SHORT_RECORD_SAMPLES = 10240  # ControlData.bufferSize == 10
LONG_RECORD_SAMPLES = 32768  # any other bufferSize
FRAME_BUFFER_WORDS = 32780  # what sdChannelInGND writes
ROLL_POINTS = 501  # one roll buffer, word 500 newest
DISPLAY_POINTS = 500  # 250 (min, max) pairs
XY_POINTS = 501  # one X-Y sample buffer
CHANNEL_LEVEL_MIN_COUNT = 42  # calibration words 40 and 41 hold the gains
DEVICE_COUNT = 4  # device numbers 0..3

# Named values, as the C headers name them without their SDK_ prefix.

# ControlData.triggerSource.
TRIGGER_SOURCE_CH1 = 0
TRIGGER_SOURCE_CH2 = 1
TRIGGER_SOURCE_EXT = 2  # neither channel: the reconstruction takes the slower factor
# ControlData.captureChannels; CH1 or CH2 alone in alternate trigger at time bases 0..10.
CAPTURE_CH1 = 0
CAPTURE_BOTH = 2
CAPTURE_CH2 = 3
# ControlData.bufferSize: 10 selects the short record; the long one is
# written as 3, the driver's own code for it, so the word reads the same
# before, during and after a driver call.
BUFFER_SIZE_SHORT = 10
BUFFER_SIZE_LONG = 3
# ControlData.altTrigger.
ALT_TRIGGER_OFF = 0
ALT_TRIGGER_ON = 1
# TriggerData.triggerSweep.
SWEEP_AUTO = 0
SWEEP_NORMAL = 1
SWEEP_SINGLE = 2
# Ground flags (ChannelState, sdGetScrollData) and channel flags
# (ChannelState.chNEnabled, sdDisplaySampling's chNOn).
GROUND_OFF = 0
GROUND_ON = 1
CHANNEL_OFF = 0
CHANNEL_ON = 1
# sdSetVoltageAndCoupling: the couplings as the device takes them.
COUPLING_DC = 0
COUPLING_AC = 1
COUPLING_GND = 2
# sdGetData: singleArm.
SINGLE_ARM_OFF = 0
SINGLE_ARM_ON = 1
# sdDisplaySampling: rateSelector (full: 250 MS/s at time bases 0..9 always).
RATE_SHARED = 0
RATE_FULL = 2
# sdChannelDataBuffer: reconstructMode at time bases 0..3.
RECONSTRUCT_HOLD = 0
RECONSTRUCT_SINC = 1
RECONSTRUCT_LINEAR = 2
# sdSoftFindTriggerPoint: slope (also bit 0 of triggerSetting on the simulated device).
SLOPE_RISING = 0
SLOPE_FALLING = 1
# sdDisplayData, sdDisplayDataXYMode: drawMode.
DRAW_DOT = 0
DRAW_VECTOR = 1

# Pen styles of the drawing surface (GDI's values).
PS_SOLID = 0
PS_DOT = 2

_u16 = ctypes.c_uint16


class Record(ctypes.Structure):
    """A C record; prints its fields by name."""

    def __repr__(self) -> str:
        fields = ", ".join(f"{name}={getattr(self, name)!r}" for name, _ in self._fields_)
        return f"{type(self).__name__}({fields})"

    def as_dict(self) -> Dict[str, Any]:
        """The fields as a dict, in record order."""
        return {name: getattr(self, name) for name, _ in self._fields_}


class ControlData(Record):
    """Acquisition settings; shared with the driver by pointer.

    triggerSource 0 = CH1, 1 = CH2; captureChannels 2 = both; timeDiv index
    0 (4 ns/div) .. 24 (0.4 s/div); hTriggerPos percent 0..100; bufferSize 10
    for the 10240-sample record, any other value for 32768; altTrigger 1 on.
    """

    _fields_ = [
        ("triggerSource", _u16),
        ("captureChannels", _u16),
        ("timeDiv", _u16),
        ("hTriggerPos", _u16),
        ("bufferSize", _u16),
        ("altTrigger", _u16),
    ]


class TriggerData(Record):
    """Trigger and filter settings; read, never written, by the SDK.

    triggerSweep 0 auto, 1 normal, 2 single; triggerSetting is the trigger
    word handed to the driver.
    """

    _fields_ = [
        ("filt0", _u16),
        ("filt1", _u16),
        ("filt2", _u16),
        ("triggerSweep", _u16),
        ("triggerSetting", _u16),
    ]


class LevelData(Record):
    """Vertical positions in code units 0..255; shared with the driver.

    A channel's 0 V line lies at code 255 - its zero level.
    """

    _fields_ = [
        ("ch1ZeroLevel", _u16),
        ("ch2ZeroLevel", _u16),
        ("level2", _u16),
        ("level3", _u16),
        ("level4", _u16),
    ]


class ChannelState(Record):
    """Per-channel settings that sdAutoset reads and rewrites."""

    _fields_ = [
        ("reserved", _u16),
        ("ch1VoltDiv", _u16),
        ("ch2VoltDiv", _u16),
        ("ch1TimeDiv", _u16),
        ("ch2TimeDiv", _u16),
        ("ch1Ground", _u16),
        ("ch2Ground", _u16),
        ("ch1Enabled", _u16),
        ("ch2Enabled", _u16),
    ]


class PanelRect(Record):
    """Drawing area in pixels: the plot area spans x from left to
    width - right and y from top to height - bottom (y grows downwards)."""

    _fields_ = [
        ("width", _u16),
        ("height", _u16),
        ("left", _u16),
        ("right", _u16),
        ("top", _u16),
        ("bottom", _u16),
    ]


class PenColor(Record):
    """Trace colour; each word contributes its low 8 bits."""

    _fields_ = [
        ("red", _u16),
        ("green", _u16),
        ("blue", _u16),
    ]


class RollTiming(Record):
    """Roll-mode clock in any one time unit (doubles).

    now: written before each call; divTime: time per division, a roll point
    is due every 0.02 x divTime; lastTime: kept by sdGetScrollData; started:
    exactly 1.0 while running, any other value restarts the clock.
    """

    _fields_ = [
        ("now", ctypes.c_double),
        ("divTime", ctypes.c_double),
        ("lastTime", ctypes.c_double),
        ("started", ctypes.c_double),
    ]


# The five drawing operations of an SdkDrawSurface (the device context off
# Windows). uintptr_t is c_size_t: the same width as a pointer on every
# platform this package loads on.
CreatePenFunc = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint32)
SelectObjectFunc = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t)
MoveToExFunc = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int)
LineToFunc = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int)
DeleteObjectFunc = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t)


class SdkDrawSurface(Record):
    """The table of the five drawing operations that the drawing exports take
    as their device context. The owner keeps it (and the callbacks) alive
    while a drawing export runs; the SDK calls it only during that export."""

    _fields_ = [
        ("context", ctypes.c_void_p),
        ("createPen", CreatePenFunc),
        ("selectObject", SelectObjectFunc),
        ("moveToEx", MoveToExFunc),
        ("lineTo", LineToFunc),
        ("deleteObject", DeleteObjectFunc),
    ]


_EXPECTED_SIZES = {
    ControlData: 12,
    TriggerData: 10,
    LevelData: 10,
    ChannelState: 18,
    PanelRect: 12,
    PenColor: 6,
    RollTiming: 32,
}
for _record, _size in _EXPECTED_SIZES.items():
    if ctypes.sizeof(_record) != _size:  # pragma: no cover - a broken ctypes
        raise ImportError(f"{_record.__name__} is {ctypes.sizeof(_record)} bytes, not {_size}")
