"""Measurements on calibrated traces and the framing autoset (libSdkMeasure).

    result = measure(frame.ch1, volts_per_div=0.5, sample_interval=4e-7, zero_level=128)
    result.freq.value, result.freq.status       # 1000.2, "valid"
    result["rise"]                              # Measurement(value=..., status=..., unit="s")
    framed = framing_autoset(lib, 0, control, channels, trigger, levels)
    s = spectrum(codes, volts_per_div=0.5, sample_interval=4e-7, window="hann")
    s.frequencies, s.magnitude, s.peaks[0], s.figures.enob

Every number comes with a status: "valid"; "clipped" (the trace touches a
rail the number depends on: a bound, still a number); "below_resolution"
(faster or shorter than the samples resolve: the value is the bound);
"noisy" (the noise or the codes leave it less certain than the library's
accuracy: the value is the best estimate); "too_few_periods",
"no_signal" and "no_fundamental" (the number means nothing: its value is None). A channel's
rails follow from its gain word and zero level (rails()). Units: volts,
seconds, hertz, percent, degrees.

Samples are converter codes as the SDK delivers them (0..255, 32 codes a
division, 0 V at code 255 - zero_level), read as signed 16-bit words so that a
reconstructed trace ringing below code 0 (65535 for -1) counts as negative;
negative Python integers are taken as such words too.
"""

import ctypes
import math
from dataclasses import dataclass, fields
from typing import Any, Dict, Iterator, Optional, Sequence, Tuple

from . import _checks, buffers
from ._loader import Libraries, load
from .buffers import Samples
from .errors import AutosetError, SdkError
from .exports import Export
from .records import ChannelState, ControlData, LevelData, TriggerData

QUANTITY_COUNT = 21  # MEAS_QUANTITY_COUNT
MAX_SAMPLES = 1048576  # MEAS_MAX_SAMPLES
LEVEL_METHODS = {"histogram": 0, "minmax": 1}  # MEAS_LEVELS_...
HYSTERESIS_RANGE = (0.02, 0.45)
STATUSES = {0: "valid", 1: "clipped", 2: "too_few_periods", 3: "no_signal",
            4: "no_fundamental", 5: "below_resolution", 6: "noisy"}  # MEAS_STATUS_...
# Statuses whose value is a number: the measurement, or a bound (clipped: the
# rails cut it; below_resolution: it lies below the value; noisy: the best
# estimate, which the noise leaves less certain than the library's accuracy).
_NUMBERED = ("valid", "clipped", "below_resolution", "noisy")
FRAME_OUTCOMES = {0: "framed", 1: "disabled", 2: "no_signal", 3: "dc_only", 4: "clipped",
                  5: "no_period", 6: "off_centre"}  # MEAS_FRAME_...
COUPLINGS = {"dc": 0, "ac": 1}


class MeasValue(ctypes.Structure):
    """One measured number and its status code (0 valid, 1 clipped, ...)."""

    _fields_ = [("value", ctypes.c_double), ("status", ctypes.c_int32),
                ("reserved", ctypes.c_int32)]


class MeasTrace(ctypes.Structure):
    """A trace handed to the library: its codes and their scale."""

    _fields_ = [("samples", ctypes.POINTER(ctypes.c_uint16)), ("count", ctypes.c_uint32),
                ("zeroLevel", ctypes.c_uint16), ("gainWord", ctypes.c_uint16),
                ("voltsPerDiv", ctypes.c_double), ("sampleInterval", ctypes.c_double)]


class MeasOptions(ctypes.Structure):
    """How levels are found and how wide the crossing band is."""

    _fields_ = [("levelMethod", ctypes.c_int32), ("reserved", ctypes.c_int32),
                ("hysteresis", ctypes.c_double)]


class MeasResults(ctypes.Structure):
    """Every quantity of one trace, in the library's index order."""

    _fields_ = [("values", MeasValue * QUANTITY_COUNT)]


class MeasFrameChannel(ctypes.Structure):
    """What the framing autoset found on one channel and chose for it."""

    _fields_ = [("outcome", ctypes.c_int32), ("voltDiv", ctypes.c_uint16),
                ("zeroLevel", ctypes.c_uint16), ("timeDiv", ctypes.c_uint16),
                ("reserved", ctypes.c_uint16), ("reserved2", ctypes.c_int32),
                ("peakToPeak", ctypes.c_double), ("mean", ctypes.c_double),
                ("frequency", ctypes.c_double), ("divisionsTall", ctypes.c_double),
                ("periodsOnScreen", ctypes.c_double)]


class MeasFrameResult(ctypes.Structure):
    """The framing autoset's outcome for both channels and the time base."""

    _fields_ = [("channel", MeasFrameChannel * 2), ("timeDiv", ctypes.c_uint16),
                ("triggerSource", ctypes.c_uint16), ("captures", ctypes.c_uint32)]


class MeasFrameOptions(ctypes.Structure):
    """The framing autoset's options: each channel's coupling, and whether
    the SDK's own search runs first."""

    _fields_ = [("coupling", ctypes.c_uint16 * 2), ("useSdkSearch", ctypes.c_uint16),
                ("reserved", ctypes.c_uint16)]


class MeasTraceShape(ctypes.Structure):
    """What framing a trace rests on (measTraceShape): extremes and mean in
    volts, the mean whole period in samples, the rails touched, a swing above
    the noise, a steady period."""

    _fields_ = [("maximum", ctypes.c_double), ("minimum", ctypes.c_double),
                ("mean", ctypes.c_double), ("periodSamples", ctypes.c_double),
                ("wholePeriods", ctypes.c_uint32), ("topRail", ctypes.c_int32),
                ("bottomRail", ctypes.c_int32), ("hasSwing", ctypes.c_int32),
                ("regular", ctypes.c_int32), ("reserved", ctypes.c_int32)]


