"""Waveform processing through the SDK: time-base table, trace
reconstruction, software trigger, display decimation and the ground line.

These calls touch no device. Each checks the sizes of the buffers it hands to
the C side, so a short buffer raises ValueError instead of being overrun.
Results are new buffers (see :mod:`sdkvarnok.buffers`); inputs are not
changed.

Record lengths: a frame holds 10240 samples (ControlData.bufferSize 10) or
32768. Where a function takes a record, its length chooses which: 32768 or
more samples count as the long record, 10240 up to 32767 as the short one.
"""

import ctypes
from typing import Optional, Sized, Tuple, Union

from . import _checks, buffers
from ._loader import Libraries, load
from .buffers import Samples
from .errors import ReconstructionError
from .records import (ALT_TRIGGER_OFF, ALT_TRIGGER_ON, BUFFER_SIZE_LONG, BUFFER_SIZE_SHORT,
                      CAPTURE_BOTH, CHANNEL_OFF, CHANNEL_ON, DISPLAY_POINTS, FRAME_BUFFER_WORDS,
                      LONG_RECORD_SAMPLES, RATE_SHARED, RECONSTRUCT_HOLD, RECONSTRUCT_LINEAR,
                      RECONSTRUCT_SINC, SHORT_RECORD_SAMPLES, SLOPE_FALLING, SLOPE_RISING,
                      TRIGGER_SOURCE_CH1, ControlData)

TIME_DIV_COUNT = 25  # time-base indices 0 (4 ns/div) .. 24 (0.4 s/div)
LAST_RECONSTRUCTED_TIME_DIV = 9  # time bases 0..9 are rebuilt from the frame
RECONSTRUCT_MODES = {"hold": RECONSTRUCT_HOLD, "sinc": RECONSTRUCT_SINC,
                     "linear": RECONSTRUCT_LINEAR}
SLOPES = {"rising": SLOPE_RISING, "falling": SLOPE_FALLING}


def _lib(libraries: Optional[Libraries]) -> Libraries:
    return libraries or load()


def _check_position(h_trigger_pos: int) -> int:
    return _checks.integer(h_trigger_pos, "h_trigger_pos", 0, 100)


def _channel_flag(on: bool, name: str) -> int:
    return CHANNEL_ON if _checks.flag(on, name) else CHANNEL_OFF


def _check_word(value: int, name: str) -> int:
    return _checks.word(value, name)


def _check_record_length(record_length: int) -> int:
    lengths = (SHORT_RECORD_SAMPLES, LONG_RECORD_SAMPLES)
    value = _checks.integer(record_length, "record_length", *lengths)
    if value not in lengths:
        raise ValueError(f"record_length must be {lengths[0]} or {lengths[1]}, not {value}")
    return value


def record_length_of(record: Sized, name: str = "record") -> int:
    """10240 or 32768: the record length that a buffer of len(record)
    samples serves."""
    if len(record) >= LONG_RECORD_SAMPLES:
        return LONG_RECORD_SAMPLES
    if len(record) >= SHORT_RECORD_SAMPLES:
        return SHORT_RECORD_SAMPLES
    raise ValueError(f"{name}: a record holds {SHORT_RECORD_SAMPLES} or {LONG_RECORD_SAMPLES} "
                     f"samples, this one {len(record)}")


