"""The scope as an instrument: settings in volts and seconds, named choices,
frames in codes and volts, roll, autoset, measurements and recording, all on
the session library (libSdkSession).

    with Scope(0) as scope:                      # found and calibrated here
        scope.set_channel(1, volts_per_div=0.5, coupling=Coupling.AC)
        scope.set_timebase(seconds_per_div=200e-6)
        scope.set_trigger(source=Source.CH1, slope=Slope.RISING, level_volts=0.1)
        frame = scope.acquire(timeout=2.0)
        volts = frame.volts(1)                   # NDArray[np.float64], V
        print(scope.measure(1).frequency)        # Hz, with its status

Units: volts (V), seconds (s), positions in divisions above the centre line
(-4 .. 4), trigger position in percent of the record before the trigger.
The series of volts/div and time/div are the device's
(:attr:`Scope.volts_per_div_series`, :attr:`Scope.seconds_per_div_series`):
a value between two steps is refused with the nearest steps named, or
rounded to the nearest one with ``nearest=True``.

A Scope is used from one thread at a time; the SDK under it keeps state that
every scope of a process shares, so two scopes must not run calls at once.
"""

import ctypes
import datetime
import enum
import numbers
import os
import signal
import threading
from dataclasses import dataclass, replace
from types import FrameType
from typing import (TYPE_CHECKING, Any, Dict, Iterator, List, Mapping, NoReturn, Optional, Tuple,
                    Type, TypeVar, Union)

import numpy as np
from numpy.typing import NDArray

from . import _session as S
from ._loader import Libraries, load, load_session
from .errors import (ScopeClosedError, SdkError, SessionError, CaptureStuckError,
                     DeviceGoneError, MeasurementError, NoTriggerError, ReadFailedError,
                     SessionAutosetError, SessionCalibrationError, SessionDeviceNotFoundError,
                     SessionMemoryError, SettingError, StateError, UnsupportedError)
from .measure import (STATUSES, Measurement, MeasureStatistics, Phase, PhaseStatistics, Statistics,
                      ValueStatistics)
from .recording import DiskFullError, RecordingError

if TYPE_CHECKING:
    from .measure import Spectrum

PathLike = Union[str, "os.PathLike[str]"]

# ---- Named choices ---------------------------------------------------------


class _Choice(enum.IntEnum):
    """A named choice; its value is the session's (SES_...). ``token`` (as
    typed on the scope command's line), ``label`` (as the screen shows it)
    and ``json_name`` (as JSON and metadata write it) come from the
    session's table."""

    @property
    def token(self) -> str:
        return _row(_SETTINGS[type(self)], int(self)).token

    @property
    def label(self) -> str:
        return _row(_SETTINGS[type(self)], int(self)).label

    @property
    def json_name(self) -> str:
        return _row(_SETTINGS[type(self)], int(self)).json_name

    def __str__(self) -> str:
        return self.json_name


class DisplayMode(_Choice):
    """What the screen shows: Y-T (traces over time), X-Y (CH1 against CH2)
    or roll (points as they come)."""

    YT = 0
    XY = 1
    ROLL = 2


class Coupling(_Choice):
    """Input coupling: DC, AC (the DC part removed) or GND (the 0 V line)."""

    DC = 0
    AC = 1
    GND = 2


class Interpolation(_Choice):
    """How the screen rebuilds a trace at the fast time bases (4 ns .. 40 ns)."""

    HOLD = 0
    LINEAR = 1
    SINC = 2


class Source(_Choice):
    """The trigger's source channel."""

    CH1 = 0
    CH2 = 1


class Slope(_Choice):
    """The trigger's slope."""

    RISING = 0
    FALLING = 1


class Sweep(_Choice):
    """Auto (a trigger is forced when none comes), normal (waits for one)
    or single (one frame per arming)."""

    AUTO = 0
    NORMAL = 1
    SINGLE = 2


class AutosetKind(_Choice):
    """FIT: the framing autoset (2..7 divisions tall, centred, 2..5
    periods); SDK: the SDK's own."""

    FIT = 0
    SDK = 1


class RecordFormat(_Choice):
    """A recording's file format: a sigrok session (.sr), HDF5 (.h5), CSV."""

    SIGROK = 0
    HDF5 = 1
    CSV = 2


class Timing(enum.Enum):
    """Where the session takes its time from. WALL: the wall clock (a real
    device, or the simulator in real time); DEVICE: the simulated device's
    instant timing (no waiting; a roll advances the device's clock, so a
    roll stream is a real signal). AUTO: DEVICE on the simulated device in
    instant timing, WALL otherwise."""

    AUTO = "auto"
    WALL = "wall"
    DEVICE = "device"


_SETTINGS: Dict[type, int] = {
    DisplayMode: S.SES_SETTING_DISPLAY_MODE, Coupling: S.SES_SETTING_COUPLING,
    Interpolation: S.SES_SETTING_INTERPOLATION, Source: S.SES_SETTING_TRIGGER_SOURCE,
    Slope: S.SES_SETTING_SLOPE, Sweep: S.SES_SETTING_SWEEP, AutosetKind: S.SES_SETTING_AUTOSET,
    RecordFormat: S.SES_SETTING_RECORD_FORMAT,
}


@dataclass(frozen=True)
class ChoiceRow:
    """One row of a session table: token, label, JSON name, value, the
    SDK's word and the number (volts/div, seconds/div, samples; else 0)."""

    token: str
    label: str
    json_name: str
    value: int
    word: int
    number: float


_tables: Dict[int, Tuple[ChoiceRow, ...]] = {}
_tables_lock = threading.Lock()


def _session_lib() -> ctypes.CDLL:
    return load_session(load())


def choice_table(setting: int) -> Tuple[ChoiceRow, ...]:
    """The rows of one of the session's tables (SES_SETTING_...), read once."""
    table = _tables.get(setting)
    if table is not None:
        return table
    lib = _session_lib()
    rows = []
    choice = S.SesChoice()
    for index in range(lib.sesChoiceCount(setting)):
        lib.sesGetChoice(setting, index, ctypes.byref(choice))
        rows.append(ChoiceRow(choice.token.decode(), choice.label.decode("utf-8"),
                              choice.jsonName.decode(), choice.value, choice.word,
                              choice.number))
    with _tables_lock:
        _tables[setting] = tuple(rows)
    return _tables[setting]


def _row(setting: int, value: int) -> ChoiceRow:
    for row in choice_table(setting):
        if row.value == value:
            return row
    raise ValueError(f"{value} is not a value of the session's {setting} table")


_E = TypeVar("_E", bound=_Choice)


def _choice(kind: Type[_E], value: Union[_E, str, int], name: str) -> _E:
    """An enum member of kind from a member, a token or JSON name of the
    session's table ("ac", "sin(x)/x"), or its value."""
    if isinstance(value, kind):
        return value
    if isinstance(value, bool):
        raise TypeError(f"{name} must be a {kind.__name__}, not {value!r}")
    rows = choice_table(_SETTINGS[kind])
    if isinstance(value, str):
        text = value.strip().lower()
        for row in rows:
            if text in (row.token.lower(), row.json_name.lower(), row.label.lower()):
                return kind(row.value)
        accepted = ", ".join(dict.fromkeys(row.token for row in rows))
        raise SettingError(f"{name}: {value!r} is not one of {accepted}")
    number = _as_int(value)
    if number is not None:
        if any(row.value == number for row in rows):
            return kind(number)
        raise SettingError(f"{name}: {value} is not one of "
                           f"{', '.join(f'{m.name}={int(m)}' for m in kind)}")
    raise TypeError(f"{name} must be a {kind.__name__} or its name, not {type(value).__name__}")


# ---- Errors ----------------------------------------------------------------