class MeasWindowInfo(ctypes.Structure):
    """A window's coherent gain, noise bandwidth (bins), scalloping loss (dB)
    and the bins each side of a line that its lobe takes."""

    _fields_ = [("coherentGain", ctypes.c_double), ("noiseBandwidth", ctypes.c_double),
                ("scallopLossDb", ctypes.c_double), ("lobeBins", ctypes.c_int32),
                ("reserved", ctypes.c_int32)]


class MeasSpectrumOptions(ctypes.Structure):
    """Window, magnitude unit and the harmonics THD counts."""

    _fields_ = [("window", ctypes.c_int32), ("unit", ctypes.c_int32),
                ("harmonics", ctypes.c_int32), ("reserved", ctypes.c_int32)]


class MeasVolts(ctypes.Structure):
    """A record in volts with its sample interval, full scale and rails."""

    _fields_ = [("volts", ctypes.POINTER(ctypes.c_double)), ("count", ctypes.c_uint32),
                ("reserved", ctypes.c_uint32), ("sampleInterval", ctypes.c_double),
                ("fullScale", ctypes.c_double), ("railLow", ctypes.c_double),
                ("railHigh", ctypes.c_double)]


class MeasSpectrumPeak(ctypes.Structure):
    """One line: frequency (Hz), amplitude (Vrms), level (in the unit asked
    for) and fractional bin."""

    _fields_ = [("frequency", ctypes.c_double), ("amplitude", ctypes.c_double),
                ("level", ctypes.c_double), ("bin", ctypes.c_double)]


class MeasSpectrumResult(ctypes.Structure):
    """The spectrum's bin width, full scale, counts and dynamic figures."""

    _fields_ = [("binWidth", ctypes.c_double), ("fullScale", ctypes.c_double),
                ("bins", ctypes.c_uint32), ("frames", ctypes.c_uint32),
                ("peakCount", ctypes.c_uint32), ("harmonics", ctypes.c_uint32),
                ("frequency", MeasValue), ("amplitude", MeasValue), ("thd", MeasValue),
                ("thdPercent", MeasValue), ("snr", MeasValue), ("sinad", MeasValue),
                ("sfdr", MeasValue), ("enob", MeasValue)]


class MeasSpectrumAverage(ctypes.Structure):
    """A power average over frames, kept by the caller over its own buffer."""

    _fields_ = [("power", ctypes.POINTER(ctypes.c_double)), ("bins", ctypes.c_uint32),
                ("frames", ctypes.c_uint32), ("count", ctypes.c_uint32),
                ("window", ctypes.c_int32), ("sampleInterval", ctypes.c_double),
                ("fullScale", ctypes.c_double), ("clipped", ctypes.c_uint32),
                ("fewPeriods", ctypes.c_uint32)]


STATUS_SLOTS = 7  # MEAS_STATUS_SLOTS


class MeasStatistic(ctypes.Structure):
    """One quantity over frames: last, mean, extremes and deviation of the
    valid values, their count, and the frames by status."""

    _fields_ = [("last", ctypes.c_double), ("mean", ctypes.c_double),
                ("minimum", ctypes.c_double), ("maximum", ctypes.c_double),
                ("deviation", ctypes.c_double), ("squares", ctypes.c_double),
                ("count", ctypes.c_uint32), ("lastStatus", ctypes.c_int32),
                ("statuses", ctypes.c_uint32 * STATUS_SLOTS), ("reserved", ctypes.c_uint32)]


class MeasStatistics(ctypes.Structure):
    """Statistics over frames, kept by the caller: the first frame's
    settings and a statistic a quantity."""

    _fields_ = [("frames", ctypes.c_uint32), ("count", ctypes.c_uint32),
                ("zeroLevel", ctypes.c_uint16), ("gainWord", ctypes.c_uint16),
                ("levelMethod", ctypes.c_int32), ("hysteresis", ctypes.c_double),
                ("voltsPerDiv", ctypes.c_double), ("sampleInterval", ctypes.c_double),
                ("values", MeasStatistic * QUANTITY_COUNT)]


_i32, _u16, _u32, _f64, _P = ctypes.c_int32, ctypes.c_uint16, ctypes.c_uint32, ctypes.c_double, ctypes.POINTER

# The spectrum's calls; the Windows build of the library leaves them out.
SPECTRUM_EXPORTS = (
    Export("measWindowName", ctypes.c_char_p, [("window", _i32)]),
    Export("measWindowByName", _i32, [("name", ctypes.c_char_p)]),
    Export("measWindowInfo", _i32, [("window", _i32), ("info", _P(MeasWindowInfo))]),
    Export("measDefaultSpectrumOptions", _i32, [("options", _P(MeasSpectrumOptions))]),
    Export("measSpectrumFitLength", _u32, [("count", _u32)]),
    Export("measSpectrum", _i32,
           [("trace", _P(MeasTrace)), ("options", _P(MeasSpectrumOptions)),
            ("magnitude", _P(_f64)), ("bins", _u32), ("peaks", _P(MeasSpectrumPeak)),
            ("peakCapacity", _u32), ("result", _P(MeasSpectrumResult))]),
    Export("measSpectrumOfVolts", _i32,
           [("record", _P(MeasVolts)), ("options", _P(MeasSpectrumOptions)),
            ("magnitude", _P(_f64)), ("bins", _u32), ("peaks", _P(MeasSpectrumPeak)),
            ("peakCapacity", _u32), ("result", _P(MeasSpectrumResult))]),
    Export("measSpectrumAverageReset", _i32,
           [("average", _P(MeasSpectrumAverage)), ("power", _P(_f64)), ("bins", _u32)]),
    Export("measSpectrumAverageAdd", _i32,
           [("average", _P(MeasSpectrumAverage)), ("trace", _P(MeasTrace)),
            ("options", _P(MeasSpectrumOptions))]),
    Export("measSpectrumAverageAddVolts", _i32,
           [("average", _P(MeasSpectrumAverage)), ("record", _P(MeasVolts)),
            ("options", _P(MeasSpectrumOptions))]),
    Export("measSpectrumAverageResult", _i32,
           [("average", _P(MeasSpectrumAverage)), ("options", _P(MeasSpectrumOptions)),
            ("magnitude", _P(_f64)), ("bins", _u32), ("peaks", _P(MeasSpectrumPeak)),
            ("peakCapacity", _u32), ("result", _P(MeasSpectrumResult))]),
)

