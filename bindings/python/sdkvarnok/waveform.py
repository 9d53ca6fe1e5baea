"""The waveform record of one frame: a :class:`~sdkvarnok.Frame` with its
frame number, its UTC and monotonic timestamps and the settings it was taken
with, and the codes, volts and times of both channels.

    frame = scope.acquire()
    frame.volts(1)             # float64 volts about the 0 V line
    frame.times()              # float64 seconds, 0 at the trigger sample
    frame.settings.time_div    # the settings of the session at the readout
    frame.utc, frame.frame_number

With numpy, codes are uint16 arrays and volts and times float64 arrays; without
it, ``array('H')`` and ``array('d')``.
"""

import datetime
from dataclasses import asdict, dataclass, field
from typing import Any, Dict, Optional, Tuple

from . import conversion
from .conversion import Samples, Values
from .scope import Frame


@dataclass(frozen=True)
class Settings:
    """The settings of a session when one frame was read: what the SDK and
    the device were told, in the units of :class:`~sdkvarnok.Scope`.

    Indices: time_div 0..24, volt_div 0..8; levels are codes 0..255 from the
    top; trigger_source 1 or 2; couplings as the device takes them (0 DC,
    1 AC, 2 GND); sweep "auto", "normal" or "single"; filters the three
    filter words."""

    time_div: int
    h_trigger_pos: int
    record_length: int
    trigger_source: int
    trigger_setting: int
    alternate: bool
    sweep: str
    single_arm: bool
    capture_channels: int
    ch1_volt_div: int
    ch2_volt_div: int
    ch1_coupling: int
    ch2_coupling: int
    ch1_enabled: bool
    ch2_enabled: bool
    ch1_zero_level: int
    ch2_zero_level: int
    ch1_trigger_level: int
    ch2_trigger_level: int
    filters: Tuple[int, int, int] = (0, 0, 0)

    def as_dict(self) -> Dict[str, Any]:
        """The settings as a plain dict (for JSON or file attributes)."""
        return asdict(self)


@dataclass
class Waveform(Frame):
    """One frame as a record. Besides the fields of :class:`Frame`:

    frame_number: 1 for the scope's first frame, one more for each frame it
    reads; utc: the wall-clock time of the readout (timezone-aware UTC);
    monotonic: time.monotonic() of the readout; settings: a
    :class:`Settings` snapshot."""

    frame_number: int = 0
    utc: Optional[datetime.datetime] = None
    monotonic: float = 0.0
    settings: Optional[Settings] = field(default=None)

    def codes(self, channel: int) -> Samples:
        """The converter codes 0..255 of channel 1 or 2 (uint16)."""
        return self.samples(channel)

    def volt_div(self, channel: int) -> int:
        """The volts/div index of channel 1 or 2 for this frame."""
        return {1: self.ch1_volt_div, 2: self.ch2_volt_div}[channel]

    def volts_per_div(self, channel: int) -> float:
        """Volts of one vertical division of channel 1 or 2."""
        return conversion.volts_per_div(self.volt_div(channel))

    def zero_level(self, channel: int) -> int:
        """The zero level of channel 1 or 2 (its 0 V line lies at code 255
        minus it)."""
        return {1: self.ch1_zero_level, 2: self.ch2_zero_level}[channel]

    def trigger_time(self) -> float:
        """Seconds from the first sample to the trigger sample (the first
        sample lies at -trigger_time() in :meth:`times`)."""
        return float(self.trigger_index() * self.sample_interval())

    def duration(self) -> float:
        """Seconds the record spans, first to last sample."""
        return float((self.record_length - 1) * self.sample_interval())
