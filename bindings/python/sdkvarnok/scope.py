"""The common session with one scope, over the SDK's exports.

    scope = Scope(0).open()          # find it, read its calibration, send settings
    scope.autoset()                  # choose volts/div and time base
    frame = scope.acquire("auto")    # one calibrated frame of both channels
    scope.render_png("screen.png", frame)

A Scope holds the records of the session (``control``, ``trigger``,
``levels``, ``channels``: the ctypes records of sdk_api.h) and sends them with
each setting call. The SDK keeps module state shared by every device (the
alternate-trigger toggle, the auto-sweep counter, the interpolation table) and
takes no locks: use the scopes of a process from one thread at a time.

Units: time bases are indices 0 (4 ns/div) .. 24 (0.4 s/div) and volts/div
are indices 0..8 (10 mV .. 5 V per division, :data:`VOLTS_PER_DIV`); trigger
position in percent of the record; samples are converter codes 0..255 (255
at the top of the screen, 32 codes a division); a channel's 0 V line lies at
code 255 - its zero level.
"""

import ctypes
import datetime
import os
import time
from dataclasses import dataclass
from typing import (TYPE_CHECKING, Any, Iterator, List, Optional, Tuple, TypeVar, Union,
                    cast)

from . import _checks, buffers, conversion, measure, processing
from ._loader import Libraries, load
from .buffers import Samples
from .errors import (AcquisitionTimeout, AutosetError, CalibrationError, DeviceError,
                     DeviceNotFoundError, ScopeClosedError)
from .processing import make_control
from .records import (ALT_TRIGGER_ON, BUFFER_SIZE_SHORT, CAPTURE_BOTH, CHANNEL_LEVEL_MIN_COUNT,
                      CHANNEL_OFF, CHANNEL_ON, COUPLING_AC, COUPLING_DC, COUPLING_GND,
                      DEVICE_COUNT, GROUND_OFF, GROUND_ON, LONG_RECORD_SAMPLES, ROLL_POINTS,
                      SHORT_RECORD_SAMPLES, SINGLE_ARM_OFF, SINGLE_ARM_ON, SWEEP_AUTO,
                      SWEEP_NORMAL, SWEEP_SINGLE, TRIGGER_SOURCE_CH1, TRIGGER_SOURCE_CH2,
                      ChannelState, LevelData, RollTiming, TriggerData)
from .measure import FramingResult, Measurements, Spectrum
from .simulator import VOLTS_PER_DIV
from .surfaces import Color, RasterSurface, panel_rect

if TYPE_CHECKING:
    from .recording import PathLike, RecordingSummary
    from .streams import RollPoint
    from .waveform import Settings, Waveform

_PathT = TypeVar("_PathT", str, bytes, "os.PathLike[str]", "os.PathLike[bytes]")

SWEEPS = {"auto": SWEEP_AUTO, "normal": SWEEP_NORMAL, "single": SWEEP_SINGLE}
# Coupling words as the scope takes them.
COUPLINGS = {"dc": COUPLING_DC, "ac": COUPLING_AC, "gnd": COUPLING_GND}

# sdGetData copies sample 2 of both buffers into samples 0 and 1 after every
# readout, and a readout leaves only codes 0..255: a word above 255 that
# survives the call in sample 0 means no frame was read.
_NO_FRAME = 0xFFFF