_ERRORS: Dict[int, Type[SessionError]] = {
    S.SES_ERR_ARGUMENT: SettingError, S.SES_ERR_SETTING: SettingError,
    S.SES_ERR_NO_DEVICE: SessionDeviceNotFoundError,
    S.SES_ERR_CALIBRATION: SessionCalibrationError, S.SES_ERR_DEVICE_GONE: DeviceGoneError,
    S.SES_ERR_NO_TRIGGER: NoTriggerError, S.SES_ERR_CAPTURE_STUCK: CaptureStuckError,
    S.SES_ERR_READ_FAILED: ReadFailedError, S.SES_ERR_AUTOSET: SessionAutosetError,
    S.SES_ERR_MEASURE: MeasurementError, S.SES_ERR_STATE: StateError,
    S.SES_ERR_UNSUPPORTED: UnsupportedError, S.SES_ERR_MEMORY: SessionMemoryError,
}


def _raise(lib: ctypes.CDLL, code: int, status: Optional[S.SesStatus], what: str,
           path: Optional[str] = None) -> NoReturn:
    message = status.message.decode("utf-8", "replace") if status is not None else ""
    if not message:
        message = f"{what}: {lib.sesStatusText(code).decode()}"
    name = lib.sesStatusName(code).decode()
    detail = status.detail if status is not None else 0
    if code in (S.SES_ERR_RECORDING, S.SES_ERR_DISK_FULL):
        rec_name = f"REC_{detail}"
        try:
            from .recording import _library

            rec_name = _library(load()).recStatusName(detail).decode()
        except (SdkError, AttributeError, OSError):
            pass
        if code == S.SES_ERR_DISK_FULL:
            raise DiskFullError(rec_name, 0, path or "", message)
        raise RecordingError(rec_name, 0, path or "", message)
    error = _ERRORS.get(code, SessionError)(message)
    error.code, error.detail = name, detail
    raise error


# ---- Settings ----------------------------------------------------------------


@dataclass(frozen=True)
class ChannelSettings:
    """One channel: on or off, coupling, volts per division (a step of the
    device's series) and the 0 V line's position in divisions above the
    centre line (-4 .. 4)."""

    enabled: bool
    coupling: Coupling
    volts_per_div: float
    position_div: float

    def __repr__(self) -> str:
        state = "on" if self.enabled else "off"
        return (f"ChannelSettings({state}, {_volts_text(self.volts_per_div)}/div, "
                f"{self.coupling.name}, position {self.position_div:g} div)")


@dataclass(frozen=True)
class ScopeSettings:
    """Every setting of the session, in physical units.

    display_mode; ch1, ch2 (:class:`ChannelSettings`); seconds_per_div (a
    step of the time-base series, 4 ns .. 0.4 s); record_length (10240 or
    32768 samples); interpolation (time bases 4 ns .. 40 ns); trigger_source,
    slope, trigger_level_volts (on the source's scale), trigger_position_percent
    (0 .. 100 of the record before the trigger), sweep; soft_trigger (find
    the trigger in the 32768-sample record)."""

    display_mode: DisplayMode
    ch1: ChannelSettings
    ch2: ChannelSettings
    seconds_per_div: float
    record_length: int
    interpolation: Interpolation
    trigger_source: Source
    slope: Slope
    trigger_level_volts: float
    trigger_position_percent: int
    sweep: Sweep
    soft_trigger: bool

    def channel(self, channel: int) -> ChannelSettings:
        """The settings of channel 1 or 2."""
        return (self.ch1, self.ch2)[_channel_index(channel)]

    @classmethod
    def _of(cls, c: S.SesSettings) -> "ScopeSettings":
        channels = [ChannelSettings(bool(ch.enabled), Coupling(ch.coupling), ch.voltsPerDiv,
                                    ch.positionDiv) for ch in c.channels]
        return cls(DisplayMode(c.displayMode), channels[0], channels[1], c.secondsPerDiv,
                   c.recordLength, Interpolation(c.interpolation), Source(c.triggerSource),
                   Slope(c.slope), c.triggerLevelV, c.triggerPositionPercent, Sweep(c.sweep),
                   bool(c.softTrigger))

    def _to(self) -> S.SesSettings:
        c = S.sized(S.SesSettings)
        c.displayMode = int(self.display_mode)
        for record, ch in zip(c.channels, (self.ch1, self.ch2)):
            record.enabled = 1 if ch.enabled else 0
            record.coupling = int(ch.coupling)
            record.voltsPerDiv = ch.volts_per_div
            record.positionDiv = ch.position_div
        c.secondsPerDiv = self.seconds_per_div
        c.recordLength = self.record_length
        c.interpolation = int(self.interpolation)
        c.triggerSource = int(self.trigger_source)
        c.slope = int(self.slope)
        c.triggerLevelV = self.trigger_level_volts
        c.triggerPositionPercent = self.trigger_position_percent
        c.sweep = int(self.sweep)
        c.softTrigger = 1 if self.soft_trigger else 0
        return c

    def summary(self) -> str:
        """One line: mode, both channels, time base, record and trigger."""
        channels = []
        for number, ch in ((1, self.ch1), (2, self.ch2)):
            if ch.enabled:
                channels.append(f"CH{number} {_volts_text(ch.volts_per_div)}/div "
                                f"{ch.coupling.name} {ch.position_div:+g} div")
            else:
                channels.append(f"CH{number} off")
        return (f"{self.display_mode.name}, {', '.join(channels)}, "
                f"{_seconds_text(self.seconds_per_div)}/div, {self.record_length} samples, "
                f"trigger {self.trigger_source.name} {self.slope.name.lower()} "
                f"{self.trigger_level_volts:g} V at {self.trigger_position_percent} % "
                f"{self.sweep.name.lower()}")


def _volts_text(volts: float) -> str:
    return f"{volts * 1e3:g} mV" if abs(volts) < 1 else f"{volts:g} V"


def _seconds_text(seconds: float) -> str:
    for scale, unit in ((1.0, "s"), (1e-3, "ms"), (1e-6, "us"), (1e-9, "ns")):
        if seconds >= scale * (1 - 1e-9):
            return f"{seconds / scale:g} {unit}"
    return f"{seconds:g} s"