MEASURE_CORE_EXPORTS = (
    Export("measStatusText", ctypes.c_char_p, [("statusOrError", _i32)]),
    Export("measDefaultOptions", _i32, [("options", _P(MeasOptions))]),
    Export("measQuantityName", ctypes.c_char_p, [("quantity", _i32)]),
    Export("measQuantityUnit", ctypes.c_char_p, [("quantity", _i32)]),
    Export("measQuantityByName", _i32, [("name", ctypes.c_char_p)]),
    Export("measWaveform", _i32,
           [("trace", _P(MeasTrace)), ("options", _P(MeasOptions)),
            ("results", _P(MeasResults))]),
    Export("measPhase", _i32,
           [("reference", _P(MeasTrace)), ("other", _P(MeasTrace)),
            ("options", _P(MeasOptions)), ("delay", _P(MeasValue)), ("phase", _P(MeasValue))]),
    Export("measVoltsPerDiv", _i32, [("voltDiv", _u16), ("voltsPerDiv", _P(_f64))]),
    Export("measTimePerDiv", _i32, [("timeDiv", _u16), ("timePerDiv", _P(_f64))]),
    Export("measSampleInterval", _i32,
           [("control", _P(ControlData)), ("frame", _P(_f64)), ("trace", _P(_f64))]),
    Export("measFrameText", ctypes.c_char_p, [("outcome", _i32)]),
    Export("measDefaultFrameOptions", _i32, [("options", _P(MeasFrameOptions))]),
    Export("measAutoset", _i32,
           [("device", _u16), ("control", _P(ControlData)), ("channels", _P(ChannelState)),
            ("trigger", _P(TriggerData)), ("levels", _P(LevelData)), ("offsetArg", _u32),
            ("options", _P(MeasFrameOptions)), ("result", _P(MeasFrameResult))]),
    Export("measAutosetCalibrated", _i32,
           [("device", _u16), ("control", _P(ControlData)), ("channels", _P(ChannelState)),
            ("trigger", _P(TriggerData)), ("levels", _P(LevelData)), ("offsetArg", _u32),
            ("options", _P(MeasFrameOptions)), ("gainWords", _P(_u16)),
            ("result", _P(MeasFrameResult))]),
    Export("measChannelRails", _i32,
           [("zeroLevel", _u16), ("gainWord", _u16), ("low", _P(_i32)), ("high", _P(_i32))]),
    Export("measStatisticsReset", _i32, [("statistics", _P(MeasStatistics))]),
    Export("measStatisticsAdd", _i32,
           [("statistics", _P(MeasStatistics)), ("trace", _P(MeasTrace)),
            ("options", _P(MeasOptions)), ("results", _P(MeasResults))]),
    Export("measStatisticAdd", _i32,
           [("statistic", _P(MeasStatistic)), ("value", _P(MeasValue)), ("turn", ctypes.c_double)]),
    Export("measTraceShape", _i32,
           [("trace", _P(MeasTrace)), ("options", _P(MeasOptions)),
            ("shape", _P(MeasTraceShape))]),
)
MEASURE_EXPORTS = MEASURE_CORE_EXPORTS + SPECTRUM_EXPORTS


@dataclass(frozen=True)
class Measurement:
    """One quantity: value (None where the status says it means nothing),
    status ("valid", "clipped", "too_few_periods", "no_signal") and unit
    ("V", "s", "Hz", "%", "" for a count)."""

    value: Optional[float]
    status: str
    unit: str

    @property
    def valid(self) -> bool:
        """The value is a measurement, not a bound."""
        return self.status == "valid"


@dataclass(frozen=True)
class Measurements:
    """Every quantity of one trace, by the library's short names. Also
    readable as ``result["rms_ac"]`` and iterable as (name, Measurement)."""

    high: Measurement
    low: Measurement
    amplitude: Measurement
    max: Measurement
    min: Measurement
    vpp: Measurement
    mean: Measurement
    rms: Measurement
    rms_ac: Measurement
    cycle_mean: Measurement
    cycle_rms: Measurement
    freq: Measurement
    period: Measurement
    periods: Measurement
    rise: Measurement
    fall: Measurement
    pwidth: Measurement
    nwidth: Measurement
    duty: Measurement
    overshoot: Measurement
    undershoot: Measurement

    def __getitem__(self, name: str) -> Measurement:
        """The measurement of one quantity by name; KeyError for an unknown one."""
        if name not in QUANTITIES:
            raise KeyError(f"{name!r} is not a quantity; accepted: {', '.join(QUANTITIES)}")
        return getattr(self, name)

    def items(self) -> Iterator[Tuple[str, Measurement]]:
        """(name, measurement) of every quantity, in the library's order."""
        return ((name, getattr(self, name)) for name in QUANTITIES)


# In the library's index order (MEAS_HIGH = 0 .. MEAS_UNDERSHOOT = 20).
QUANTITIES = tuple(f.name for f in fields(Measurements))


@dataclass(frozen=True)
class Phase:
    """Delay (s, positive when the other trace crosses later) and phase
    (degrees, -180..180) of one trace against a reference."""

    delay: Measurement
    phase: Measurement


@dataclass(frozen=True)
class FramedChannel:
    """What the framing autoset found on one channel and chose for it.
    outcome: "framed", "disabled", "no_signal", "dc_only", "clipped",
    "no_period" or "off_centre"; reason: the library's sentence for it."""

    outcome: str
    reason: str
    volt_div: int
    zero_level: int
    time_div: int
    peak_to_peak: float
    mean: float
    frequency: float
    divisions_tall: float
    periods_on_screen: float


