"""The session library (libSdkSession), declared as sdk_session.h declares it.

The records here are the header's structs field for field (the declarations
test checks names, types and sizes against the header); the functions are
declared on the loaded library by :func:`declare`. :mod:`sdkvarnok.instrument`
is the Python face of it: this module only says what the C side takes.
"""

import ctypes
from typing import Any

from .exports import Export
from .records import ControlData, LevelData, TriggerData

SES_VERSION_MAJOR = 1
SES_VERSION_MINOR = 1

# Status codes (SesStatus.code).
SES_OK = 0
SES_ERR_ARGUMENT = 1
SES_ERR_SETTING = 2
SES_ERR_NO_DEVICE = 3
SES_ERR_CALIBRATION = 4
SES_ERR_DEVICE_GONE = 5
SES_ERR_NO_TRIGGER = 6
SES_ERR_CAPTURE_STUCK = 7
SES_ERR_READ_FAILED = 8
SES_ERR_AUTOSET = 9
SES_ERR_MEASURE = 10
SES_ERR_RECORDING = 11
SES_ERR_STATE = 12
SES_ERR_UNSUPPORTED = 13
SES_ERR_MEMORY = 14
SES_ERR_DISK_FULL = 15
SES_STATUS_CODE_COUNT = 16
SES_MESSAGE_CHARS = 512

# The settings that have a table of choices (sesChoiceCount, sesGetChoice).
SES_SETTING_DISPLAY_MODE = 0
SES_SETTING_VOLTS_PER_DIV = 1
SES_SETTING_COUPLING = 2
SES_SETTING_TIME_PER_DIV = 3
SES_SETTING_RECORD_LENGTH = 4
SES_SETTING_INTERPOLATION = 5
SES_SETTING_TRIGGER_SOURCE = 6
SES_SETTING_SLOPE = 7
SES_SETTING_SWEEP = 8
SES_SETTING_DRAW_STYLE = 9
SES_SETTING_AUTOSET = 10
SES_SETTING_RECORD_FORMAT = 11
SES_SETTING_COUNT = 12

SES_TIMING_WALL = 0
SES_TIMING_DEVICE = 1
SES_CALIBRATION_WORDS = 64
SES_ROLL_POINTS = 501
SES_ROLL_DISPLAY_POINTS = 500
SES_DISPLAY_POINTS = 500
SES_XY_POINTS = 501
SES_QUANTITY_COUNT = 21

SES_AUTOSET_KEEP_CH1_POSITION = 1
SES_AUTOSET_KEEP_CH2_POSITION = 2
SES_AUTOSET_KEEP_POSITIONS = 3
SES_AUTOSET_KEEP_TRIGGER_LEVEL = 4

SES_RECORD_REPLACE = 1
SES_RECORD_SIGROK_TRIGGER = 2

u16 = ctypes.c_uint16
u32 = ctypes.c_uint32
i32 = ctypes.c_int32
i64 = ctypes.c_int64
u64 = ctypes.c_uint64
f64 = ctypes.c_double
P = ctypes.POINTER


class SesStatus(ctypes.Structure):
    _fields_ = [("code", i32), ("detail", i32), ("message", ctypes.c_char * SES_MESSAGE_CHARS)]


class SesChoice(ctypes.Structure):
    _fields_ = [("token", ctypes.c_char_p), ("label", ctypes.c_char_p),
                ("jsonName", ctypes.c_char_p), ("value", i32), ("word", u16),
                ("reserved", u16), ("number", f64)]


class SesChannelSettings(ctypes.Structure):
    _fields_ = [("enabled", i32), ("coupling", i32), ("voltsPerDiv", f64),
                ("positionDiv", f64)]


class SesSettings(ctypes.Structure):
    _fields_ = [("size", u32), ("displayMode", i32), ("channels", SesChannelSettings * 2),
                ("secondsPerDiv", f64), ("recordLength", u32), ("interpolation", i32),
                ("triggerSource", i32), ("slope", i32), ("triggerLevelV", f64),
                ("triggerPositionPercent", u32), ("sweep", i32), ("softTrigger", i32),
                ("reserved", i32)]