@dataclass
class Frame:
    """One calibrated frame of both channels and the settings it was taken
    with (acquire() returns the fuller record, :class:`Waveform`). ch1, ch2:
    record_length codes 0..255 each. trigger_channel: 1 or 2,
    the channel the frame was triggered on. In alternate trigger at time bases
    0..10 only the triggering channel is captured; the other buffer holds what
    it held before."""

    ch1: Samples
    ch2: Samples
    time_div: int
    h_trigger_pos: int
    record_length: int
    trigger_channel: int
    capture_channels: int
    ch1_volt_div: int
    ch2_volt_div: int
    ch1_zero_level: int
    ch2_zero_level: int
    # The channels' gain calibration words (gain x 10000) the frame was
    # corrected with; with the zero levels they place each channel's rails.
    # 0: none read (rails at codes 0 and 255).
    ch1_gain_word: int = 0
    ch2_gain_word: int = 0

    def gain_word(self, channel: int) -> int:
        """The gain calibration word of channel 1 or 2 (0 when none was read)."""
        return {1: self.ch1_gain_word, 2: self.ch2_gain_word}[_checks.integer(channel, "channel", 1, 2)]

    def samples(self, channel: int) -> Samples:
        """The codes of channel 1 or 2."""
        return {1: self.ch1, 2: self.ch2}[_checks.integer(channel, "channel", 1, 2)]

    def sample_interval(self) -> float:
        """Seconds between two samples of the frame (the sampling rate of the
        time base, with both channels captured)."""
        _, rate = processing.display_sampling(self.time_div, True,
                                              self.capture_channels == CAPTURE_BOTH)
        return 1.0 / (rate * 1e6)

    def trigger_index(self) -> int:
        """The sample on which the trigger sits: h_trigger_pos percent of the
        record (the last sample at 100 %)."""
        return min(self.h_trigger_pos * self.record_length // 100, self.record_length - 1)

    def times(self, out: Optional[conversion.Values] = None) -> conversion.Values:
        """Seconds of each sample relative to the trigger sample: a float64
        array (array('d') without numpy), written into out when given."""
        return conversion.sample_times(self.record_length, self.trigger_index(),
                                       self.sample_interval(), out)

    def volts(self, channel: int,
              out: Optional[conversion.Values] = None) -> conversion.Values:
        """The samples of channel 1 or 2 in volts about its 0 V line: a
        float64 array (array('d') without numpy), written into out when
        given (record_length values)."""
        channel = _checks.integer(channel, "channel", 1, 2)
        volt_div = {1: self.ch1_volt_div, 2: self.ch2_volt_div}[channel]
        zero = {1: self.ch1_zero_level, 2: self.ch2_zero_level}[channel]
        return conversion.codes_to_volts(self.samples(channel), volt_div, zero, out)

    def measure(self, channel: int, **options: Any) -> Measurements:
        """Every quantity of channel 1 or 2, each with its status, at this
        frame's volts/div, zero level and sample interval
        (:func:`sdkvarnok.measure.measure_frame`; options as measure() takes them)."""
        return measure.measure_frame(self, channel, **options)

    def spectrum(self, channel: int, **options: Any) -> Spectrum:
        """The spectrum of channel 1 or 2 with its lines and dynamic figures
        (:func:`sdkvarnok.measure.spectrum_frame`; options as spectrum()
        takes them: window, unit, harmonics, peaks)."""
        return measure.spectrum_frame(self, channel, **options)


@dataclass
class AutosetResult:
    """What autoset chose: volts/div and time-base indices per channel, and
    whether each channel still takes part (False: no signal was found)."""

    ch1_volt_div: int
    ch2_volt_div: int
    ch1_time_div: int
    ch2_time_div: int
    ch1_enabled: bool
    ch2_enabled: bool
    framing: Optional[FramingResult] = None  # mode "fit": what it found and why


_word = _checks.integer
VOLT_DIV_COUNT = len(VOLTS_PER_DIV)  # volts/div indices 0..8
# The driver's length word counts bytes, two a calibration word.
CALIBRATION_MAX_COUNT = 0xFFFF // 2


def _coupling(value: Union[str, int], name: str) -> int:
    if isinstance(value, str):
        return _checks.choice(value.lower(), name, COUPLINGS)
    return _word(value, name)


class Scope:
    """A session with scope number device (0..3).

    The settings start as: both channels on, 1 V/div (index 6), DC; time base
    10 (10 us/div), trigger on CH1 at 50 %, the 10240-sample record; every
    position word 128 (both 0 V lines mid-screen, triggers on them); auto
    sweep. Nothing reaches the device before open() or apply().
    """

    def __init__(self, device: int = 0, *, lib_dir: Union[str, "os.PathLike[str]", None] = None,
                 libraries: Optional[Libraries] = None) -> None:
        self.lib = libraries or load(lib_dir)
        self.device = _word(device, "device", 0, DEVICE_COUNT - 1)
        self.control = make_control()
        self.trigger = TriggerData()
        self.levels = LevelData(128, 128, 128, 128, 128)
        self.channels = ChannelState(ch1VoltDiv=6, ch2VoltDiv=6, ch1TimeDiv=10, ch2TimeDiv=10,
                                     ch1Enabled=CHANNEL_ON, ch2Enabled=CHANNEL_ON)
        self.ch1_coupling = COUPLING_DC
        self.ch2_coupling = COUPLING_DC
        self.offset_arg = 0  # handed to the driver with every offset call, never interpreted
        self.calibration: Optional[Samples] = None
        self._armed = False
        # The two frame buffers of the current record length.
        self._frame: Optional[Tuple[Samples, Samples]] = None
        self._roll_timing = RollTiming()
        self._roll = (buffers.new_samples(ROLL_POINTS), buffers.new_samples(ROLL_POINTS))
        self._frames_read = 0
        # (values, Settings) of the last frame.
        self._settings: Optional[Tuple[Tuple[Any, ...], "Settings"]] = None
        self._closed = False

    # ---- device ------------------------------------------------------------

    def _sent(self, result: int, export: str) -> None:
        if result == 0:
            raise DeviceError(f"device {self.device} did not take {export} (it answered 0; "
                              "is it plugged in?)")

    def open(self, calibration_words: int = 64) -> "Scope":
        """Finds the device, prepares its level ranges, reads its calibration
        and sends every setting. Returns the scope."""
        _word(calibration_words, "calibration_words", CHANNEL_LEVEL_MIN_COUNT,
              CALIBRATION_MAX_COUNT)
        self.search()
        self.init_level_range()
        self.read_calibration(calibration_words)
        self.apply()
        return self

    def search(self) -> None:
        """Asks the driver to find the device; DeviceNotFoundError if not."""
        if self.lib.sdk.sdSearchDevice(self.device) == 0:
            raise DeviceNotFoundError(f"no scope answers as device {self.device}")

    def init_level_range(self) -> None:
        """Asks the driver to prepare the device's level ranges."""
        self._sent(self.lib.sdk.sdInitLevelRange(self.device), "sdInitLevelRange")

    def gain_words(self) -> Tuple[int, int]:
        """CH1's and CH2's gain calibration words (calibration words 40 and
        41) as read by open() or read_calibration(); (0, 0) before."""
        if self.calibration is None:
            return (0, 0)
        return (int(self.calibration[40]), int(self.calibration[41]))

    def read_calibration(self, count: int = 64) -> Samples:
        """Reads count (>= 42) calibration words, keeps words 40 and 41 / 10000
        as the device's gain corrections in the SDK, and returns the words.
        CalibrationError when the read fails (the gains stay as they were)."""
        count = _word(count, "count", CHANNEL_LEVEL_MIN_COUNT, CALIBRATION_MAX_COUNT)
        table = buffers.new_samples(count)
        if self.lib.sdk.sdGetChannelLevel(self.device, buffers.c_words(table, count),
                                          count) == 0:
            raise CalibrationError(f"device {self.device}: the calibration words could not be "
                                   "read; its gain corrections keep their previous values")
        self.calibration = table
        return table

    def apply(self) -> None:
        """Sends every setting of the session to the device: volts/div and
        couplings, positions, time base and trigger, filters. The next
        acquire() starts a capture with them."""
        sdk, d, c = self.lib.sdk, self.device, self.channels
        self._sent(sdk.sdSetVoltageAndCoupling(d, c.ch1VoltDiv, c.ch2VoltDiv, self.ch1_coupling,
                                               self.ch2_coupling, self.control.triggerSource),
                   "sdSetVoltageAndCoupling")
        self._send_offset()
        self._send_timebase()
        self._send_filters()

    def _send_offset(self) -> None:
        c = self.channels
        self._sent(self.lib.sdk.sdSetOffset(self.device, ctypes.byref(self.levels), c.ch1VoltDiv,
                                            c.ch2VoltDiv, self.control.triggerSource,
                                            self.offset_arg), "sdSetOffset")
        self._armed = False

    def _send_timebase(self) -> None:
        self._sent(self.lib.sdk.sdSetTriggerAndSampleRate(
            self.device, self.trigger.triggerSetting, ctypes.byref(self.control),
            self.trigger.filt2), "sdSetTriggerAndSampleRate")
        self._armed = False

    def _send_filters(self) -> None:
        self._sent(self.lib.sdk.sdSetFilt(self.device, ctypes.byref(self.trigger)), "sdSetFilt")
        self._armed = False

    def arm(self) -> None:
        """Starts a capture and enables its trigger."""
        self._sent(self.lib.sdk.sdCaptureStart(self.device), "sdCaptureStart")
        self._sent(self.lib.sdk.sdTriggerEnabled(self.device), "sdTriggerEnabled")
        self._armed = True

    def force_trigger(self) -> None:
        """Completes the capture under way at once."""
        self._sent(self.lib.sdk.sdForceTrigger(self.device), "sdForceTrigger")

    # ---- settings ----------------------------------------------------------

    def set_channels(self, ch1_volt_div: Optional[int] = None,
                     ch2_volt_div: Optional[int] = None, *,
                     ch1_coupling: Union[str, int, None] = None,
                     ch2_coupling: Union[str, int, None] = None,
                     ch1_enabled: Optional[bool] = None,
                     ch2_enabled: Optional[bool] = None) -> None:
        """Sets and sends volts/div indices (0..8) and couplings ("dc", "ac",
        "gnd" or the coupling word 0..65535), and which channels are shown
        and autoset (True or False). A grounded ("gnd") channel gives its
        ground line in roll mode and no signal in autoset. None keeps a
        setting. Every argument is checked before anything is changed."""
        c = self.channels
        high = VOLT_DIV_COUNT - 1
        v1 = None if ch1_volt_div is None else _word(ch1_volt_div, "ch1_volt_div", 0, high)
        v2 = None if ch2_volt_div is None else _word(ch2_volt_div, "ch2_volt_div", 0, high)
        k1 = None if ch1_coupling is None else _coupling(ch1_coupling, "ch1_coupling")
        k2 = None if ch2_coupling is None else _coupling(ch2_coupling, "ch2_coupling")
        e1 = None if ch1_enabled is None else _checks.flag(ch1_enabled, "ch1_enabled")
        e2 = None if ch2_enabled is None else _checks.flag(ch2_enabled, "ch2_enabled")
        if v1 is not None:
            c.ch1VoltDiv = v1
        if v2 is not None:
            c.ch2VoltDiv = v2
        if k1 is not None:
            self.ch1_coupling = k1
        if k2 is not None:
            self.ch2_coupling = k2
        if e1 is not None:
            c.ch1Enabled = CHANNEL_ON if e1 else CHANNEL_OFF
        if e2 is not None:
            c.ch2Enabled = CHANNEL_ON if e2 else CHANNEL_OFF
        c.ch1Ground = GROUND_ON if self.ch1_coupling == COUPLING_GND else GROUND_OFF
        c.ch2Ground = GROUND_ON if self.ch2_coupling == COUPLING_GND else GROUND_OFF
        self._sent(self.lib.sdk.sdSetVoltageAndCoupling(
            self.device, c.ch1VoltDiv, c.ch2VoltDiv, self.ch1_coupling, self.ch2_coupling,
            self.control.triggerSource), "sdSetVoltageAndCoupling")
        self._send_offset()

    def set_positions(self, ch1_zero_level: Optional[int] = None,
                      ch2_zero_level: Optional[int] = None,
                      ch1_trigger_level: Optional[int] = None,
                      ch2_trigger_level: Optional[int] = None) -> None:
        """Sets and sends the vertical positions, codes 0..255 measured from
        the top: a channel's 0 V line lies at code 255 - its zero level, and
        a trigger level equal to the zero level triggers on the 0 V line."""
        values = (ch1_zero_level, ch2_zero_level, ch1_trigger_level, ch2_trigger_level)
        arguments = ("ch1_zero_level", "ch2_zero_level", "ch1_trigger_level",
                     "ch2_trigger_level")
        fields = ("ch1ZeroLevel", "ch2ZeroLevel", "level2", "level3")
        checked = [None if value is None else _word(value, argument, 0, 255)
                   for value, argument in zip(values, arguments)]
        for field, value in zip(fields, checked):
            if value is not None:
                setattr(self.levels, field, value)
        self._send_offset()

    def set_timebase(self, time_div: Optional[int] = None, *,
                     h_trigger_pos: Optional[int] = None, record_length: Optional[int] = None,
                     trigger_source: Optional[int] = None,
                     trigger_setting: Optional[int] = None,
                     alternate: Optional[bool] = None) -> None:
        """Sets and sends the time base and trigger.

        time_div: index 0..24; h_trigger_pos: trigger position, percent
        0..100; record_length: 10240 or 32768 samples; trigger_source: 1 CH1
        or 2 CH2; trigger_setting: the trigger word for the driver (bit 0 the
        slope on the simulated device: 0 rising, 1 falling); alternate: True
        alternates the trigger between the channels frame by frame.
        """
        control = self.control
        setting = None if trigger_setting is None else _word(trigger_setting, "trigger_setting")
        updated = make_control(
            control.timeDiv if time_div is None
            else _word(time_div, "time_div", 0, processing.TIME_DIV_COUNT - 1),
            control.hTriggerPos if h_trigger_pos is None else h_trigger_pos,
            self.record_length if record_length is None else record_length,
            control.triggerSource if trigger_source is None
            else _word(trigger_source, "trigger_source", 1, 2) - 1,
            control.captureChannels,
            bool(control.altTrigger) if alternate is None
            else _checks.flag(alternate, "alternate"))
        ctypes.memmove(ctypes.byref(control), ctypes.byref(updated), ctypes.sizeof(control))
        if setting is not None:
            self.trigger.triggerSetting = setting
        self._send_timebase()
        self._send_filters()

    def set_filters(self, filt0: int = 0, filt1: int = 0, filt2: int = 0) -> None:
        """Sets and sends the three filter words."""
        words = (_word(filt0, "filt0"), _word(filt1, "filt1"), _word(filt2, "filt2"))
        self.trigger.filt0, self.trigger.filt1, self.trigger.filt2 = words
        self._send_filters()

    @property
    def record_length(self) -> int:
        """Samples a frame holds: 10240 or 32768."""
        short = self.control.bufferSize == BUFFER_SIZE_SHORT
        return SHORT_RECORD_SAMPLES if short else LONG_RECORD_SAMPLES

    # ---- autoset -----------------------------------------------------------

    def autoset(self, apply: bool = True, mode: str = "fit") -> AutosetResult:
        """Chooses volts/div and time base for each enabled channel by
        capturing frames.

        mode "fit" (the default): the measurement library's framing autoset
        (:func:`sdkvarnok.measure.framing_autoset`): a trace 2..7 divisions
        tall, centred with its DC offset (zero levels and trigger levels
        move), 2..5 periods on screen; the result's ``framing`` says what it
        found and why. The device receives the choice in either case; without
        apply the session's records stay as they were (the next apply() sends
        them again). AutosetError when the library refuses to run.

        mode "sdk": the SDK's own sdAutoset (blocks for up to 46 captures of
        50 ms), as follows.

        With apply, the choice becomes the session's and is sent: both
        volts/div, the time base of the first channel with a signal (which
        becomes the trigger source), the positions autoset leaves; the
        trigger position and alternate trigger are put back as they were.
        A channel without a signal is disabled. AutosetError when the SDK
        could not obtain autoset's working memory (nothing was touched).
        """
        apply = _checks.flag(apply, "apply")
        if _checks.choice(mode, "mode", {"fit": "fit", "sdk": "sdk"}) == "fit":
            return self._framing_autoset(apply)
        control, c = self.control, self.channels
        position, alternate = control.hTriggerPos, control.altTrigger
        result = self.lib.sdk.sdAutoset(self.device, ctypes.byref(control), ctypes.byref(c),
                                        ctypes.byref(self.trigger), ctypes.byref(self.levels),
                                        self.offset_arg)
        if result == 0:
            raise AutosetError("sdAutoset could not obtain its working memory; nothing was "
                               "changed")
        chosen = AutosetResult(c.ch1VoltDiv, c.ch2VoltDiv, c.ch1TimeDiv, c.ch2TimeDiv,
                               bool(c.ch1Enabled), bool(c.ch2Enabled))
        if apply:
            control.hTriggerPos, control.altTrigger = position, alternate
            if chosen.ch1_enabled:
                control.timeDiv, control.triggerSource = chosen.ch1_time_div, TRIGGER_SOURCE_CH1
            elif chosen.ch2_enabled:
                control.timeDiv, control.triggerSource = chosen.ch2_time_div, TRIGGER_SOURCE_CH2
            self.apply()
        return chosen

    def _framing_autoset(self, apply: bool) -> AutosetResult:
        # Copies of the four records, of their own types.
        records: List[Any] = [type(r).from_buffer_copy(r)
                   for r in (self.control, self.channels, self.trigger, self.levels)]
        control, c, trigger, levels = records if not apply else (
            self.control, self.channels, self.trigger, self.levels)
        coupling = cast(Tuple[str, str], tuple("ac" if w == COUPLING_AC else "dc"
                                               for w in (self.ch1_coupling, self.ch2_coupling)))
        framing = measure.framing_autoset(self.lib, self.device, control, c, trigger, levels,
                                          self.offset_arg, coupling=coupling,
                                          gain_words=self.gain_words())
        if apply:
            self.apply()  # the session's couplings too (the framing knows DC and AC only)
        return AutosetResult(c.ch1VoltDiv, c.ch2VoltDiv, c.ch1TimeDiv, c.ch2TimeDiv,
                             bool(c.ch1Enabled), bool(c.ch2Enabled), framing)

    # ---- acquisition -------------------------------------------------------

    def _frame_buffers(self) -> Tuple[Samples, Samples]:
        length = self.record_length
        if self._frame is None or len(self._frame[0]) != length:
            self._frame = (buffers.new_samples(length), buffers.new_samples(length))
        return self._frame

    def acquire(self, sweep: str = "auto", *, timeout: float = 5.0, single_arm: bool = True,
                poll_interval: float = 0.0,
                out: Optional[Tuple[Samples, Samples]] = None) -> "Waveform":
        """Polls the acquisition cycle until it reads a frame; returns it as a
        :class:`~sdkvarnok.waveform.Waveform` record.

        sweep: "auto" (forces a trigger after a number of fruitless polls),
        "normal" (waits for a trigger) or "single" (re-enables the trigger
        only with single_arm). timeout: seconds of polling before
        AcquisitionTimeout. poll_interval: seconds to sleep between polls.
        A readout may itself wait up to 120 x the trigger position ms at the
        slowest time base.

        out: None, or two sample buffers (from new_samples, record_length
        words each) that the SDK reads the frame into directly; the record
        then holds them, not copies. In alternate trigger at time bases
        0..10 the channel not captured keeps what its buffer held.
        """
        self._check_open()
        sweep_word = _checks.choice(sweep, "sweep", SWEEPS)
        timeout = _checks.real(timeout, "timeout", 0.0)
        single_arm = _checks.flag(single_arm, "single_arm")
        poll_interval = _checks.real(poll_interval, "poll_interval", 0.0)
        if out is not None:
            out = self._check_out(out)
        self.trigger.triggerSweep = sweep_word
        if not self._armed:
            self.arm()
        ch1, ch2 = self._frame_buffers() if out is None else out
        length = len(ch1)
        ch1_words, ch2_words = buffers.c_words(ch1, length), buffers.c_words(ch2, length)
        c = self.channels
        deadline = time.monotonic() + timeout
        first_word, read = ch1[0], False
        try:
            while True:
                ch1[0] = _NO_FRAME
                toggle = self.lib.sdk.sdGetData(
                    self.device, c.ch1VoltDiv, c.ch2VoltDiv, ch1_words, ch2_words,
                    ctypes.byref(self.control), ctypes.byref(self.trigger),
                    ctypes.byref(self.levels), self.offset_arg,
                    SINGLE_ARM_ON if single_arm else SINGLE_ARM_OFF)
                if ch1[0] != _NO_FRAME:
                    read = True
                    break
                if time.monotonic() >= deadline:
                    raise AcquisitionTimeout(
                        f"device {self.device}: no frame within {timeout} s in {sweep} sweep "
                        "(does the signal cross the trigger level? is the device plugged in?)")
                if poll_interval:
                    time.sleep(poll_interval)
        finally:
            if not read:
                ch1[0] = first_word  # no frame came: the buffer is as it was
        return self._record(ch1, ch2, toggle, sweep, single_arm, copy=out is None)

    def _check_out(self, out: Any) -> Tuple[Samples, Samples]:
        try:
            ch1, ch2 = out
        except (TypeError, ValueError):
            raise TypeError("out must be a pair of sample buffers (ch1, ch2)") from None
        length = self.record_length
        for name, buffer in (("out[0]", ch1), ("out[1]", ch2)):
            buffers.c_words(buffer, length, name)
            if len(buffer) != length:
                raise ValueError(f"{name}: needs exactly {length} samples (the record "
                                 f"length), has {len(buffer)}")
        if buffers.share_memory(ch1, ch2):
            raise ValueError("out[0] and out[1] must not share memory")
        return ch1, ch2

    def _record(self, ch1: Samples, ch2: Samples, toggle: int, sweep: str, single_arm: bool,
                copy: bool) -> "Waveform":
        from .waveform import Settings, Waveform

        control, c, levels, trigger = self.control, self.channels, self.levels, self.trigger
        # In alternate trigger the result names the frame's channel (0 CH1, 1 CH2).
        triggered = toggle if control.altTrigger == ALT_TRIGGER_ON else control.triggerSource
        self._frames_read += 1
        values = (control.timeDiv, control.hTriggerPos, len(ch1), control.triggerSource + 1,
                  trigger.triggerSetting, control.altTrigger == ALT_TRIGGER_ON, sweep,
                  bool(single_arm), control.captureChannels, c.ch1VoltDiv, c.ch2VoltDiv,
                  self.ch1_coupling, self.ch2_coupling, bool(c.ch1Enabled), bool(c.ch2Enabled),
                  levels.ch1ZeroLevel, levels.ch2ZeroLevel, levels.level2, levels.level3,
                  (trigger.filt0, trigger.filt1, trigger.filt2))
        # Settings records are immutable: frames taken with the same settings
        # share one.
        if self._settings is None or self._settings[0] != values:
            self._settings = (values, Settings(*values))
        settings = self._settings[1]
        if copy:
            ch1, ch2 = buffers.copy_samples(ch1), buffers.copy_samples(ch2)
        return Waveform(ch1, ch2, control.timeDiv, control.hTriggerPos, len(ch1), triggered + 1,
                        control.captureChannels, c.ch1VoltDiv, c.ch2VoltDiv,
                        levels.ch1ZeroLevel, levels.ch2ZeroLevel, *self.gain_words(),
                        self._frames_read,
                        datetime.datetime.now(datetime.timezone.utc), time.monotonic(),
                        settings)

    def frames(self, count: Optional[int] = None, *, timeout: Optional[float] = 5.0,
               sweep: str = "auto", single_arm: bool = True, poll_interval: float = 0.0,
               out: Optional[Tuple[Any, Any]] = None) -> Iterator["Waveform"]:
        """Yields frames as the device delivers them (see
        :func:`sdkvarnok.streams.frames`)."""
        from . import streams

        return streams.frames(self, count, timeout=timeout, sweep=sweep, single_arm=single_arm,
                              poll_interval=poll_interval, out=out)

    def record(self, path: "PathLike", frames: Optional[int] = None,
               duration: Optional[float] = None, format: Optional[str] = None,
               **options: Any) -> "RecordingSummary":
        """Records every frame to path (sigrok .sr, HDF5 .h5, CSV .csv) and
        returns a RecordingSummary; see sdkvarnok.recording.record_scope for
        the options (roll=, sweep=, channels=, replace=, metadata=, ...)."""
        from .recording import record_scope

        return record_scope(self, path, frames, duration, format, **options)

    # ---- session -----------------------------------------------------------

    @property
    def closed(self) -> bool:
        """True once close() was called."""
        return self._closed

    def close(self) -> None:
        """Ends the session: streams stop before their next frame or point,
        and acquire() raises ScopeClosedError. Closing twice does nothing."""
        self._closed = True

    def _check_open(self) -> None:
        if self._closed:
            raise ScopeClosedError(f"the session with device {self.device} is closed")

    def __enter__(self) -> "Scope":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def roll(self, now: Optional[float] = None, div_time: Optional[float] = None, *,
             duration: Optional[float] = None,
             points: Optional[int] = None) -> Union[bool, Iterator["RollPoint"]]:
        """One step of roll mode; True when it took a point. With duration
        (seconds) or points (a count) instead: a stream of roll points (see
        :func:`sdkvarnok.streams.roll`).

        now: the current time in seconds (default time.monotonic()); div_time:
        seconds per division (default: the time base's). A point is due every
        0.02 x div_time; the first call only starts the clock. The points are
        in roll_points.
        """
        if duration is not None or points is not None:
            from . import streams

            return streams.roll(self, duration, points=points, div_time=div_time)
        timing = self._roll_timing
        now = time.monotonic() if now is None else _checks.real(now, "now")
        div_time = (processing.display_sampling(self.control.timeDiv, libraries=self.lib)[0]
                    if div_time is None else _checks.real(div_time, "div_time", above=0.0))
        if not div_time > 0:
            raise ValueError(f"div_time must be above 0 s, not {div_time}")
        timing.now, timing.divTime = now, div_time
        running, last = timing.started == 1.0, timing.lastTime
        ch1, ch2 = self._frame_buffers()
        length = len(ch1)
        roll1, roll2 = self._roll
        self.lib.sdk.sdGetScrollData(
            self.device, ctypes.byref(self.control), ctypes.byref(self.levels),
            ctypes.byref(timing), 0, 0, buffers.c_words(ch1, length),
            buffers.c_words(ch2, length), buffers.c_words(roll1, ROLL_POINTS),
            buffers.c_words(roll2, ROLL_POINTS), 0, self.channels.ch1Ground,
            self.channels.ch2Ground)
        return running and timing.lastTime != last

    def restart_roll(self, fill: int = 0) -> None:
        """Restarts the roll clock and fills both roll buffers with fill
        (a word 0..65535)."""
        fill = _word(fill, "fill")
        self._roll_timing.started = 0.0
        for roll in self._roll:
            for i in range(ROLL_POINTS):
                roll[i] = fill

    @property
    def roll_points(self) -> Tuple[Samples, ...]:
        """Copies of the two roll buffers: 501 codes each, the newest last."""
        return tuple(buffers.copy_samples(roll) for roll in self._roll)

    # ---- processing and display --------------------------------------------

    def display_sampling(self, time_div: Optional[int] = None) -> Tuple[float, int]:
        """(seconds per division, MS/s) of a time base (default the
        session's), with the session's channels."""
        c = self.channels
        return processing.display_sampling(
            self.control.timeDiv if time_div is None else time_div, c.ch1Enabled, c.ch2Enabled,
            libraries=self.lib)

    def display_points(self, frame: Frame, channel: int,
                       mode: Union[str, int] = "sinc") -> Samples:
        """The 500 display points of one channel of frame: rebuilt at time
        bases 0..9 (mode "hold", "linear" or "sinc"), then decimated to the
        window the time base shows. The rebuilding reads the 10240-sample
        frame: take frames at time bases 0..9 with that record length."""
        channel = _checks.integer(channel, "channel", 1, 2)
        _checks.choice_or_code(mode, "mode", processing.RECONSTRUCT_MODES)
        trace, record_length = frame.samples(channel), frame.record_length
        if frame.time_div <= processing.LAST_RECONSTRUCTED_TIME_DIV:
            trace = processing.reconstruct(trace, frame.time_div, frame.h_trigger_pos, mode,
                                           frame.capture_channels, frame.trigger_channel - 1,
                                           libraries=self.lib)
            record_length = SHORT_RECORD_SAMPLES  # where the rebuilt trace has its trigger
        return processing.decimate(trace, frame.time_div, frame.h_trigger_pos, record_length,
                                   libraries=self.lib)

    def render_png(self, path: _PathT, frame: Frame, *, width: int = 520, height: int = 420,
                   margin: int = 10, ch1_color: Color = (255, 255, 0),
                   ch2_color: Color = (0, 255, 255), background: Color = 0x000000,
                   vector: bool = True, mode: Union[str, int] = "sinc") -> _PathT:
        """Draws the graticule and the enabled channels' traces of frame on a
        raster surface (pixels, margin on every side) and writes it as a PNG
        file. Returns path."""
        _checks.path(path)
        vector = _checks.flag(vector, "vector")
        panel = panel_rect(width, height, margin)
        with RasterSurface(width, height, background, libraries=self.lib) as surface:
            surface.draw_grid(panel)
            for channel, enabled, color in ((1, self.channels.ch1Enabled, ch1_color),
                                            (2, self.channels.ch2Enabled, ch2_color)):
                if enabled:
                    surface.draw_trace(panel, self.display_points(frame, channel, mode), color,
                                       vector)
            return surface.write_png(path)