@dataclass(frozen=True)
class FramingResult:
    """The framing autoset's choice: each channel's, the time base sent (of
    the trigger channel, 1 or 2) and the captures it took beside sdAutoset's."""

    ch1: FramedChannel
    ch2: FramedChannel
    time_div: int
    trigger_channel: int
    captures: int


def _text(raw: Optional[bytes]) -> str:
    return raw.decode() if raw else ""


def _check(lib: Libraries, result: int, what: str) -> None:
    if result != 0:
        raise SdkError(f"{what}: {_text(lib.measure.measStatusText(result))}")


def _words(samples: Samples, name: str) -> Samples:
    """samples as contiguous 16-bit words; integers -32768..65535, so that a
    negative code may be given as itself or as its 16-bit word."""
    np = buffers._np
    if np is not None:
        values = np.asarray(samples)
        if values.ndim != 1:
            raise ValueError(f"{name}: expected one dimension, got shape {values.shape}")
        if values.size and not np.issubdtype(values.dtype, np.integer):
            raise TypeError(f"{name}: expected integer codes, got {values.dtype}")
        if values.dtype != np.uint16 and values.size and (
                values.min() < -32768 or values.max() > 0xFFFF):
            raise ValueError(f"{name}: codes must lie in -32768..65535")
        return np.ascontiguousarray(values.astype(np.int64) & 0xFFFF, dtype=np.uint16)
    words = []
    for value in samples:
        code = _checks.integer(value, f"{name} code", -32768, 0xFFFF)
        words.append(code & 0xFFFF)
    return buffers.as_samples(words, name)


def _trace(samples: Samples, name: str, volts_per_div: float, sample_interval: float,
           zero_level: int, gain_word: int = 0) -> Tuple[MeasTrace, Samples]:
    words = _words(samples, name)
    if not 2 <= len(words) <= MAX_SAMPLES:
        raise ValueError(f"{name}: needs 2..{MAX_SAMPLES} samples, has {len(words)}")
    trace = MeasTrace(samples=buffers.c_words(words, len(words), name), count=len(words),
                      zeroLevel=_checks.integer(zero_level, "zero_level", 0, 255),
                      gainWord=_checks.integer(gain_word, "gain_word", 0, 0xFFFF),
                      voltsPerDiv=_checks.real(volts_per_div, "volts_per_div", above=0.0),
                      sampleInterval=_checks.real(sample_interval, "sample_interval",
                                                  above=0.0))
    return trace, words  # the words stay alive beside the trace


def _options(lib: Libraries, level_method: str, hysteresis: float) -> MeasOptions:
    options = MeasOptions()
    lib.measure.measDefaultOptions(ctypes.byref(options))
    options.levelMethod = _checks.choice(level_method, "level_method", LEVEL_METHODS)
    options.hysteresis = _checks.real(hysteresis, "hysteresis", *HYSTERESIS_RANGE)
    return options


def _measurement(lib: Libraries, index: int, value: MeasValue) -> Measurement:
    status = STATUSES.get(value.status, str(value.status))
    number = value.value if status in _NUMBERED else None
    return Measurement(number, status, _text(lib.measure.measQuantityUnit(index)))


def measure(samples: Sequence[int], *, volts_per_div: float, sample_interval: float,
            zero_level: int = 128, gain_word: int = 0, level_method: str = "histogram",
            hysteresis: float = 0.25, libraries: Optional[Libraries] = None) -> Measurements:
    """Measures every quantity of one trace.

    samples: 2..1048576 codes (a numpy array, an array('H') or any sequence
    of integers). volts_per_div: > 0 (see VOLTS_PER_DIV); sample_interval:
    seconds between samples, > 0; zero_level: the channel's LevelData word
    0..255 (0 V at code 255 - zero_level); gain_word: the channel's gain
    calibration word (gain x 10000, Scope.gain_words()), which with the zero
    level places its rails (rails(): a sample at or beyond one counts as
    clipped); 0, the default: rails at codes 0 and 255. level_method: "histogram" (the
    state levels from the histogram's modes) or "minmax"; hysteresis: the
    fraction of the amplitude a crossing must pass on each side of the mid
    level, 0.02..0.45 (a wider band takes over on noisy traces).
    ValueError or TypeError naming the argument for anything out of range.
    """
    lib = libraries or load()
    trace, _keep = _trace(samples, "samples", volts_per_div, sample_interval, zero_level,
                          gain_word)
    options = _options(lib, level_method, hysteresis)
    results = MeasResults()
    _check(lib, lib.measure.measWaveform(ctypes.byref(trace), ctypes.byref(options),
                                         ctypes.byref(results)), "measWaveform")
    return Measurements(*(_measurement(lib, i, results.values[i])
                          for i in range(QUANTITY_COUNT)))


def phase(reference: Sequence[int], other: Sequence[int], *, sample_interval: float,
          reference_volts_per_div: float = 1.0, other_volts_per_div: float = 1.0,
          reference_zero_level: int = 128, other_zero_level: int = 128,
          reference_gain_word: int = 0, other_gain_word: int = 0,
          level_method: str = "histogram", hysteresis: float = 0.25,
          libraries: Optional[Libraries] = None) -> Phase:
    """Delay and phase of other against reference, two traces of one capture
    (one sample interval), taken at the rising crossings of their mid
    levels; the delay within half a period of the reference."""
    lib = libraries or load()
    first, _k1 = _trace(reference, "reference", reference_volts_per_div, sample_interval,
                        reference_zero_level, reference_gain_word)
    second, _k2 = _trace(other, "other", other_volts_per_div, sample_interval, other_zero_level,
                         other_gain_word)
    options = _options(lib, level_method, hysteresis)
    delay, degrees = MeasValue(), MeasValue()
    _check(lib, lib.measure.measPhase(ctypes.byref(first), ctypes.byref(second),
                                      ctypes.byref(options), ctypes.byref(delay),
                                      ctypes.byref(degrees)), "measPhase")
    status = STATUSES.get
    return Phase(
        Measurement(delay.value if status(delay.status, "?") in _NUMBERED else None,
                    status(delay.status, "?"), "s"),
        Measurement(degrees.value if status(degrees.status, "?") in _NUMBERED else None,
                    status(degrees.status, "?"),
                    "deg"))