def _as_int(value: Any) -> Optional[int]:
    """value as an int when it is an integer (Python's or numpy's; a bool is
    not one), else None."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        return None
    return int(value)


def _is_number(value: Any) -> bool:
    """An int or a float, Python's or numpy's (a bool is not one)."""
    return not isinstance(value, (bool, np.bool_)) and isinstance(value, numbers.Real)


def _channel_index(channel: int) -> int:
    number = _as_int(channel)
    if number not in (1, 2):
        raise ValueError(f"channel must be 1 or 2, not {channel!r}")
    return int(channel) - 1


def _series(setting: int) -> Tuple[float, ...]:
    return tuple(row.number for row in choice_table(setting))


def _step(value: Optional[float], index: Optional[int], setting: int, name: str,
          nearest: bool) -> Optional[float]:
    """A value of a series from a value (exact, or the nearest step when
    asked: the session refuses one between steps) or an index."""
    series = _series(setting)
    if index is not None:
        if value is not None:
            raise TypeError(f"give {name} or {name}_index, not both")
        if _as_int(index) is None:
            raise TypeError(f"{name}_index must be an int, not {index!r}")
        index = int(index)
        if not 0 <= index < len(series):
            raise SettingError(f"{name}_index must be 0 .. {len(series) - 1}, not {index}")
        return series[index]
    if value is None:
        return None
    if not _is_number(value):
        raise TypeError(f"{name} must be a number of {'V' if 'volt' in name else 's'}, "
                        f"not {value!r}")
    if nearest and value > 0:
        target = float(value)
        return min(series, key=lambda step: abs(float(np.log(step / target))))
    return float(value)


# ---- Frames ----------------------------------------------------------------


class Frame:
    """One frame of both channels as the session took it.

    codes(ch): NDArray[np.uint16], the calibrated converter codes 0..255
    (32 codes a division); volts(ch): NDArray[np.float64] in V about the
    channel's 0 V line; times(): NDArray[np.float64], s from the trigger
    sample. number (from 1 since open), trigger_index (the sample on the
    trigger), forced (the auto sweep forced the trigger), utc (when it came),
    monotonic_seconds (since open), sample_interval (s), polls, settings
    (:class:`ScopeSettings` it was taken with), soft_trigger_index (the found
    crossing, or None)."""

    __slots__ = ("number", "record_length", "trigger_index", "forced", "utc_ns",
                 "monotonic_seconds", "sample_interval", "polls", "soft_trigger_index",
                 "settings", "zero_levels", "_codes", "_volts", "_times")

    def __init__(self, info: S.SesFrameInfo, settings: ScopeSettings,
                 codes: Tuple[Optional[NDArray[np.uint16]], Optional[NDArray[np.uint16]]],
                 volts: Tuple[Optional[NDArray[np.float64]], Optional[NDArray[np.float64]]],
                 zero_levels: Tuple[int, int]) -> None:
        self.number: int = info.number
        self.record_length: int = info.recordLength
        self.trigger_index: int = info.triggerIndex
        self.forced: bool = bool(info.forced)
        self.utc_ns: int = info.utcNanoseconds
        self.monotonic_seconds: float = info.monotonicSeconds
        self.sample_interval: float = info.sampleIntervalSeconds
        self.polls: int = info.polls
        self.soft_trigger_index: Optional[int] = (info.softTriggerIndex
                                                  if info.softTriggerApplied else None)
        self.settings = settings
        #: The channels' zero-level words: the 0 V line at code 255 - word.
        self.zero_levels = zero_levels
        self._codes = codes
        self._volts = volts
        self._times: Optional[NDArray[np.float64]] = None

    def _of(self, arrays: Tuple[Any, Any], channel: int) -> Any:
        index = _channel_index(channel)
        array = arrays[index]
        if array is None:
            raise StateError(f"CH{channel} was off when frame {self.number} was taken")
        return array

    @property
    def utc(self) -> datetime.datetime:
        """When the frame came (UTC; utc_ns: ns since 1970)."""
        return datetime.datetime.fromtimestamp(self.utc_ns / 1e9, datetime.timezone.utc)

    def codes(self, channel: int) -> NDArray[np.uint16]:
        """The codes of channel 1 or 2 (read-only; copy to change)."""
        result: NDArray[np.uint16] = self._of(self._codes, channel)
        return result

    def volts(self, channel: int) -> NDArray[np.float64]:
        """Channel 1 or 2 in volts about its 0 V line (read-only)."""
        result: NDArray[np.float64] = self._of(self._volts, channel)
        return result

    def times(self) -> NDArray[np.float64]:
        """Each sample's time in seconds from the trigger sample (read-only):
        (index - trigger_index) x sample_interval, made on first use."""
        if self._times is None:
            times = (np.arange(self.record_length, dtype=np.float64)
                     - self.trigger_index) * self.sample_interval
            times.flags.writeable = False
            self._times = times
        return self._times

    def spectrum(self, channel: int, **options: Any) -> "Spectrum":
        """The spectrum of channel 1 or 2 with its lines and dynamic figures
        (frequencies in Hz; options as :func:`sdkvarnok.measure.spectrum`
        takes them: window, unit, harmonics, peaks). The readout's two copied
        samples at the start are left out, and the longest stretch after them
        that a spectrum takes is used."""
        from . import measure

        index = _channel_index(channel)
        codes = self.codes(channel)[2:]
        count = measure.fit_length(len(codes))
        stretch: Any = codes[:count]  # spectrum() takes numpy arrays as sequences
        return measure.spectrum(stretch,
                                volts_per_div=self.settings.channel(channel).volts_per_div,
                                sample_interval=self.sample_interval,
                                zero_level=self.zero_levels[index], **options)

    def __repr__(self) -> str:
        return (f"Frame(#{self.number}, {self.record_length} samples at "
                f"{_seconds_text(self.sample_interval)}, trigger at {self.trigger_index}"
                f"{', forced' if self.forced else ''})")


@dataclass(frozen=True)
class RollPoint:
    """One roll point: its number since the roll started (from 1), its time
    (s since the roll started) and each channel's code and volts (None for a
    channel that is off).

    Peak detect: each channel's envelope over the point's interval, the
    least and the largest sample the device saw from this point back one
    point interval (ch1_min_code .. ch1_max_code, and in volts ch1_min ..
    ch1_max, None for a channel that is off); a grounded channel's is its
    code. A signal faster than the points shows in the envelope, not in the
    codes. ch1_aliased, ch2_aliased: the points taken so far (up to 501)
    cannot hold the channel's signal (fewer than about 4 points a period,
    so the codes alias it); measure() then gives none of its values as
    valid."""

    number: int
    time: float
    ch1_code: int
    ch2_code: int
    ch1_volts: Optional[float]
    ch2_volts: Optional[float]
    ch1_min_code: int = 300
    ch1_max_code: int = 300
    ch2_min_code: int = 300
    ch2_max_code: int = 300
    ch1_min: Optional[float] = None
    ch1_max: Optional[float] = None
    ch2_min: Optional[float] = None
    ch2_max: Optional[float] = None
    ch1_aliased: bool = False
    ch2_aliased: bool = False


# ---- Autoset ---------------------------------------------------------------

FRAME_OUTCOMES = {0: "framed", 1: "disabled", 2: "no_signal", 3: "dc_only", 4: "clipped",
                  5: "no_period", 6: "off_centre"}


@dataclass(frozen=True)
class AutosetChannel:
    """What autoset found on one channel alone: outcome ("framed",
    "disabled", "no_signal", "dc_only", "clipped", "no_period",
    "off_centre"), found_signal, the volts/div (V) and position (div) chosen,
    the time base (s/div) that frames it alone; for the framing autoset also
    peak_to_peak and mean (V), frequency (Hz, 0 without a period),
    divisions_tall and periods_on_screen."""

    outcome: str
    found_signal: bool
    volts_per_div: float
    position_div: float
    seconds_per_div: float
    peak_to_peak: float
    mean: float
    frequency: float
    divisions_tall: float
    periods_on_screen: float


@dataclass(frozen=True)
class AutosetReport:
    """What autoset chose: kind, per channel (ch1, ch2), the time base set
    (s/div), the trigger level set (V) and whether autoset chose it, the
    captures it took; settings: the session's settings after it."""

    kind: AutosetKind
    ch1: AutosetChannel
    ch2: AutosetChannel
    seconds_per_div: float
    trigger_level_volts: float
    trigger_level_chosen: bool
    captures: int
    settings: ScopeSettings


# ---- Measurements ------------------------------------------------------------

# The full names, in the measurement library's order (MEAS_HIGH .. MEAS_UNDERSHOOT).
QUANTITY_NAMES = ("high", "low", "amplitude", "maximum", "minimum", "peak_to_peak", "mean",
                  "rms", "rms_ac", "cycle_mean", "cycle_rms", "frequency", "period",
                  "period_count", "rise_time", "fall_time", "positive_width",
                  "negative_width", "duty_cycle", "overshoot", "undershoot")
# Short names (as sdkvarnok.measure and the command's summary write them).
SHORT_NAMES = {"max": "maximum", "min": "minimum", "vpp": "peak_to_peak", "freq": "frequency",
               "periods": "period_count", "rise": "rise_time", "fall": "fall_time",
               "pwidth": "positive_width", "nwidth": "negative_width", "duty": "duty_cycle"}