class SesRecords(ctypes.Structure):
    _fields_ = [("size", u32), ("voltDiv", u16 * 2), ("zeroLevel", u16 * 2), ("timeDiv", u16),
                ("triggerLevelCode", u16), ("triggerLevelClamped", i32),
                ("control", ControlData), ("trigger", TriggerData), ("levels", LevelData),
                ("coupling", u16 * 2), ("sampleRateHz", f64), ("secondsPerDiv", f64)]


class SesOpenOptions(ctypes.Structure):
    _fields_ = [("size", u32), ("device", u16), ("reserved", u16), ("timing", i32),
                ("reserved2", i32)]


class SesFrameInfo(ctypes.Structure):
    _fields_ = [("size", u32), ("recordLength", u32), ("triggerIndex", u32), ("forced", i32),
                ("number", u64), ("utcNanoseconds", i64), ("monotonicSeconds", f64),
                ("sampleIntervalSeconds", f64), ("polls", u32), ("softTriggerApplied", i32),
                ("softTriggerIndex", u32), ("reserved", i32), ("settings", SesSettings)]


class SesRollState(ctypes.Structure):
    _fields_ = [("size", u32), ("pointsTaken", u32), ("pointIntervalSeconds", f64),
                ("codes", (u16 * SES_ROLL_POINTS) * 2),
                ("minimum", (u16 * SES_ROLL_POINTS) * 2), ("maximum", (u16 * SES_ROLL_POINTS) * 2),
                ("display", (u16 * SES_ROLL_DISPLAY_POINTS) * 2), ("envelopeSamples", u32),
                ("pointsAlias", i32 * 2)]


class SesTraces(ctypes.Structure):
    _fields_ = [("size", u32), ("enabled", i32 * 2),
                ("display", (u16 * SES_DISPLAY_POINTS) * 2), ("xy", (u16 * SES_XY_POINTS) * 2)]


class SesAutosetChannel(ctypes.Structure):
    _fields_ = [("outcome", i32), ("foundSignal", i32), ("voltsPerDiv", f64),
                ("positionDiv", f64), ("secondsPerDiv", f64), ("peakToPeak", f64),
                ("mean", f64), ("frequency", f64), ("divisionsTall", f64),
                ("periodsOnScreen", f64), ("voltDiv", u16), ("zeroLevel", u16),
                ("timeDiv", u16), ("reserved", u16)]


class SesAutosetResult(ctypes.Structure):
    _fields_ = [("size", u32), ("kind", i32), ("channel", SesAutosetChannel * 2),
                ("secondsPerDiv", f64), ("triggerLevelV", f64), ("triggerLevelChosen", i32),
                ("captures", u32), ("timeDiv", u16), ("reserved", u16 * 3)]


class SesValue(ctypes.Structure):
    _fields_ = [("value", f64), ("status", i32), ("reserved", i32)]


class SesMeasurement(ctypes.Structure):
    _fields_ = [("size", u32), ("channel", i32), ("minCode", u16), ("maxCode", u16),
                ("clipped", i32), ("vpp", f64), ("samples", u32), ("reserved", i32),
                ("sampleIntervalSeconds", f64), ("values", SesValue * SES_QUANTITY_COUNT)]


class SesMetadataItem(ctypes.Structure):
    _fields_ = [("key", ctypes.c_char_p), ("value", ctypes.c_char_p)]


class SesRecordOptions(ctypes.Structure):
    _fields_ = [("size", u32), ("format", i32), ("flags", u32), ("queueFrames", u32),
                ("extra", P(SesMetadataItem)), ("extraCount", u32), ("reserved", i32)]


class SesRecordSummary(ctypes.Structure):
    _fields_ = [("size", u32), ("failed", i32), ("framesWritten", u64), ("framesMissed", u64),
                ("bytesWritten", u64), ("filesWritten", u64), ("pointsTaken", u64),
                ("framesLost", u64), ("pointsWritten", u64), ("seconds", ctypes.c_double),
                ("framesPerSecond", ctypes.c_double)]