def _framed(lib: Libraries, c: MeasFrameChannel) -> FramedChannel:
    return FramedChannel(FRAME_OUTCOMES.get(c.outcome, str(c.outcome)),
                         _text(lib.measure.measFrameText(c.outcome)), c.voltDiv, c.zeroLevel,
                         c.timeDiv, c.peakToPeak, c.mean, c.frequency, c.divisionsTall,
                         c.periodsOnScreen)


def framing_autoset(lib: Libraries, device: int, control: ControlData, channels: ChannelState,
                    trigger: TriggerData, levels: LevelData, offset_arg: int = 0, *,
                    coupling: Tuple[str, str] = ("dc", "dc"),
                    use_sdk_search: bool = True,
                    gain_words: Tuple[int, int] = (0, 0)) -> FramingResult:
    """measAutoset on the records given (written as the header says: time
    base, trigger source, volts/div, zero and trigger levels; a channel
    without a signal disabled); the settings are sent and a capture armed.
    coupling: per channel, "dc" (sees the offset) or "ac". gain_words: CH1's
    and CH2's gain calibration words (Scope.gain_words()), which place each
    channel's rails at every zero level tried; (0, 0): rails at 0 and 255.
    AutosetError when
    the library refuses (the records and the device are then untouched)."""
    options = MeasFrameOptions()
    lib.measure.measDefaultFrameOptions(ctypes.byref(options))
    for ch in range(2):
        options.coupling[ch] = _checks.choice(coupling[ch], f"coupling[{ch}]", COUPLINGS)
    options.useSdkSearch = 1 if _checks.flag(use_sdk_search, "use_sdk_search") else 0
    gains = (ctypes.c_uint16 * 2)(*(_checks.integer(gain_words[ch], f"gain_words[{ch}]", 0, 0xFFFF)
                                    for ch in range(2)))
    result = MeasFrameResult()
    done = lib.measure.measAutosetCalibrated(device, ctypes.byref(control), ctypes.byref(channels),
                                             ctypes.byref(trigger), ctypes.byref(levels), offset_arg,
                                             ctypes.byref(options), gains, ctypes.byref(result))
    if done != 0:
        raise AutosetError(f"the framing autoset could not run: "
                           f"{_text(lib.measure.measStatusText(done))}; nothing was changed")
    return FramingResult(_framed(lib, result.channel[0]), _framed(lib, result.channel[1]),
                         result.timeDiv, result.triggerSource + 1, result.captures)


# The full names Scope.measure() gives, for the short ones above.
FULL_NAMES = {"max": "maximum", "min": "minimum", "vpp": "peak_to_peak", "freq": "frequency",
              "periods": "period_count", "rise": "rise_time", "fall": "fall_time",
              "pwidth": "positive_width", "nwidth": "negative_width", "duty": "duty_cycle"}
_SHORT_NAMES = {full: short for short, full in FULL_NAMES.items()}


@dataclass(frozen=True)
class Statistic:
    """One quantity over frames. count: the frames whose value was valid;
    mean, minimum, maximum and std_dev (sample standard deviation, n - 1)
    of those values (None without one; std_dev None below two); last: the
    last frame's measurement; statuses: frames by status ("valid",
    "clipped", "noisy", ...: those that occurred); unit as Measurement's."""

    count: int
    mean: Optional[float]
    minimum: Optional[float]
    maximum: Optional[float]
    std_dev: Optional[float]
    last: Measurement
    statuses: Dict[str, int]
    unit: str


class Statistics:
    """Every quantity of one channel over frames, each a :class:`Statistic`,
    by the library's short names (``stats.freq``, ``stats["vpp"]``; the full
    names of Scope.measure(), ``stats.frequency``, ``stats["frequency"]``,
    read the same).
    frames: the frames measured."""

    def __init__(self, frames: int, values: Dict[str, Statistic]) -> None:
        self.frames = frames
        self._values = values

    def __getattr__(self, name: str) -> Statistic:
        values = self.__dict__.get("_values", {})
        short = _SHORT_NAMES.get(name, name)
        if short in values:
            return values[short]
        raise AttributeError(f"{name!r} is not a quantity; accepted: {', '.join(QUANTITIES)}")

    def __getitem__(self, name: str) -> Statistic:
        """The statistic of one quantity by short or full name; KeyError otherwise."""
        short = _SHORT_NAMES.get(name, name)
        if short not in self._values:
            raise KeyError(f"{name!r} is not a quantity; accepted: {', '.join(QUANTITIES)}")
        return self._values[short]

    def items(self) -> Iterator[Tuple[str, Statistic]]:
        """(short name, statistic) of every quantity, in the library's order."""
        return ((name, self._values[name]) for name in QUANTITIES)

    def __repr__(self) -> str:
        shown = ", ".join(f"{name}={s.mean:.6g} {s.unit}".rstrip() for name, s in self.items()
                          if s.mean is not None and name in ("vpp", "mean", "rms", "freq"))
        return f"Statistics({self.frames} frames, {shown})"