_UNITS: Dict[int, str] = {}


class ChannelMeasurements:
    """Every quantity of one channel, each a :class:`~sdkvarnok.measure.Measurement`
    (value, status, unit): high, low, amplitude, maximum, minimum,
    peak_to_peak, mean, rms, rms_ac, cycle_mean, cycle_rms (V); frequency
    (Hz); period, rise_time, fall_time, positive_width, negative_width (s);
    period_count; duty_cycle, overshoot, undershoot (%). The short names
    (vpp, freq, max, min, periods, rise, fall, pwidth, nwidth, duty) read the
    same values. Also ``m["frequency"]`` and ``for name, value in m.items()``.

    channel, samples (measured), sample_interval (s), min_code, max_code,
    clipped (a sample on a rail)."""

    high: Measurement
    low: Measurement
    amplitude: Measurement
    maximum: Measurement
    minimum: Measurement
    peak_to_peak: Measurement
    mean: Measurement
    rms: Measurement
    rms_ac: Measurement
    cycle_mean: Measurement
    cycle_rms: Measurement
    frequency: Measurement
    period: Measurement
    period_count: Measurement
    rise_time: Measurement
    fall_time: Measurement
    positive_width: Measurement
    negative_width: Measurement
    duty_cycle: Measurement
    overshoot: Measurement
    undershoot: Measurement

    def __init__(self, m: S.SesMeasurement, units: Mapping[int, str]) -> None:
        self.channel: int = m.channel + 1  # the session counts channels from 0
        self.samples: int = m.samples
        self.sample_interval: float = m.sampleIntervalSeconds
        self.min_code: int = m.minCode
        self.max_code: int = m.maxCode
        self.clipped: bool = bool(m.clipped)
        for index, name in enumerate(QUANTITY_NAMES):
            value = m.values[index]
            status = STATUSES.get(value.status, str(value.status))
            number = value.value if status == "valid" else None
            setattr(self, name, Measurement(number, status, units.get(index, "")))

    # The short names, as properties so that they type-check.
    max = property(lambda self: self.maximum, doc="maximum")
    min = property(lambda self: self.minimum, doc="minimum")
    vpp = property(lambda self: self.peak_to_peak, doc="peak_to_peak")
    freq = property(lambda self: self.frequency, doc="frequency")
    periods = property(lambda self: self.period_count, doc="period_count")
    rise = property(lambda self: self.rise_time, doc="rise_time")
    fall = property(lambda self: self.fall_time, doc="fall_time")
    pwidth = property(lambda self: self.positive_width, doc="positive_width")
    nwidth = property(lambda self: self.negative_width, doc="negative_width")
    duty = property(lambda self: self.duty_cycle, doc="duty_cycle")

    def __getitem__(self, name: str) -> Measurement:
        full = SHORT_NAMES.get(name, name)
        if full not in QUANTITY_NAMES:
            raise KeyError(f"{name!r} is not a quantity; accepted: {', '.join(QUANTITY_NAMES)}")
        result: Measurement = getattr(self, full)
        return result

    def items(self) -> Iterator[Tuple[str, Measurement]]:
        """(full name, measurement) of every quantity, in the library's order."""
        return ((name, self[name]) for name in QUANTITY_NAMES)

    def __repr__(self) -> str:
        shown = ", ".join(f"{name}={m.value:.6g} {m.unit}".rstrip()
                          for name, m in self.items() if m.value is not None
                          and name in ("peak_to_peak", "mean", "rms", "frequency"))
        return f"ChannelMeasurements(CH{self.channel}, {shown})"


# ---- Recording ---------------------------------------------------------------


@dataclass(frozen=True)
class RecordSummary:
    """What a recording wrote: frames (or roll blocks of 500 points) written,
    missed because the disk was too slow, and lost to a failed write (a full
    disk); bytes and files written; roll points taken and in the files;
    whether a write failed; the signal that stopped it early ("SIGTERM",
    "SIGINT") or None; how long it ran (s) and the frames (roll: points) it
    took per second; and the settings it was taken with (after an autoset:
    the ones chosen)."""

    path: str
    format: RecordFormat
    frames_written: int
    frames_missed: int
    bytes_written: int
    files_written: int
    points_taken: int
    failed: bool
    interrupted: Optional[str]
    frames_lost: int = 0
    points_written: int = 0
    seconds: float = 0.0
    frames_per_second: float = 0.0
    settings: Optional["ScopeSettings"] = None


class _StopSignals:
    """Turns SIGTERM and SIGINT into a flag while a recording runs (main
    thread only); afterwards the previous handlers come back and the signal
    is delivered again, once the files are closed."""

    SIGNALS = (signal.SIGTERM, signal.SIGINT)

    def __init__(self) -> None:
        self.caught: Optional[int] = None
        self._previous: Dict[int, Any] = {}

    def __enter__(self) -> "_StopSignals":
        if threading.current_thread() is threading.main_thread():
            for number in self.SIGNALS:
                if signal.getsignal(number) is signal.SIG_IGN:
                    continue  # ignored by the program: it stays ignored
                self._previous[number] = signal.signal(number, self._catch)
        return self

    def _catch(self, number: int, frame: Optional[FrameType]) -> None:
        self.caught = number

    def __exit__(self, *exc_info: object) -> None:
        for number, handler in self._previous.items():
            signal.signal(number, handler)

    def redeliver(self) -> None:
        """Delivers the caught signal again under the previous handler."""
        if self.caught is not None and self._previous:
            signal.raise_signal(self.caught)


# ---- The scope ---------------------------------------------------------------

_T = TypeVar("_T")
_OLD_CALLS = {
    "set_channels": "set_channel(1, volts_per_div=0.5, coupling=Coupling.AC, "
                    "position_div=0, enabled=True)",
    "set_positions": "set_channel(channel, position_div=...) and set_trigger(level_volts=...)",
    "set_filters": "the session's settings (no filter words in physical units)",
    "arm": "acquire() (the session arms by itself)",
    "force_trigger": "set_trigger(sweep=Sweep.AUTO) and acquire()",
    "roll": "roll_step() or roll_stream(duration=..., points=...)",
    "restart_roll": "set_display_mode(DisplayMode.ROLL) (a change of settings restarts the roll)",
    "read_calibration": "scope.calibration (read at open)",
    "frames": "a loop over acquire()",
}


def _check_frame_count(frames: int) -> None:
    """A count of frames to acquire: 1 .. 1000000."""
    if isinstance(frames, bool) or not isinstance(frames, int):
        raise TypeError(f"frames must be a whole number, not {frames!r}")
    if not 1 <= frames <= 1_000_000:
        raise ValueError(f"frames must lie in 1 .. 1000000, not {frames}")