def make_control(time_div: int = 10, h_trigger_pos: int = 50,
                 record_length: int = SHORT_RECORD_SAMPLES,
                 trigger_source: int = TRIGGER_SOURCE_CH1, capture_channels: int = CAPTURE_BOTH,
                 alternate: bool = False) -> ControlData:
    """A ControlData record. time_div: index 0..24; h_trigger_pos: percent
    0..100; record_length: 10240 or 32768 samples; trigger_source: 0 CH1,
    1 CH2; capture_channels: 2 both."""
    h_trigger_pos = _check_position(h_trigger_pos)
    time_div = _check_word(time_div, "time_div")
    record_length = _check_record_length(record_length)
    trigger_source = _check_word(trigger_source, "trigger_source")
    capture_channels = _check_word(capture_channels, "capture_channels")
    alternate = _checks.flag(alternate, "alternate")
    buffer_size = BUFFER_SIZE_SHORT if record_length == SHORT_RECORD_SAMPLES else BUFFER_SIZE_LONG
    return ControlData(triggerSource=trigger_source, captureChannels=capture_channels,
                       timeDiv=time_div, hTriggerPos=h_trigger_pos, bufferSize=buffer_size,
                       altTrigger=ALT_TRIGGER_ON if alternate else ALT_TRIGGER_OFF)


def display_sampling(time_div: int, ch1_on: bool = True, ch2_on: bool = True,
                     rate_selector: int = RATE_SHARED,
                     libraries: Optional[Libraries] = None) -> Tuple[float, int]:
    """(time per division in seconds, sampling rate in MS/s) of a time base.

    At time bases 0..9 the rate is 250 MS/s, or 125 with both channels on
    and rate_selector other than 2; indices above 24 give (1.0, 20.0).
    """
    time_div = _check_word(time_div, "time_div")
    flags = _channel_flag(ch1_on, "ch1_on"), _channel_flag(ch2_on, "ch2_on")
    rate_selector = _check_word(rate_selector, "rate_selector")
    time_per_div = ctypes.c_double(float("nan"))
    rate = _lib(libraries).sdk.sdDisplaySampling(flags[0], flags[1],
                                                 rate_selector, time_div, 0,
                                                 ctypes.byref(time_per_div))
    return time_per_div.value, rate


def reconstructed_length(time_div: int, record_length: int = SHORT_RECORD_SAMPLES) -> int:
    """Samples of the trace that reconstruct() gives: 32768 at time bases
    0..4, 10240 at 5..9, the record length above."""
    if time_div <= 4:
        return LONG_RECORD_SAMPLES
    if time_div <= LAST_RECONSTRUCTED_TIME_DIV:
        return SHORT_RECORD_SAMPLES
    return record_length


def reconstruct(frame: Samples, time_div: int, h_trigger_pos: int = 50,
                mode: Union[str, int] = "sinc", capture_channels: int = CAPTURE_BOTH,
                trigger_source: int = TRIGGER_SOURCE_CH1,
                libraries: Optional[Libraries] = None) -> Samples:
    """The displayed trace of one channel's frame (sdChannelDataBuffer).

    At time bases 0..9 the 10240-sample frame is stretched around its trigger
    sample: mode "hold", "linear" or "sinc" (sin(x)/x) at 0..3, always linear
    at 4..9; the result holds 32768 samples at 0..4 and 10240 at 5..9. Above
    9 the record is copied (its length by len(frame)). capture_channels 2 with
    trigger_source 0 or 1 selects the interleaved factor (1.6 x the other).
    Raises ReconstructionError when the SDK could not obtain its scratch
    storage.
    """
    h_trigger_pos = _check_position(h_trigger_pos)
    time_div = _check_word(time_div, "time_div")
    selector = _checks.choice_or_code(mode, "mode", RECONSTRUCT_MODES)
    frame = buffers.as_samples(frame, "frame")
    record_length = record_length_of(frame, "frame")
    control = make_control(time_div, h_trigger_pos, record_length, trigger_source,
                           capture_channels)
    count = reconstructed_length(time_div, record_length)
    read = SHORT_RECORD_SAMPLES if time_div <= LAST_RECONSTRUCTED_TIME_DIV else record_length
    source = buffers.c_words(frame, read, "frame")
    output = buffers.new_samples(count)
    if time_div <= LAST_RECONSTRUCTED_TIME_DIV:
        # A reconstruction always leaves entry 1 equal to entry 0; unequal
        # entries left in place mean it did not run.
        output[1] = buffers.WORD_MAX
    _lib(libraries).sdk.sdChannelDataBuffer(ctypes.byref(control), selector,
                                            buffers.c_words(output, count, "output"), source)
    if time_div <= LAST_RECONSTRUCTED_TIME_DIV and output[0] != output[1]:
        raise ReconstructionError("sdChannelDataBuffer could not obtain its scratch storage")
    return output