class MeasureStatistics:
    """Statistics of every quantity over frames of one channel (count of
    valid values, mean, min, max, standard deviation, frames by status), as
    bench scopes keep them. The first frame fixes the settings (length,
    volts/div, sample interval, zero level, gain word, options); a frame of
    other settings raises SdkError and changes nothing: reset() first.

        stats = MeasureStatistics()
        for frame in frames:
            stats.add(frame, volts_per_div=0.5, sample_interval=4e-7)
        stats.result().freq.mean
    """

    def __init__(self, *, level_method: str = "histogram", hysteresis: float = 0.25,
                 libraries: Optional[Libraries] = None) -> None:
        self._lib = libraries or load()
        self._options = _options(self._lib, level_method, hysteresis)
        self._record = MeasStatistics()
        self.reset()

    def reset(self) -> None:
        """Forgets every frame."""
        _check(self._lib, self._lib.measure.measStatisticsReset(ctypes.byref(self._record)),
               "measStatisticsReset")

    @property
    def frames(self) -> int:
        """Frames added since the last reset."""
        return int(self._record.frames)

    def add(self, samples: Sequence[int], *, volts_per_div: float, sample_interval: float,
            zero_level: int = 128, gain_word: int = 0) -> Measurements:
        """Measures one trace (arguments as measure() takes them), adds it,
        and returns its measurements."""
        trace, _keep = _trace(samples, "samples", volts_per_div, sample_interval, zero_level,
                              gain_word)
        results = MeasResults()
        _check(self._lib, self._lib.measure.measStatisticsAdd(
            ctypes.byref(self._record), ctypes.byref(trace), ctypes.byref(self._options),
            ctypes.byref(results)), "measStatisticsAdd")
        return Measurements(*(_measurement(self._lib, i, results.values[i])
                              for i in range(QUANTITY_COUNT)))

    def result(self) -> Statistics:
        """The statistics so far (a copy: later frames do not change it)."""
        values = {}
        frames = int(self._record.frames)
        for index, name in enumerate(QUANTITIES):
            s = self._record.values[index]
            any_valid = s.count > 0
            last = (_measurement(self._lib, index, MeasValue(s.last, s.lastStatus, 0))
                    if frames else Measurement(None, "no_signal",
                                               _text(self._lib.measure.measQuantityUnit(index))))
            values[name] = Statistic(
                int(s.count), s.mean if any_valid else None,
                s.minimum if any_valid else None, s.maximum if any_valid else None,
                s.deviation if s.count > 1 else None, last,
                {STATUSES[k]: int(s.statuses[k]) for k in range(STATUS_SLOTS)
                 if s.statuses[k] and k in STATUSES},
                last.unit)
        return Statistics(frames, values)

    def __repr__(self) -> str:
        return f"MeasureStatistics(frames={self.frames})"


class ValueStatistics:
    """One quantity's statistics over frames, its measurements added one at a
    time (the delay or the phase between two channels, or any of the
    caller's), counted as MeasureStatistics counts its quantities. turn 0:
    the values are numbers; turn > 0: angles of that period (360 for
    degrees), each taken as its turn nearest the mean, so that frames either
    side of +-180 degrees average to about 180; the mean lies in
    (-turn/2, turn/2], minimum and maximum on the mean's turn."""

    def __init__(self, unit: str = "", *, turn: float = 0.0,
                 libraries: Optional[Libraries] = None) -> None:
        if not (isinstance(turn, (int, float)) and math.isfinite(turn) and turn >= 0):
            raise ValueError(f"turn must be a finite number >= 0, not {turn!r}")
        self._lib = libraries or load()
        self._unit = unit
        self._turn = float(turn)
        self._record = MeasStatistic()
        self._frames = 0

    def add(self, measurement: Measurement, *, turn: Optional[float] = None) -> None:
        """Adds one frame's measurement (only a valid one enters the count);
        turn: this value's period where it differs from frame to frame (a
        delay's, the signal's period), else the one given at construction."""
        turn = self._turn if turn is None else turn
        if not (isinstance(turn, (int, float)) and math.isfinite(turn) and turn >= 0):
            raise ValueError(f"turn must be a finite number >= 0, not {turn!r}")
        codes = {name: code for code, name in STATUSES.items()}
        if measurement.status not in codes:
            raise ValueError(f"unknown status {measurement.status!r}; accepted: {', '.join(codes)}")
        value = MeasValue(measurement.value if measurement.value is not None else math.nan,
                          codes[measurement.status], 0)
        _check(self._lib, self._lib.measure.measStatisticAdd(
            ctypes.byref(self._record), ctypes.byref(value), float(turn)), "measStatisticAdd")
        self._frames += 1

    def result(self) -> Statistic:
        """The statistic so far (a copy)."""
        s = self._record
        any_valid = s.count > 0
        status = STATUSES.get(s.lastStatus, "no_signal") if self._frames else "no_signal"
        last = Measurement(s.last if self._frames and status in _NUMBERED else None, status, self._unit)
        return Statistic(int(s.count), s.mean if any_valid else None,
                         s.minimum if any_valid else None, s.maximum if any_valid else None,
                         s.deviation if s.count > 1 else None, last,
                         {STATUSES[k]: int(s.statuses[k]) for k in range(STATUS_SLOTS)
                          if s.statuses[k] and k in STATUSES},
                         self._unit)

    def __repr__(self) -> str:
        return f"ValueStatistics(frames={self._frames}, turn={self._turn:g})"


@dataclass(frozen=True)
class PhaseStatistics:
    """CH2 against CH1 over frames: the delay's (s) and the phase's (degrees,
    averaged as angles) statistics."""

    frames: int
    delay: Statistic
    phase: Statistic


# ---- Spectrum -----------------------------------------------------------------

WINDOWS = {"rectangular": 0, "hann": 1, "blackmanharris": 2, "flattop": 3}  # MEAS_WINDOW_...
SPECTRUM_UNITS = {"vrms": 0, "dbv": 1, "dbfs": 2, "v_per_rthz": 3}  # MEAS_SPECTRUM_...
MAX_HARMONIC = 100  # MEAS_MAX_HARMONIC


@dataclass(frozen=True)
class SpectrumPeak:
    """One line of a spectrum: frequency (Hz, interpolated between bins),
    amplitude (Vrms, the window's loss between bins made good), level (the
    amplitude in the spectrum's unit) and its fractional bin."""

    frequency: float
    amplitude: float
    level: float
    bin: float


