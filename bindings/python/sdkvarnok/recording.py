"""Recording every frame to disk: a thin layer over libSdkRecording (the
``rec...`` C interface of sdk_recording.h).

    with Recorder("run.h5", channels=[Channel("CH1", 1 / 32, 127)],
                  sample_interval=1e-7, samples_per_frame=10240) as rec:
        rec.submit(1, ch1=codes, trigger_index=5120)
    # or, from a scope (the session's metadata):
    summary = sdkvarnok.Scope(0).record("run.h5", frames=100)

Formats, chosen by ``format`` ("sr", "h5", "csv") or by the path's suffix
(.sr, .h5/.hdf5, .csv): sigrok session files (one per frame,
STEM-000001.sr; a stream in parts of 30000 samples, the first at path, then
STEM-000002.sr, ..., each written whole), HDF5 (datasets /CH1, /CH2 of raw codes with
their scale as attributes, per-frame /frame_number, /utc_ns, /monotonic_s,
/trigger_index), CSV (volts, with STEM.frames.csv and STEM.meta.json beside
it). A channel's volts are (code - zero_code) * volts_per_code.

Closing (close(), the end of a with block, also one left by an exception such
as KeyboardInterrupt) keeps every complete frame and leaves valid files. No
file is replaced unless ``replace=True``. A full disk raises
:class:`DiskFullError` (a :class:`RecordingError`) saying how many frames the
files keep; another write error :class:`RecordingError` with the path and the
system's message; the files keep the frames written before it (a sigrok
stream: its complete parts).
"""

import ctypes
import errno
import os
import time
from dataclasses import dataclass
from types import TracebackType
from typing import Any, Mapping, Optional, Sequence, Type, Union

from . import _checks, buffers
from ._loader import Libraries, load_recording
from .buffers import Samples
from .errors import SdkError

REC_OK, REC_ERR_ARGUMENT, REC_ERR_MISSED, REC_ERR_DISK_FULL = 0, 1, 6, 8
FORMAT_CSV, FORMAT_SIGROK, FORMAT_HDF5 = 1, 2, 3
FORMATS = {"sr": FORMAT_SIGROK, "h5": FORMAT_HDF5, "csv": FORMAT_CSV}
SUFFIXES = {".sr": "sr", ".h5": "h5", ".hdf5": "h5", ".csv": "csv"}
MAX_SAMPLES_PER_FRAME = 1 << 24
MAX_QUEUE_FRAMES = 65536
OPEN_REPLACE, OPEN_SIGROK_TRIGGER = 1, 2
LAYOUT_FRAMES, LAYOUT_STREAM = 0, 1

PathLike = Union[str, bytes, "os.PathLike[str]"]


class RecordingError(SdkError, OSError):
    """The recording library refused or failed. ``code`` is its REC_ code
    name ("REC_ERR_IO"), ``errno`` the system's error number (or 0) and
    ``filename`` the file concerned (or None)."""

    def __init__(self, code: str, sys_errno: int, path: str, message: str):
        super().__init__(sys_errno, message, path or None)
        self.code = code

    def __str__(self) -> str:
        return self.strerror


class DiskFullError(RecordingError):
    """The recording's disk (or the user's quota) is full. The files keep
    what was written before it: ``frames_written`` frames (roll: blocks of
    500 points), also in the message; ``summary`` holds the recording's
    totals where the call that raised has them (Scope.record), else None."""

    def __init__(self, code: str, sys_errno: int, path: str, message: str,
                 frames_written: Optional[int] = None, summary: Any = None):
        super().__init__(code, sys_errno or errno.ENOSPC, path, message)
        self.frames_written = frames_written
        self.summary = summary


class _Status(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int32), ("sysErrno", ctypes.c_int32),
                ("path", ctypes.c_char * 4096), ("message", ctypes.c_char * 1024)]


class _Channel(ctypes.Structure):
    _fields_ = [("enabled", ctypes.c_int32), ("name", ctypes.c_char * 16),
                ("voltsPerCode", ctypes.c_double), ("zeroCode", ctypes.c_double)]


class _MetadataItem(ctypes.Structure):
    _fields_ = [("key", ctypes.c_char_p), ("value", ctypes.c_char_p)]