def decimate(record: Samples, time_div: int, h_trigger_pos: int = 50,
             record_length: Optional[int] = None,
             libraries: Optional[Libraries] = None) -> Samples:
    """The 500 display points of a record: the window that the time base
    shows, as 250 (min, max) pairs in time order (sdGetDisplayData). The
    record length, 10240 or 32768 (default by len(record)), chooses the
    window. A trace that reconstruct() rebuilt at time bases 0..9 has its
    trigger where a 10240-sample record has it: decimate it with
    record_length 10240, also when it holds 32768 samples."""
    h_trigger_pos = _check_position(h_trigger_pos)
    time_div = _check_word(time_div, "time_div")
    record = buffers.as_samples(record, "record")
    if record_length is None:
        record_length = record_length_of(record)
    record_length = _check_record_length(record_length)
    control = make_control(time_div, h_trigger_pos, record_length)
    points = buffers.new_samples(DISPLAY_POINTS)
    _lib(libraries).sdk.sdGetDisplayData(ctypes.byref(control),
                                         buffers.c_words(points, DISPLAY_POINTS, "points"),
                                         buffers.c_words(record, record_length, "record"))
    return points


def soft_trigger(record: Samples, level: int, slope: Union[str, int] = "rising",
                 h_trigger_pos: int = 50, other: Optional[Samples] = None,
                 libraries: Optional[Libraries] = None) -> Tuple[int, Samples, Optional[Samples]]:
    """Aligns 32768-sample records on a level crossing found in software.

    Searches record for the first crossing of code 255 - level (the
    screen-position convention of LevelData) in the given slope ("rising" or
    "falling") at or after h_trigger_pos percent of 10240, and returns
    (index, aligned, aligned_other): the crossing's record index and copies
    whose first 10240 samples are the window with the crossing at the
    trigger position (the rest as it was). other, the second channel's
    record, gets the same cut; aligned_other is None without it. A record
    without a crossing comes back unchanged with index = the trigger index.
    """
    h_trigger_pos = _check_position(h_trigger_pos)
    # The search compares codes 0..255 with 255 - level.
    level = _checks.integer(level, "level", -(2**31), 2**31 - 1)
    slope = _checks.choice_or_code(slope, "slope", SLOPES)
    sdk = _lib(libraries).sdk
    aligned = buffers.copy_samples(buffers.as_samples(record, "record"))
    index = sdk.sdSoftFindTriggerPoint(h_trigger_pos, 0, level, slope,
                                       buffers.c_words(aligned, LONG_RECORD_SAMPLES, "record"))
    aligned_other = None
    if other is not None:
        aligned_other = buffers.copy_samples(buffers.as_samples(other, "other"))
        sdk.sdSoftFindTriggerPointCopy(h_trigger_pos, index,
                                       buffers.c_words(aligned_other, LONG_RECORD_SAMPLES,
                                                       "other"))
    return index, aligned, aligned_other


def ground_line(zero_level: int, libraries: Optional[Libraries] = None) -> Samples:
    """A 32780-sample buffer holding the ground line 255 - zero_level of a
    grounded channel (sdChannelInGND); zero_level 0..255."""
    zero_level = _checks.integer(zero_level, "zero_level", 0, 255)
    line = buffers.new_samples(FRAME_BUFFER_WORDS)
    _lib(libraries).sdk.sdChannelInGND(zero_level,
                                       buffers.c_words(line, FRAME_BUFFER_WORDS, "line"))
    return line