@dataclass(frozen=True)
class DynamicFigures:
    """The IEEE 1241 figures of the fundamental (the largest line past DC):
    frequency (Hz), amplitude (Vrms), thd (dBc) and thd_percent, snr, sinad
    and sfdr (dB), enob (bits); each a Measurement whose status may be
    "clipped", "too_few_periods" or "no_fundamental". harmonics: how many
    harmonics THD counted."""

    frequency: Measurement
    amplitude: Measurement
    thd: Measurement
    thd_percent: Measurement
    snr: Measurement
    sinad: Measurement
    sfdr: Measurement
    enob: Measurement
    harmonics: int


@dataclass(frozen=True)
class Spectrum:
    """A spectrum: frequencies (Hz) and magnitude (in unit: "vrms", "dbv",
    "dbfs" or "v_per_rthz"), count/2 + 1 bins each, as numpy arrays; the
    largest lines, largest first; the dynamic figures."""

    frequencies: Any
    magnitude: Any
    unit: str
    window: str
    bin_width: float
    full_scale: float
    frames: int
    peaks: Tuple[SpectrumPeak, ...]
    figures: DynamicFigures


def _numpy() -> Any:
    np = buffers._np
    if np is None:
        raise ImportError("the spectrum needs numpy")
    return np


def _spectrum_lib(libraries: Optional[Libraries]) -> Libraries:
    lib = libraries or load()
    if not lib.has_spectrum:
        raise SdkError("this build of the measurement library has no spectrum (Windows)")
    return lib


def _spectrum_options(lib: Libraries, window: str, unit: str,
                      harmonics: int) -> MeasSpectrumOptions:
    options = MeasSpectrumOptions()
    lib.measure.measDefaultSpectrumOptions(ctypes.byref(options))
    options.window = _checks.choice(window, "window", WINDOWS)
    options.unit = _checks.choice(unit, "unit", SPECTRUM_UNITS)
    options.harmonics = _checks.integer(harmonics, "harmonics", 2, MAX_HARMONIC)
    return options


def fit_length(count: int, libraries: Optional[Libraries] = None) -> int:
    """The longest record, at most count samples, that a spectrum takes
    (even, 16..1048576, prime factors 2, 3 and 5 only); 0 below 16."""
    lib = _spectrum_lib(libraries)
    return int(lib.measure.measSpectrumFitLength(_checks.integer(count, "count", 0, 2**32 - 1)))


def _length(lib: Libraries, count: int, name: str) -> None:
    if count < 16 or lib.measure.measSpectrumFitLength(count) != count:
        raise ValueError(f"{name}: a spectrum takes an even count of 16..{MAX_SAMPLES} samples "
                         f"whose prime factors are 2, 3 and 5 only, not {count} "
                         f"(fit_length gives the longest that fits)")


def _codes_trace(lib: Libraries, samples: Any, volts_per_div: float, sample_interval: float,
                 zero_level: int) -> Tuple[MeasTrace, Samples]:
    words = _words(samples, "samples")
    _length(lib, len(words), "samples")
    return _trace(words, "samples", volts_per_div, sample_interval, zero_level)


def _volts_record(lib: Libraries, volts: Any, sample_interval: float, full_scale: float,
                  rails: Optional[Tuple[float, float]]) -> Tuple[MeasVolts, Any]:
    np = _numpy()
    values = np.ascontiguousarray(volts, dtype=np.float64)
    if values.ndim != 1:
        raise ValueError(f"volts: expected one dimension, got shape {values.shape}")
    _length(lib, values.size, "volts")
    if not np.isfinite(values).all():
        raise ValueError("volts: every sample must be a finite number")
    low, high = (0.0, 0.0) if rails is None else (
        _checks.real(rails[0], "rails[0]"), _checks.real(rails[1], "rails[1]"))
    record = MeasVolts(volts=values.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                       count=values.size,
                       sampleInterval=_checks.real(sample_interval, "sample_interval", above=0.0),
                       fullScale=_checks.real(full_scale, "full_scale", above=0.0),
                       railLow=low, railHigh=high)
    return record, values


def _figure(value: MeasValue, unit: str) -> Measurement:
    status = STATUSES.get(value.status, str(value.status))
    return Measurement(value.value if status in ("valid", "clipped") else None, status, unit)


def _read_spectrum(lib: Libraries, call: Any, options: MeasSpectrumOptions, bins: int,
                   peak_count: int, what: str) -> Spectrum:
    np = _numpy()
    magnitude = np.empty(bins, dtype=np.float64)
    capacity = _checks.integer(peak_count, "peaks", 0, bins)
    peaks = (MeasSpectrumPeak * max(capacity, 1))()
    result = MeasSpectrumResult()
    _check(lib, call(magnitude.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), bins, peaks,
                     capacity, ctypes.byref(result)), what)
    figures = DynamicFigures(
        _figure(result.frequency, "Hz"), _figure(result.amplitude, "V"),
        _figure(result.thd, "dB"), _figure(result.thdPercent, "%"), _figure(result.snr, "dB"),
        _figure(result.sinad, "dB"), _figure(result.sfdr, "dB"), _figure(result.enob, "bit"),
        int(result.harmonics))
    window = {v: k for k, v in WINDOWS.items()}[options.window]
    unit = {v: k for k, v in SPECTRUM_UNITS.items()}[options.unit]
    return Spectrum(np.arange(bins, dtype=np.float64) * result.binWidth, magnitude, unit, window,
                    result.binWidth, result.fullScale, int(result.frames),
                    tuple(SpectrumPeak(p.frequency, p.amplitude, p.level, p.bin)
                          for p in peaks[:result.peakCount]),
                    figures)