class _Run(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int32), ("flags", ctypes.c_uint32),
                ("layout", ctypes.c_int32), ("reserved", ctypes.c_int32),
                ("channels", _Channel * 2), ("sampleIntervalSeconds", ctypes.c_double),
                ("samplesPerFrame", ctypes.c_uint32), ("queueFrames", ctypes.c_uint32),
                ("metadata", ctypes.POINTER(_MetadataItem)), ("metadataCount", ctypes.c_size_t),
                ("calibration", ctypes.POINTER(ctypes.c_uint16)),
                ("calibrationCount", ctypes.c_size_t)]


class _Frame(ctypes.Structure):
    _fields_ = [("frameNumber", ctypes.c_uint64), ("utcNanoseconds", ctypes.c_int64),
                ("monotonicSeconds", ctypes.c_double), ("triggerIndex", ctypes.c_uint32),
                ("sampleCount", ctypes.c_uint32), ("codes", ctypes.POINTER(ctypes.c_uint16) * 2)]


class _Summary(ctypes.Structure):
    _fields_ = [("framesWritten", ctypes.c_uint64), ("framesMissed", ctypes.c_uint64),
                ("framesQueued", ctypes.c_uint64), ("bytesWritten", ctypes.c_uint64),
                ("filesWritten", ctypes.c_uint64), ("failed", ctypes.c_int32),
                ("framesLost", ctypes.c_uint32)]


assert ctypes.sizeof(_Channel) == 40 and ctypes.sizeof(_Summary) == 48
assert ctypes.sizeof(_Frame) == 48

_DECLARED = "_sdkvarnok_recording_declared"


def _library(libraries: Libraries) -> ctypes.CDLL:
    lib = load_recording(libraries)
    if not getattr(lib, _DECLARED, False):
        status = ctypes.POINTER(_Status)
        recorder = ctypes.c_void_p
        lib.recRecorderOpen.argtypes = [ctypes.c_char_p, ctypes.POINTER(_Run),
                                        ctypes.POINTER(recorder), status]
        lib.recRecorderSubmit.argtypes = [recorder, ctypes.POINTER(_Frame), status]
        lib.recRecorderProgress.argtypes = [recorder, ctypes.POINTER(_Summary)]
        lib.recRecorderClose.argtypes = [recorder, ctypes.POINTER(_Summary), status]
        lib.recStatusName.argtypes = [ctypes.c_int]
        lib.recStatusName.restype = ctypes.c_char_p
        lib.recVersion.restype = ctypes.c_char_p
        for name in ("recRecorderOpen", "recRecorderSubmit", "recRecorderProgress",
                     "recRecorderClose"):
            getattr(lib, name).restype = ctypes.c_int
        setattr(lib, _DECLARED, True)
    return lib


def _error(lib: ctypes.CDLL, status: _Status) -> RecordingError:
    kind = DiskFullError if status.code == REC_ERR_DISK_FULL else RecordingError
    return kind(lib.recStatusName(status.code).decode(), status.sysErrno,
                os.fsdecode(status.path), status.message.decode("utf-8", "replace"))


@dataclass(frozen=True)
class Channel:
    """One recorded channel: volts = (code - zero_code) * volts_per_code."""

    name: str
    volts_per_code: float
    zero_code: float


@dataclass(frozen=True)
class RecordingSummary:
    """The totals of a recording: complete frames in the files (for a
    stream: blocks), frames missed because the writer was behind, frames
    still queued, bytes and files written, whether a write failed, and the
    frames lost to the failed write (the one under way and those queued
    behind it; not counted as missed)."""

    frames_written: int
    frames_missed: int
    frames_queued: int
    bytes_written: int
    files_written: int
    failed: bool
    frames_lost: int = 0

    @classmethod
    def _of(cls, summary: _Summary) -> "RecordingSummary":
        return cls(summary.framesWritten, summary.framesMissed, summary.framesQueued,
                   summary.bytesWritten, summary.filesWritten, bool(summary.failed),
                   summary.framesLost)