class Scope:
    """The scope number device (0..3), opened when made.

    Opening finds the device, prepares its level ranges and reads its 64
    calibration words; DeviceNotFoundError (SessionDeviceNotFoundError) or
    CalibrationError (SessionCalibrationError) otherwise. The settings start
    as the session's defaults: Y-T, both channels on at 1 V/div DC, position
    0, 100 us/div, 10240 samples, sin(x)/x, trigger CH1 rising at 0 V, 50 %,
    auto sweep. ``with Scope(0) as scope:`` closes it at the end; any call
    after close() raises ScopeClosedError.

    timing: :class:`Timing` (AUTO by default). libraries / lib_dir: as
    :func:`sdkvarnok.load` takes them.
    """

    def __init__(self, device: int = 0, *, timing: Union[Timing, str] = Timing.AUTO,
                 lib_dir: Union[str, "os.PathLike[str]", None] = None,
                 libraries: Optional[Libraries] = None) -> None:
        if _as_int(device) not in (0, 1, 2, 3):
            raise ValueError(f"device must be 0 .. 3, not {device!r}")
        device = int(device)
        self._handle: Optional[int] = None
        self.device = device
        self.libraries = libraries or load(lib_dir)
        self._lib = load_session(self.libraries)
        self.timing = self._timing(Timing(timing))
        options = S.sized(S.SesOpenOptions)
        options.device = device
        options.timing = S.SES_TIMING_DEVICE if self.timing is Timing.DEVICE else S.SES_TIMING_WALL
        handle = ctypes.c_void_p()
        status = S.SesStatus()
        code = self._lib.sesOpen(ctypes.byref(options), ctypes.byref(handle),
                                 ctypes.byref(status))
        if code != S.SES_OK:
            _raise(self._lib, code, status, f"device {device}")
        self._handle = handle.value
        words = (ctypes.c_uint16 * S.SES_CALIBRATION_WORDS)()
        self._lib.sesCalibration(self._handle, words)
        #: The 64 calibration words read at open (words 40 and 41: the gains x 10000).
        self.calibration: NDArray[np.uint16] = np.array(list(words), dtype=np.uint16)
        self.calibration.flags.writeable = False
        self._status = S.SesStatus()
        self._settings_record = S.sized(S.SesSettings)
        self._settings_cache: Optional[ScopeSettings] = None
        self._zero_levels = (128, 128)  # LevelData words of the settings: 0 V at 255 - word
        self._triggered_mode = DisplayMode.YT
        self._recording: Optional[Tuple[str, RecordFormat]] = None
        self._units = {i: self.libraries.measure.measQuantityUnit(i).decode()
                       for i in range(len(QUANTITY_NAMES))}

    def _timing(self, timing: Timing) -> Timing:
        if timing is not Timing.AUTO:
            return timing
        from . import simulator

        if self.libraries.has_simulator and simulator.timing_mode() == "instant":
            return Timing.DEVICE
        return Timing.WALL

    # ---- session -----------------------------------------------------------

    def _h(self) -> int:
        if self._handle is None:
            raise ScopeClosedError(f"the scope on device {self.device} is closed; "
                                   "open a new Scope")
        return self._handle

    def _check(self, code: int, what: str, path: Optional[str] = None) -> None:
        if code != S.SES_OK:
            _raise(self._lib, code, self._status, what, path)

    @property
    def closed(self) -> bool:
        """True once close() ran."""
        return self._handle is None

    def open(self) -> "Scope":
        """The scope is open once made: returns it (ScopeClosedError after
        close())."""
        self._h()
        return self

    def close(self) -> None:
        """Closes a recording still open (every frame written) and the
        session. Closing twice does nothing."""
        if self._handle is None:
            return
        handle, self._handle = self._handle, None
        code = self._lib.sesClose(handle, ctypes.byref(self._status))
        if code != S.SES_OK:
            _raise(self._lib, code, self._status, "close")

    def __enter__(self) -> "Scope":
        self._h()
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle is not None:
            try:
                self._lib.sesClose(handle, None)
            except Exception:  # interpreter shutting down
                pass

    def __repr__(self) -> str:
        if self._handle is None:
            return f"<Scope device {self.device}, closed>"
        state = "recording" if self._recording else "open"
        return (f"<Scope device {self.device}, {state}, {self.timing.value} timing: "
                f"{self.settings.summary()}>")

    def __getattr__(self, name: str) -> Any:
        if name in _OLD_CALLS:
            raise AttributeError(f"Scope.{name}() is gone; use {_OLD_CALLS[name]}")
        raise AttributeError(f"'Scope' object has no attribute {name!r}")

    # ---- settings ----------------------------------------------------------

    @property
    def volts_per_div_series(self) -> Tuple[float, ...]:
        """The device's volts/div steps, V (index 0 first)."""
        return _series(S.SES_SETTING_VOLTS_PER_DIV)

    @property
    def seconds_per_div_series(self) -> Tuple[float, ...]:
        """The device's time-base steps, s/div (index 0 first)."""
        return _series(S.SES_SETTING_TIME_PER_DIV)

    @property
    def record_lengths(self) -> Tuple[int, ...]:
        """The record lengths the device takes, samples."""
        return tuple(int(n) for n in _series(S.SES_SETTING_RECORD_LENGTH))

    @property
    def settings(self) -> ScopeSettings:
        """The session's settings (after autoset: what it chose)."""
        if self._settings_cache is None:
            records = S.sized(S.SesRecords)
            self._lib.sesGetSettings(self._h(), ctypes.byref(self._settings_record),
                                     ctypes.byref(records))
            self._settings_cache = ScopeSettings._of(self._settings_record)
            self._zero_levels = (records.zeroLevel[0], records.zeroLevel[1])
        return self._settings_cache

    def configure(self, settings: ScopeSettings) -> None:
        """Takes every setting at once (checked by the session; a refused
        set changes nothing). They reach the device at the next acquire or
        roll, or at once with apply()."""
        if not isinstance(settings, ScopeSettings):
            raise TypeError(f"settings must be ScopeSettings, not {type(settings).__name__}")
        record = settings._to()
        self._check(self._lib.sesSetSettings(self._h(), ctypes.byref(record),
                                             ctypes.byref(self._status)), "settings")
        self._settings_cache = None
        if settings.display_mode is not DisplayMode.ROLL:
            self._triggered_mode = settings.display_mode

    def set_channel(self, channel: int, *, volts_per_div: Optional[float] = None,
                    volts_per_div_index: Optional[int] = None,
                    coupling: Union[Coupling, str, None] = None,
                    position_div: Optional[float] = None, enabled: Optional[bool] = None,
                    nearest: bool = False, **old: Any) -> None:
        """Sets channel 1 or 2: volts_per_div (V, a step of
        volts_per_div_series; or volts_per_div_index), coupling
        (:class:`Coupling` or "dc"/"ac"/"gnd"), position_div (the 0 V line,
        divisions above the centre, -4 .. 4) and enabled. None keeps a
        setting. A volts/div between two steps is refused naming the nearest
        ones, unless nearest=True rounds it."""
        _no_old(old, "set_channel", {"volt_div": "volts_per_div_index"})
        index = _channel_index(channel)
        current = self.settings
        ch = current.channel(channel)
        vpd = _step(volts_per_div, volts_per_div_index, S.SES_SETTING_VOLTS_PER_DIV,
                    "volts_per_div", nearest)
        if enabled is not None and not isinstance(enabled, (bool, np.bool_)):
            raise TypeError(f"enabled must be True or False, not {enabled!r}")
        updated = ChannelSettings(
            ch.enabled if enabled is None else bool(enabled),
            ch.coupling if coupling is None else _choice(Coupling, coupling, "coupling"),
            ch.volts_per_div if vpd is None else vpd,
            ch.position_div if position_div is None else _real(position_div, "position_div"))
        self.configure(replace(current, **{("ch1", "ch2")[index]: updated}))

    def set_timebase(self, seconds_per_div: Optional[float] = None, *,
                     seconds_per_div_index: Optional[int] = None,
                     record_length: Optional[int] = None,
                     interpolation: Union[Interpolation, str, None] = None,
                     nearest: bool = False, **old: Any) -> None:
        """Sets the time base: seconds_per_div (s/div, a step of
        seconds_per_div_series; or seconds_per_div_index), record_length
        (10240 or 32768 samples) and interpolation (the rebuilding at
        4 ns .. 40 ns). A time base between two steps is refused naming the
        nearest ones, unless nearest=True rounds it."""
        _no_old(old, "set_timebase", {
            "time_div": "seconds_per_div_index", "h_trigger_pos": "set_trigger(position_percent=...)",
            "trigger_source": "set_trigger(source=...)",
            "trigger_setting": "set_trigger(slope=...)"})
        current = self.settings
        spd = _step(seconds_per_div, seconds_per_div_index, S.SES_SETTING_TIME_PER_DIV,
                    "seconds_per_div", nearest)
        if record_length is not None:
            if _as_int(record_length) is None:
                raise TypeError(f"record_length must be an int, not {record_length!r}")
            record_length = int(record_length)
        self.configure(replace(
            current,
            seconds_per_div=current.seconds_per_div if spd is None else spd,
            record_length=current.record_length if record_length is None else record_length,
            interpolation=(current.interpolation if interpolation is None
                           else _choice(Interpolation, interpolation, "interpolation"))))

    def set_trigger(self, *, source: Union[Source, str, None] = None,
                    slope: Union[Slope, str, None] = None, level_volts: Optional[float] = None,
                    position_percent: Optional[int] = None,
                    sweep: Union[Sweep, str, None] = None,
                    soft_trigger: Optional[bool] = None, **old: Any) -> None:
        """Sets the trigger: source (:class:`Source`), slope (:class:`Slope`),
        level_volts (V on the source's scale), position_percent (0 .. 100 of
        the record before the trigger), sweep (:class:`Sweep`) and
        soft_trigger (find the trigger in the 32768-sample record). None
        keeps a setting."""
        _no_old(old, "set_trigger", {"trigger_setting": "slope", "h_trigger_pos":
                                     "position_percent", "trigger_source": "source"})
        current = self.settings
        if position_percent is not None:
            if _as_int(position_percent) is None:
                raise TypeError(f"position_percent must be an int, not {position_percent!r}")
            position_percent = int(position_percent)
        if soft_trigger is not None:
            if not isinstance(soft_trigger, (bool, np.bool_)):
                raise TypeError(f"soft_trigger must be True or False, not {soft_trigger!r}")
            soft_trigger = bool(soft_trigger)
        self.configure(replace(
            current,
            trigger_source=(current.trigger_source if source is None
                            else _choice(Source, source, "source")),
            slope=current.slope if slope is None else _choice(Slope, slope, "slope"),
            trigger_level_volts=(current.trigger_level_volts if level_volts is None
                                 else _real(level_volts, "level_volts")),
            trigger_position_percent=(current.trigger_position_percent
                                      if position_percent is None else position_percent),
            sweep=current.sweep if sweep is None else _choice(Sweep, sweep, "sweep"),
            soft_trigger=current.soft_trigger if soft_trigger is None else soft_trigger))

    def set_display_mode(self, mode: Union[DisplayMode, str]) -> None:
        """Y-T, X-Y (needs both channels on) or roll. roll_step() and
        roll_stream() switch to roll themselves, and acquire() back to the
        last triggered mode."""
        self.configure(replace(self.settings,
                               display_mode=_choice(DisplayMode, mode, "mode")))

    def apply(self) -> None:
        """Sends the settings to the device now (acquire and roll do it
        themselves where the settings changed)."""
        self._check(self._lib.sesApply(self._h(), ctypes.byref(self._status)), "apply")

    # ---- frames --------------------------------------------------------------

    def _mode(self, roll: bool) -> None:
        current = self.settings
        if roll and current.display_mode is not DisplayMode.ROLL:
            self.configure(replace(current, display_mode=DisplayMode.ROLL))
        elif not roll and current.display_mode is DisplayMode.ROLL:
            self.configure(replace(current, display_mode=self._triggered_mode))

    def acquire(self, timeout: Optional[float] = None) -> Frame:
        """Takes one frame in the sweep of the settings (auto, normal,
        single) and returns it as a :class:`Frame`. timeout: seconds of wall
        clock (None: three record durations + 20 s). After a roll the
        session goes back to the last triggered mode and re-arms by itself.

        Raises NoTriggerError (no trigger within the timeout),
        CaptureStuckError (the capture never completed), DeviceGoneError,
        ReadFailedError; never a stale frame."""
        handle = self._h()
        if timeout is None:
            seconds = 0.0
        elif not _is_number(timeout):
            raise TypeError(f"timeout must be seconds (a number), not {timeout!r}; the sweep "
                            "is a setting: set_trigger(sweep=Sweep.NORMAL)")
        elif not timeout > 0:
            raise ValueError(f"timeout must be above 0 s, not {timeout}")
        else:
            seconds = float(timeout)
        if self._settings_cache is None or self._settings_cache.display_mode is DisplayMode.ROLL:
            self._mode(roll=False)
        lib, status = self._lib, self._status
        code = lib.sesAcquire(handle, seconds, ctypes.byref(status))
        if code != S.SES_OK:
            _raise(lib, code, status, "acquire")
        info = S.sized(S.SesFrameInfo)
        lib.sesFrameInfo(handle, ctypes.byref(info))
        settings = self.settings
        length = info.recordLength
        codes: List[Optional[NDArray[np.uint16]]] = [None, None]
        volts: List[Optional[NDArray[np.float64]]] = [None, None]
        volts_p = ctypes.POINTER(ctypes.c_double)
        for index, ch in enumerate((settings.ch1, settings.ch2)):
            if not ch.enabled:
                continue
            c = np.empty(length, dtype=np.uint16)
            v = np.empty(length, dtype=np.float64)
            lib.sesFrameCodes(handle, index, c.ctypes.data_as(S.words), length)
            lib.sesFrameVolts(handle, index, v.ctypes.data_as(volts_p), None, length)
            c.flags.writeable = False
            v.flags.writeable = False
            codes[index], volts[index] = c, v
        return Frame(info, settings, (codes[0], codes[1]), (volts[0], volts[1]),
                     self._zero_levels)

    # ---- roll ----------------------------------------------------------------

    def roll_step(self) -> RollPoint:
        """Takes one roll point (switching to roll mode first) and returns
        it: on the wall clock it waits until 1/50 division has passed."""
        for point in self._roll(1):
            return point
        raise StateError("the roll took no point")  # not reached

    def roll_stream(self, duration: Optional[float] = None, *,
                    points: Optional[int] = None) -> Iterator[RollPoint]:
        """Roll points as they come, for duration seconds (of the session's
        clock: on the simulated device's instant timing, the device's) or
        for points points; give one. Switches to roll mode first."""
        if (duration is None) == (points is None):
            raise TypeError("give duration (seconds) or points (a count), one of them")
        if points is not None:
            number = _as_int(points)
            if number is None or number < 1:
                raise ValueError(f"points must be a positive int, not {points!r}")
            count = number
        else:
            seconds = _real(duration, "duration")
            if not seconds > 0:
                raise ValueError(f"duration must be above 0 s, not {duration}")
            interval = self.settings.seconds_per_div / 50
            count = max(1, int(round(seconds / interval)))
        self._h()
        self._mode(roll=True)
        return self._roll(count)

    def _roll(self, count: int, block: int = 50) -> Iterator[RollPoint]:
        self._mode(roll=True)
        lib, status = self._lib, self._status
        state = S.sized(S.SesRollState)
        settings = self.settings
        records = S.sized(S.SesRecords)
        self._lib.sesGetSettings(self._h(), None, ctypes.byref(records))
        scales = []
        for index, ch in enumerate((settings.ch1, settings.ch2)):
            # 32 codes a division; the 0 V line at code 255 - the zero level.
            scales.append((ch.volts_per_div / 32.0, 255.0 - records.zeroLevel[index])
                          if ch.enabled else None)
        remaining = count
        while remaining > 0:
            step = min(block, remaining, S.SES_ROLL_POINTS - 1)
            code = lib.sesRoll(self._h(), step, ctypes.byref(status))
            if code != S.SES_OK:
                _raise(lib, code, status, "roll")
            lib.sesRollInfo(self._h(), ctypes.byref(state))
            taken, interval = state.pointsTaken, state.pointIntervalSeconds
            first = S.SES_ROLL_POINTS - step
            aliased = (bool(state.pointsAlias[0]), bool(state.pointsAlias[1]))
            lows, highs = state.minimum, state.maximum
            for offset in range(step):
                word = first + offset
                number = taken - step + offset + 1
                c1, c2 = state.codes[0][word], state.codes[1][word]
                lo1, hi1 = lows[0][word], highs[0][word]
                lo2, hi2 = lows[1][word], highs[1][word]
                yield RollPoint(number, number * interval, c1, c2,
                                _roll_volts(c1, scales[0]), _roll_volts(c2, scales[1]),
                                lo1, hi1, lo2, hi2,
                                _roll_volts(lo1, scales[0]), _roll_volts(hi1, scales[0]),
                                _roll_volts(lo2, scales[1]), _roll_volts(hi2, scales[1]),
                                aliased[0], aliased[1])
            remaining -= step

    @property
    def roll_points(self) -> Tuple[NDArray[np.uint16], NDArray[np.uint16]]:
        """Both channels' 501 roll codes, the newest last (300 where no point
        came yet)."""
        state = S.sized(S.SesRollState)
        self._lib.sesRollInfo(self._h(), ctypes.byref(state))
        both = np.ctypeslib.as_array(state.codes).astype(np.uint16)
        return both[0], both[1]

    @property
    def roll_envelope(self) -> Tuple[Tuple[NDArray[np.uint16], NDArray[np.uint16]],
                                     Tuple[NDArray[np.uint16], NDArray[np.uint16]]]:
        """Peak detect: each channel's (minimum, maximum) codes over the 501
        roll points' intervals, the newest last (300 where no point came
        yet), as ((ch1_min, ch1_max), (ch2_min, ch2_max))."""
        state = S.sized(S.SesRollState)
        self._lib.sesRollInfo(self._h(), ctypes.byref(state))
        lows = np.ctypeslib.as_array(state.minimum).astype(np.uint16)
        highs = np.ctypeslib.as_array(state.maximum).astype(np.uint16)
        return (lows[0], highs[0]), (lows[1], highs[1])

    @property
    def roll_aliased(self) -> Tuple[bool, bool]:
        """Per channel: the roll points taken so far (up to 501) cannot hold
        the signal (it is faster than about a quarter of the point rate);
        roll_envelope shows it, the codes alias it."""
        state = S.sized(S.SesRollState)
        self._lib.sesRollInfo(self._h(), ctypes.byref(state))
        return bool(state.pointsAlias[0]), bool(state.pointsAlias[1])

    # ---- autoset and measure -------------------------------------------------

    def autoset(self, mode: Union[AutosetKind, str] = AutosetKind.FIT, *,
                keep_positions: bool = False, keep_trigger_level: bool = False,
                **old: Any) -> AutosetReport:
        """Runs autoset on the enabled channels and makes the settings what
        it chose (volts/div, time base, and unless kept the positions and the
        trigger level). mode: :class:`AutosetKind` (FIT, the default, or SDK).
        Returns an :class:`AutosetReport` in V, s and divisions."""
        _no_old(old, "autoset", {"apply": "autoset() (the choice always becomes the "
                                          "settings; read scope.settings before to keep them)"})
        kind = _choice(AutosetKind, mode, "mode")
        handle = self._h()
        self._mode(roll=False)
        flags = ((S.SES_AUTOSET_KEEP_POSITIONS if keep_positions else 0)
                 | (S.SES_AUTOSET_KEEP_TRIGGER_LEVEL if keep_trigger_level else 0))
        result = S.sized(S.SesAutosetResult)
        code = self._lib.sesAutoset(handle, int(kind), flags, ctypes.byref(result),
                                    ctypes.byref(self._status))
        self._settings_cache = None
        if code != S.SES_OK:
            _raise(self._lib, code, self._status, "autoset")
        channels = [AutosetChannel(FRAME_OUTCOMES.get(c.outcome, str(c.outcome)),
                                   bool(c.foundSignal), c.voltsPerDiv, c.positionDiv,
                                   c.secondsPerDiv, c.peakToPeak, c.mean, c.frequency,
                                   c.divisionsTall, c.periodsOnScreen)
                    for c in result.channel]
        return AutosetReport(kind, channels[0], channels[1], result.secondsPerDiv,
                             result.triggerLevelV, bool(result.triggerLevelChosen),
                             result.captures, self.settings)

    def measure(self, channel: int) -> ChannelMeasurements:
        """Every quantity of channel 1 or 2 on the last frame (or on the roll
        points taken, after a roll). StateError when nothing was taken or the
        channel is off."""
        index = _channel_index(channel)
        m = S.sized(S.SesMeasurement)
        self._check(self._lib.sesMeasure(self._h(), index, ctypes.byref(m),
                                         ctypes.byref(self._status)), f"measure CH{channel}")
        return ChannelMeasurements(m, self._units)

    def measure_stats(self, frames: int, *, timeout: Optional[float] = None
                      ) -> Dict[int, Statistics]:
        """Acquires `frames` frames (1 .. 1000000, as acquire() takes them)
        and measures each; returns, for each channel that is on, a
        :class:`~sdkvarnok.measure.Statistics` of every quantity over them:
        count of valid values, mean, minimum, maximum, std_dev, the last
        frame's measurement and the frames by status. The channels' gain
        words place their rails as measure() has them. ValueError for a count
        out of range; the errors of acquire() otherwise."""
        _check_frame_count(frames)
        gains = (int(self.calibration[40]), int(self.calibration[41]))
        stats: Dict[int, MeasureStatistics] = {}
        for _ in range(frames):
            frame = self.acquire(timeout)
            if not stats:
                stats = {ch: MeasureStatistics(libraries=self.libraries) for ch in (1, 2)
                         if frame.settings.channel(ch).enabled}
            for ch, record in stats.items():
                codes: Any = frame.codes(ch)[2:]  # add() takes numpy arrays as sequences
                record.add(codes,
                           volts_per_div=frame.settings.channel(ch).volts_per_div,
                           sample_interval=frame.sample_interval,
                           zero_level=frame.zero_levels[ch - 1], gain_word=gains[ch - 1])
        return {ch: record.result() for ch, record in stats.items()}

    def phase_stats(self, frames: int, *, timeout: Optional[float] = None) -> PhaseStatistics:
        """Acquires `frames` frames (as measure_stats() takes them) and
        measures CH2 against CH1 on each (measure_phase()); returns the
        delay's and the phase's statistics over them, the phase averaged as
        an angle (frames either side of +-180 degrees give about 180) and
        the delay likewise with CH1's period for its turn.
        StateError when a channel is off; ValueError for a count out of range."""
        _check_frame_count(frames)
        delay = ValueStatistics("s", libraries=self.libraries)
        phase = ValueStatistics("deg", turn=360.0, libraries=self.libraries)
        for _ in range(frames):
            self.acquire(timeout)
            measured = self.measure_phase()
            phase.add(measured.phase)
            # The delay repeats with CH1's period as the phase with 360 degrees.
            period = self.measure(1).period
            delay.add(measured.delay, turn=period.value if period.valid and period.value else 0.0)
        return PhaseStatistics(frames, delay.result(), phase.result())

    def measure_phase(self) -> Phase:
        """Delay (s) and phase (degrees) of CH2 against CH1 on the last frame."""
        delay, phase = S.SesValue(), S.SesValue()
        self._check(self._lib.sesMeasurePhase(self._h(), ctypes.byref(delay),
                                              ctypes.byref(phase), ctypes.byref(self._status)),
                    "phase")

        def value(v: S.SesValue, unit: str) -> Measurement:
            status = STATUSES.get(v.status, str(v.status))
            return Measurement(v.value if status == "valid" else None, status, unit)

        return Phase(value(delay, "s"), value(phase, "deg"))

    # ---- the screen ------------------------------------------------------------

    def display_points(self, channel: int) -> NDArray[np.uint16]:
        """The 500 display points (250 min/max pairs) of channel 1 or 2 as
        the screen shows the last frame: codes 0..255, 255 at the top."""
        index = _channel_index(channel)
        traces = S.sized(S.SesTraces)
        self._check(self._lib.sesTraces(self._h(), ctypes.byref(traces),
                                        ctypes.byref(self._status)), "traces")
        return np.ctypeslib.as_array(traces.display[index]).astype(np.uint16)

    def screen_png(self, path: PathLike, *, width: int = 520, height: int = 420,
                   margin: int = 10) -> str:
        """Draws the graticule and the enabled channels' traces of the last
        frame (CH1 yellow, CH2 cyan, on black) and writes them as a PNG file
        of width x height pixels. Returns the path."""
        from .surfaces import RasterSurface, panel_rect

        handle = self._h()
        traces = S.sized(S.SesTraces)
        self._check(self._lib.sesTraces(handle, ctypes.byref(traces),
                                        ctypes.byref(self._status)), "traces")
        panel = panel_rect(width, height, margin)
        target = os.fspath(path)
        with RasterSurface(width, height, 0x000000, libraries=self.libraries) as surface:
            surface.draw_grid(panel)
            for index, color in ((0, (255, 255, 0)), (1, (0, 255, 255))):
                if traces.enabled[index]:
                    points = np.ctypeslib.as_array(traces.display[index]).astype(np.uint16)
                    surface.draw_trace(panel, points, color)
            surface.write_png(target)
        return str(target)

    # ---- recording -------------------------------------------------------------

    def record(self, path: PathLike, *, frames: Optional[int] = None,
               points: Optional[int] = None, format: Union[RecordFormat, str, None] = None,
               replace: bool = False, metadata: Optional[Mapping[str, str]] = None,
               timeout: Optional[float] = None, queue_frames: int = 0) -> RecordSummary:
        """Records frames (frames=N acquired frames) or a roll (points=N roll
        points) to path and returns a :class:`RecordSummary`.

        format: :class:`RecordFormat` or its token ("sr", "h5", "csv"); None
        takes it from the file's suffix. replace: replace the files of an
        earlier recording (otherwise they are kept and the call refused).
        metadata: extra text items (keys of letters, digits, '_', '.', '-').
        The metadata is the session's one layout.

        A full disk stops the recording with :class:`DiskFullError` (a
        RecordingError): its message and ``frames_written`` say how many
        frames (roll: blocks) the files keep, ``summary`` holds the totals.
        Another write error raises RecordingError; the files keep what was
        written before it (a sigrok roll: every complete part of 30000 points).

        SIGTERM and SIGINT during the recording stop it after the frame (or
        roll block) under way: the files are closed complete, then the signal
        is delivered again (SIGINT raises KeyboardInterrupt; SIGTERM ends
        the process as it would have)."""
        if (frames is None) == (points is None):
            raise TypeError("give frames (a count of frames) or points (a count of roll "
                            "points), one of them")
        given = frames if frames is not None else points
        number = _as_int(given)
        if number is None or number < 1:
            raise ValueError(f"{'frames' if frames is not None else 'points'} must be a "
                             f"positive int, not {given!r}")
        count = number
        path_text = os.fspath(path)
        if not isinstance(path_text, str) or not path_text or "\0" in path_text:
            raise ValueError(f"path must be a file name, not {path!r}")
        kind = self._format(path_text, format)
        handle = self._h()
        self._mode(roll=points is not None)
        settings = self.settings
        from ._version import __version__

        device = f"{self.device} (simulated)" if self.libraries.has_simulator else str(self.device)
        own = {"program": f"sdkvarnok {__version__}", "device": device}
        own.update((str(k), str(v)) for k, v in (metadata or {}).items())
        items = list(own.items())
        extra = (S.SesMetadataItem * len(items))(
            *[S.SesMetadataItem(k.encode(), v.encode()) for k, v in items])
        options = S.sized(S.SesRecordOptions)
        options.format = int(kind)
        options.flags = S.SES_RECORD_REPLACE if replace else 0
        options.queueFrames = queue_frames
        options.extra = ctypes.cast(extra, ctypes.POINTER(S.SesMetadataItem))
        options.extraCount = len(items)
        stop = _StopSignals()
        with stop:
            self._check(self._lib.sesRecordStart(handle, os.fsencode(path_text),
                                                 ctypes.byref(options),
                                                 ctypes.byref(self._status)),
                        "record", path_text)
            self._recording = (path_text, kind)
            first_error: Optional[BaseException] = None
            try:
                if frames is not None:
                    for _ in range(count):
                        if stop.caught is not None:
                            break
                        self.acquire(timeout)
                else:
                    taken = 0
                    while taken < count and stop.caught is None:
                        step = min(500, count - taken)
                        for _ in self._roll(step):
                            pass
                        taken += step
            except BaseException as error:
                first_error = error
            finally:
                summary = S.sized(S.SesRecordSummary)
                self._recording = None
                status = S.SesStatus()
                code = self._lib.sesRecordStop(handle, ctypes.byref(summary),
                                               ctypes.byref(status))
            caught = stop.caught
            result = RecordSummary(path_text, kind, summary.framesWritten, summary.framesMissed,
                                   summary.bytesWritten, summary.filesWritten,
                                   summary.pointsTaken, bool(summary.failed),
                                   None if caught is None else signal.Signals(caught).name,
                                   summary.framesLost, summary.pointsWritten, summary.seconds,
                                   summary.framesPerSecond, settings)
            if first_error is not None and not (code != S.SES_OK
                                                and isinstance(first_error, RecordingError)):
                raise first_error
            if code != S.SES_OK:
                # The close's message says what the files kept.
                try:
                    _raise(self._lib, code, status, "record", path_text)
                except RecordingError as final:
                    if isinstance(final, DiskFullError):
                        final.frames_written = result.frames_written
                        final.summary = result
                    raise final from None
        stop.redeliver()
        return result

    @staticmethod
    def _format(path: str, format: Union[RecordFormat, str, None]) -> RecordFormat:
        if format is not None:
            return _choice(RecordFormat, format, "format")
        suffix = os.path.splitext(path)[1].lstrip(".").lower()
        for row in choice_table(S.SES_SETTING_RECORD_FORMAT):
            if suffix in (row.token, row.json_name):
                return RecordFormat(row.value)
        tokens = ", ".join("." + row.token for row in choice_table(S.SES_SETTING_RECORD_FORMAT))
        raise ValueError(f"{path}: the suffix names no format ({tokens}); pass format=")


def _roll_volts(code: int, scale: Optional[Tuple[float, float]]) -> Optional[float]:
    if scale is None or code > 255:
        return None
    per_code, zero = scale
    return (code - zero) * per_code


def _real(value: Any, name: str) -> float:
    if not _is_number(value):
        raise TypeError(f"{name} must be a number, not {value!r}")
    return float(value)


def _no_old(old: Mapping[str, Any], call: str, renamed: Mapping[str, str]) -> None:
    for name in old:
        if name in renamed:
            raise TypeError(f"{call}(): {name}= is gone; use {renamed[name]}")
        if name.startswith(("ch1_", "ch2_")):
            raise TypeError(f"{call}(): {name}= is gone; use set_channel(channel, ...) with "
                            "volts_per_div=, coupling=, position_div=, enabled=")
        raise TypeError(f"{call}() got an unexpected keyword argument {name!r}")