def spectrum(samples: Sequence[int], *, volts_per_div: float, sample_interval: float,
             zero_level: int = 128, window: str = "blackmanharris", unit: str = "dbfs",
             harmonics: int = 10, peaks: int = 10,
             libraries: Optional[Libraries] = None) -> Spectrum:
    """The spectrum of one trace of converter codes (as measure() takes them;
    full scale 8 divisions x volts_per_div, a code on a rail counts as
    clipped) through a window ("rectangular", "hann", "blackmanharris",
    "flattop"), magnitudes in unit ("vrms", "dbv", "dbfs", "v_per_rthz"), the
    `peaks` largest lines and the dynamic figures (THD to `harmonics`).
    The count must be one a spectrum takes (see fit_length); ValueError or
    TypeError naming the argument otherwise."""
    lib = _spectrum_lib(libraries)
    trace, _keep = _codes_trace(lib, samples, volts_per_div, sample_interval, zero_level)
    options = _spectrum_options(lib, window, unit, harmonics)
    return _read_spectrum(
        lib, lambda *out: lib.measure.measSpectrum(ctypes.byref(trace), ctypes.byref(options),
                                                   *out),
        options, trace.count // 2 + 1, peaks, "measSpectrum")


def spectrum_of_volts(volts: Any, *, sample_interval: float, full_scale: float,
                      rails: Optional[Tuple[float, float]] = None,
                      window: str = "blackmanharris", unit: str = "dbfs", harmonics: int = 10,
                      peaks: int = 10, libraries: Optional[Libraries] = None) -> Spectrum:
    """The spectrum of a record in volts (a numpy array of finite numbers):
    full_scale is the peak-to-peak (V) that dBFS and ENOB refer to; rails
    (low, high), where given: a sample at or beyond either counts as
    clipped. Otherwise as spectrum()."""
    lib = _spectrum_lib(libraries)
    record, _keep = _volts_record(lib, volts, sample_interval, full_scale, rails)
    options = _spectrum_options(lib, window, unit, harmonics)
    return _read_spectrum(
        lib, lambda *out: lib.measure.measSpectrumOfVolts(ctypes.byref(record),
                                                          ctypes.byref(options), *out),
        options, record.count // 2 + 1, peaks, "measSpectrumOfVolts")


class SpectrumAverage:
    """A power average of spectra over frames of one length, window, sample
    interval and full scale (the first frame's); a frame of other settings
    raises SdkError and leaves the average as it was.

        average = SpectrumAverage(window="hann")
        for frame in frames:
            average.add(frame, volts_per_div=0.5, sample_interval=4e-7)
        result = average.result(unit="dbv")
    """

    def __init__(self, *, window: str = "blackmanharris",
                 libraries: Optional[Libraries] = None) -> None:
        self._lib = _spectrum_lib(libraries)
        self._window = window
        self._options = _spectrum_options(self._lib, window, "dbfs", 10)
        self._average = MeasSpectrumAverage()
        self._power: Any = None

    def __repr__(self) -> str:
        return (f"SpectrumAverage(window={self._window!r}, frames={self.frames}, "
                f"count={self._average.count if self.frames else None})")

    @property
    def frames(self) -> int:
        """Frames added so far."""
        return int(self._average.frames)

    def _start(self, count: int) -> None:
        if self._power is None:
            np = _numpy()
            self._power = np.zeros(count // 2 + 1, dtype=np.float64)
            _check(self._lib, self._lib.measure.measSpectrumAverageReset(
                ctypes.byref(self._average),
                self._power.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), self._power.size),
                "measSpectrumAverageReset")

    def add(self, samples: Sequence[int], *, volts_per_div: float, sample_interval: float,
            zero_level: int = 128) -> None:
        """Adds a trace of converter codes, as spectrum() takes it."""
        trace, _keep = _codes_trace(self._lib, samples, volts_per_div, sample_interval,
                                    zero_level)
        self._start(trace.count)
        _check(self._lib, self._lib.measure.measSpectrumAverageAdd(
            ctypes.byref(self._average), ctypes.byref(trace), ctypes.byref(self._options)),
            "measSpectrumAverageAdd")

    def add_volts(self, volts: Any, *, sample_interval: float, full_scale: float,
                  rails: Optional[Tuple[float, float]] = None) -> None:
        """Adds a record in volts, as spectrum_of_volts() takes it."""
        record, _keep = _volts_record(self._lib, volts, sample_interval, full_scale, rails)
        self._start(record.count)
        _check(self._lib, self._lib.measure.measSpectrumAverageAddVolts(
            ctypes.byref(self._average), ctypes.byref(record), ctypes.byref(self._options)),
            "measSpectrumAverageAddVolts")

    def result(self, *, unit: str = "dbfs", harmonics: int = 10, peaks: int = 10) -> Spectrum:
        """The averaged spectrum, its lines and figures (SdkError before a frame)."""
        options = _spectrum_options(self._lib, self._window, unit, harmonics)
        if self._power is None:
            raise SdkError("measSpectrumAverageResult: no frame added yet")
        return _read_spectrum(
            self._lib, lambda *out: self._lib.measure.measSpectrumAverageResult(
                ctypes.byref(self._average), ctypes.byref(options), *out),
            options, self._power.size, peaks, "measSpectrumAverageResult")


def rails(zero_level: int, gain_word: int = 0, *,
          libraries: Optional[Libraries] = None) -> Tuple[int, int]:
    """(low, high): the codes where a channel's converter limits land after
    the SDK's correction with this zero level (0..255) and gain calibration
    word (0: none, (0, 255)); a sample at or beyond one may be clipped."""
    lib = libraries or load()
    low, high = ctypes.c_int32(), ctypes.c_int32()
    _check(lib, lib.measure.measChannelRails(_checks.integer(zero_level, "zero_level", 0, 255),
                                             _checks.integer(gain_word, "gain_word", 0, 0xFFFF),
                                             ctypes.byref(low), ctypes.byref(high)),
           "measChannelRails")
    return low.value, high.value