def sized(record_type: Any) -> Any:
    """A zeroed record of record_type with its size field set."""
    record = record_type()
    record.size = ctypes.sizeof(record_type)
    return record


session_p = ctypes.c_void_p
status_p = P(SesStatus)
words = P(u16)

SESSION_EXPORTS = (
    Export("sesStatusName", ctypes.c_char_p, [("code", i32)]),
    Export("sesStatusText", ctypes.c_char_p, [("code", i32)]),
    Export("sesSettingName", ctypes.c_char_p, [("setting", i32)]),
    Export("sesChoiceCount", i32, [("setting", i32)]),
    Export("sesGetChoice", i32, [("setting", i32), ("index", i32), ("choice", P(SesChoice))]),
    Export("sesFindChoice", i32, [("setting", i32), ("text", ctypes.c_char_p), ("value", i32),
                                  ("choice", P(SesChoice)), ("status", status_p)]),
    Export("sesDefaultSettings", i32, [("settings", P(SesSettings))]),
    Export("sesCheckSettings", i32, [("settings", P(SesSettings)), ("status", status_p)]),
    Export("sesDeriveRecords", i32, [("settings", P(SesSettings)), ("records", P(SesRecords)),
                                     ("status", status_p)]),
    Export("sesOpen", i32, [("options", P(SesOpenOptions)), ("session", P(session_p)),
                            ("status", status_p)]),
    Export("sesClose", i32, [("session", session_p), ("status", status_p)]),
    Export("sesCalibration", i32, [("session", session_p), ("words", words)]),
    Export("sesSetSettings", i32, [("session", session_p), ("settings", P(SesSettings)),
                                   ("status", status_p)]),
    Export("sesGetSettings", i32, [("session", session_p), ("settings", P(SesSettings)),
                                   ("records", P(SesRecords))]),
    Export("sesApply", i32, [("session", session_p), ("status", status_p)]),
    Export("sesAcquire", i32, [("session", session_p), ("timeoutSeconds", f64),
                               ("status", status_p)]),
    Export("sesFrameInfo", i32, [("session", session_p), ("info", P(SesFrameInfo))]),
    Export("sesFrameCodes", i32, [("session", session_p), ("channel", i32), ("codes", words),
                                  ("count", u32)]),
    Export("sesFrameVolts", i32, [("session", session_p), ("channel", i32),
                                  ("volts", P(f64)), ("times", P(f64)), ("count", u32)]),
    Export("sesRoll", i32, [("session", session_p), ("points", u32), ("status", status_p)]),
    Export("sesRollInfo", i32, [("session", session_p), ("roll", P(SesRollState))]),
    Export("sesTraces", i32, [("session", session_p), ("traces", P(SesTraces)),
                              ("status", status_p)]),
    Export("sesTraceCodes", i32, [("session", session_p), ("channel", i32), ("codes", words),
                                  ("count", u32), ("written", P(u32))]),
    Export("sesAutoset", i32, [("session", session_p), ("kind", i32), ("flags", u32),
                               ("result", P(SesAutosetResult)), ("status", status_p)]),
    Export("sesAutosetInfo", i32, [("session", session_p), ("result", P(SesAutosetResult))]),
    Export("sesMeasure", i32, [("session", session_p), ("channel", i32),
                               ("measurement", P(SesMeasurement)), ("status", status_p)]),
    Export("sesMeasurePhase", i32, [("session", session_p), ("delay", P(SesValue)),
                                    ("phase", P(SesValue)), ("status", status_p)]),
    Export("sesRecordStart", i32, [("session", session_p), ("path", ctypes.c_char_p),
                                   ("options", P(SesRecordOptions)), ("status", status_p)]),
    Export("sesRecordProgress", i32, [("session", session_p),
                                      ("summary", P(SesRecordSummary))]),
    Export("sesRecordStop", i32, [("session", session_p), ("summary", P(SesRecordSummary)),
                                  ("status", status_p)]),
)