def format_of(path: PathLike, format: Optional[str] = None) -> str:
    """The format token ("sr", "h5", "csv"): format if given, else the one
    the path's suffix names. A suffix of another format is a ValueError."""
    suffix = os.path.splitext(os.fsdecode(os.fspath(path)))[1].lower()
    by_suffix = SUFFIXES.get(suffix)
    if format is None:
        if by_suffix is None:
            raise ValueError(f"path {os.fsdecode(os.fspath(path))!r} has no suffix of a format "
                             f"(.sr, .h5, .hdf5, .csv); give format= one of sr, h5, csv")
        return by_suffix
    _checks.choice(format, "format", FORMATS)
    if by_suffix is not None and by_suffix != format:
        raise ValueError(f"format {format!r} does not fit the path's suffix {suffix!r}")
    return format


class Recorder:
    """One recording in progress (a context manager: the with block closes it).

    path: the file (names of the other files: see the module's text).
    channels: one Channel or None per input, CH1 first (None: not recorded).
    sample_interval: seconds between samples, above 0. samples_per_frame:
    1 .. 2**24, every frame's length (a stream's largest block).
    stream: one continuous capture (roll mode) submitted in blocks.
    metadata: text settings ({"timebase": "100 us/div"}), keys of letters,
    digits, '_', '.', '-'. calibration: the device's calibration words.
    queue_frames: 0 writes in submit(); else frames a writer thread may
    hold before one is missed (0 .. 65536). replace: replace existing files.
    sigrok_trigger: sigrok files get a logic channel TRIG on the trigger.
    """

    def __init__(self, path: PathLike, *, channels: Sequence[Optional[Channel]],
                 sample_interval: float, samples_per_frame: int, format: Optional[str] = None,
                 stream: bool = False, metadata: Optional[Mapping[str, str]] = None,
                 calibration: Optional[Sequence[int]] = None, queue_frames: int = 0,
                 replace: bool = False, sigrok_trigger: bool = False,
                 libraries: Optional[Libraries] = None) -> None:
        from ._loader import load

        encoded = _checks.path(path)
        fmt = format_of(path, format)
        if len(channels) != 2:
            raise ValueError(f"channels: expected two entries (CH1, CH2), got {len(channels)}")
        run = _Run()
        run.format = FORMATS[fmt]
        run.flags = ((OPEN_REPLACE if _checks.flag(replace, "replace") else 0)
                     | (OPEN_SIGROK_TRIGGER if _checks.flag(sigrok_trigger, "sigrok_trigger")
                        else 0))
        run.layout = LAYOUT_STREAM if _checks.flag(stream, "stream") else LAYOUT_FRAMES
        for i, channel in enumerate(channels):
            if channel is None:
                continue
            if not isinstance(channel, Channel):
                raise TypeError(f"channels[{i}] must be a Channel or None")
            run.channels[i] = _Channel(1, channel.name.encode(), float(channel.volts_per_code),
                                       float(channel.zero_code))
        run.sampleIntervalSeconds = _checks.real(sample_interval, "sample_interval", above=0.0)
        run.samplesPerFrame = _checks.integer(samples_per_frame, "samples_per_frame", 1,
                                              MAX_SAMPLES_PER_FRAME)
        run.queueFrames = _checks.integer(queue_frames, "queue_frames", 0, MAX_QUEUE_FRAMES)
        items = [_MetadataItem(str(k).encode(), str(v).encode())
                 for k, v in (metadata or {}).items()]
        self._metadata = (_MetadataItem * max(1, len(items)))(*items)
        run.metadata, run.metadataCount = self._metadata, len(items)
        words = [_checks.word(w, "calibration word") for w in (() if calibration is None else calibration)]
        self._calibration = (ctypes.c_uint16 * max(1, len(words)))(*words)
        run.calibration, run.calibrationCount = self._calibration, len(words)

        self._lib = _library(libraries or load())
        self.path = os.fsdecode(encoded)
        self.format = fmt
        self.stream = bool(stream)
        self.samples_per_frame = run.samplesPerFrame
        self._enabled = tuple(c is not None for c in channels)
        self._handle = ctypes.c_void_p()
        self._start = time.monotonic()
        status = _Status()
        code = self._lib.recRecorderOpen(encoded, ctypes.byref(run), ctypes.byref(self._handle),
                                         ctypes.byref(status))
        if code == REC_ERR_ARGUMENT:  # a metadata key or channel name it does not take
            raise ValueError(status.message.decode("utf-8", "replace"))
        if code != REC_OK:
            raise _error(self._lib, status)
        self.summary: Optional[RecordingSummary] = None

    def __enter__(self) -> "Recorder":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        try:
            self.close()
        except RecordingError:
            if kind is None:
                raise  # an exception already on its way is the one to see

    @property
    def closed(self) -> bool:
        """True once the recorder was closed."""
        return not self._handle

    def submit(self, frame_number: int, ch1: Optional[Samples] = None,
               ch2: Optional[Samples] = None, *, trigger_index: int = 0,
               utc_ns: Optional[int] = None, monotonic_s: Optional[float] = None) -> bool:
        """Records one frame (a stream: one block of 1 .. samples_per_frame
        samples) of codes 0..65535 per recorded channel (numpy arrays or
        sequences). frame_number: increasing; gaps show missed frames.
        utc_ns, monotonic_s: the acquisition time (default: now, and seconds
        since the recorder opened). Returns False when the writer was behind
        and the frame was not taken (counted as missed). Raises
        RecordingError on a write error; ValueError on a bad frame."""
        if self.closed:
            raise ValueError("the recording is closed")
        frame = _Frame()
        frame.frameNumber = _checks.integer(frame_number, "frame_number", 0, 2**64 - 1)
        frame.triggerIndex = _checks.integer(trigger_index, "trigger_index", 0, 2**32 - 1)
        frame.utcNanoseconds = time.time_ns() if utc_ns is None else _checks.integer(
            utc_ns, "utc_ns", -2**63, 2**63 - 1)
        frame.monotonicSeconds = (time.monotonic() - self._start if monotonic_s is None
                                  else _checks.real(monotonic_s, "monotonic_s", 0.0))
        kept = []
        count = None
        for i, (name, data) in enumerate((("ch1", ch1), ("ch2", ch2))):
            if not self._enabled[i]:
                if data is not None:
                    raise ValueError(f"{name}: the channel is not recorded")
                continue
            if data is None:
                raise ValueError(f"{name}: the channel is recorded and needs its samples")
            samples = buffers.as_samples(data, name)
            if count is not None and len(samples) != count:
                raise ValueError(f"ch1 and ch2 differ in length ({count}, {len(samples)})")
            count = len(samples)
            kept.append(samples)
            frame.codes[i] = ctypes.cast(buffers.c_words(samples, count, name),
                                         ctypes.POINTER(ctypes.c_uint16))
        frame.sampleCount = count or 0
        status = _Status()
        code = self._lib.recRecorderSubmit(self._handle, ctypes.byref(frame),
                                           ctypes.byref(status))
        if code == REC_ERR_MISSED:
            return False
        if code == REC_ERR_ARGUMENT:  # nothing was recorded
            raise ValueError(status.message.decode("utf-8", "replace"))
        if code != REC_OK:
            raise _error(self._lib, status)
        return True

    def progress(self) -> RecordingSummary:
        """The totals so far (after close: the final ones)."""
        if self.closed:
            return self._final_summary()
        summary = _Summary()
        self._lib.recRecorderProgress(self._handle, ctypes.byref(summary))
        return RecordingSummary._of(summary)

    def close(self) -> RecordingSummary:
        """Writes what is queued, closes the files valid and returns the
        totals; a second call returns them again. Raises RecordingError
        with the recording's first error, after closing."""
        if self.closed:
            return self._final_summary()
        summary, status = _Summary(), _Status()
        code = self._lib.recRecorderClose(self._handle, ctypes.byref(summary),
                                          ctypes.byref(status))
        self._handle = ctypes.c_void_p()
        final = RecordingSummary._of(summary)
        self.summary = final
        if code != REC_OK:
            raise _error(self._lib, status)
        return final

    def _final_summary(self) -> RecordingSummary:
        if self.summary is None:  # closed without totals: nothing was recorded
            raise RecordingError("REC_ERR_ARGUMENT", 0, "", "the recording was never opened")
        return self.summary


def __getattr__(name: str) -> object:
    """record_scope() of earlier versions wrote the records-level session's
    metadata; Scope.record writes the session's one layout."""
    if name == "record_scope":
        raise ImportError("sdkvarnok.recording.record_scope is gone; use "
                          "sdkvarnok.Scope(0).record(path, frames=... or points=...), which "
                          "writes the session's metadata", name="sdkvarnok.recording")
    raise AttributeError(f"module 'sdkvarnok.recording' has no attribute {name!r}")
