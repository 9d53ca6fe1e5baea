"""Streams of a session: frames as the device delivers them, and roll points
with their times.

    with Scope(0).open() as scope:
        for frame in scope.frames(100, sweep="normal"):
            print(frame.frame_number, frame.volts(1).max())
        for point in scope.roll(duration=2.0):
            print(point.time, point.ch1_volts)

Both stop before their next item once the scope is closed (from the loop's
body or from another thread) and end their iterator. Ctrl-C raises
KeyboardInterrupt in the loop as usual; the scope stays usable: the next
acquire() continues the capture under way, and a new roll stream restarts
the roll clock.
"""

import math
import time
from dataclasses import dataclass
from typing import TYPE_CHECKING, Callable, Iterator, Optional, Tuple

from . import conversion
from .conversion import Samples
from .errors import AcquisitionTimeout
from .records import ROLL_POINTS

if TYPE_CHECKING:
    from .scope import Scope
    from .waveform import Waveform

# How long one wait for a frame or a roll point runs before the stream looks
# whether its scope was closed.
_CLOSE_CHECK_SECONDS = 0.05
# The wait when the next roll point falls due at once.
_SHORTEST_WAIT_SECONDS = 1e-5


@dataclass(frozen=True)
class RollPoint:
    """One roll point of both channels.

    index: 0 for the stream's first point; time: seconds since the stream
    started the roll clock, as the clock counts them ((index + 1) point
    intervals, summed one by one); ch1, ch2:
    the codes 0..255; ch1_volts, ch2_volts: the same in volts about each
    channel's 0 V line, with the session's volts/div and zero levels."""

    index: int
    time: float
    ch1: int
    ch2: int
    ch1_volts: float
    ch2_volts: float


def _check_count(count: Optional[int], name: str) -> None:
    if count is not None and (isinstance(count, bool) or not isinstance(count, int)
                              or count < 0):
        raise ValueError(f"{name} must be None or an integer >= 0, not {count!r}")


def _check_seconds(value: Optional[float], name: str, allow_zero: bool = True) -> None:
    if value is None:
        return
    if isinstance(value, bool) or not isinstance(value, (int, float)) or math.isnan(value) \
            or value < 0 or (value == 0 and not allow_zero):
        low = ">= 0" if allow_zero else "> 0"
        raise ValueError(f"{name} must be None or a number of seconds {low}, not {value!r}")


def frames(scope: "Scope", count: Optional[int] = None, *, timeout: Optional[float] = 5.0,
           sweep: str = "auto", single_arm: bool = True, poll_interval: float = 0.0,
           out: Optional[Tuple[Samples, Samples]] = None) -> Iterator["Waveform"]:
    """Yields count frames (None: until the scope is closed) as
    :meth:`Scope.acquire` reads them, in the sweep mode given ("auto",
    "normal", "single"; single_arm as for acquire).

    timeout: seconds to wait for each frame before AcquisitionTimeout (None:
    wait as long as it takes). out: two sample buffers that every frame is
    read into (each record then shares them: take what you need from a frame
    before asking for the next one). The arguments are checked before the
    first frame is asked for.
    """
    _check_count(count, "count")
    _check_seconds(timeout, "timeout")
    if sweep not in ("auto", "normal", "single"):
        raise ValueError(f"sweep is one of auto, normal, single, not {sweep!r}")
    if out is not None:
        out = scope._check_out(out)
    return _frames(scope, count, timeout, sweep, single_arm, poll_interval, out)


def _frames(scope: "Scope", count: Optional[int], timeout: Optional[float], sweep: str,
            single_arm: bool, poll_interval: float,
            out: Optional[Tuple[Samples, Samples]]) -> Iterator["Waveform"]:
    taken = 0
    while (count is None or taken < count) and not scope.closed:
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            if scope.closed:
                return
            left = _CLOSE_CHECK_SECONDS if deadline is None else deadline - time.monotonic()
            try:
                frame = scope.acquire(sweep, timeout=max(0.0, min(left, _CLOSE_CHECK_SECONDS)),
                                      single_arm=single_arm, poll_interval=poll_interval,
                                      out=out)
                break
            except AcquisitionTimeout:
                if deadline is not None and time.monotonic() >= deadline:
                    raise AcquisitionTimeout(
                        f"device {scope.device}: no frame within {timeout} s in {sweep} "
                        f"sweep after {taken} frames of the stream") from None
        taken += 1
        yield frame


def roll(scope: "Scope", duration: Optional[float] = None, *, points: Optional[int] = None,
         div_time: Optional[float] = None, clock: Callable[[], float] = time.monotonic,
         sleep: Callable[[float], None] = time.sleep) -> Iterator[RollPoint]:
    """Yields the roll points of the session as they become due: one every
    0.02 x div_time seconds (div_time: seconds per division, default the
    time base's): those due within duration seconds of the start, or until
    points were taken, whichever comes first (None: no limit; both None:
    until the scope is closed).

    The stream restarts the roll clock; the scope's roll buffers
    (:attr:`Scope.roll_points`) keep filling as with :meth:`Scope.roll`.
    clock and sleep: the time source and the wait, time.monotonic and
    time.sleep unless a test drives them.
    """
    _check_seconds(duration, "duration")
    _check_count(points, "points")
    _check_seconds(div_time, "div_time", allow_zero=False)
    return _roll(scope, duration, points, div_time, clock, sleep)


def _roll(scope: "Scope", duration: Optional[float], points: Optional[int],
          div_time: Optional[float], clock: Callable[[], float],
          sleep: Callable[[float], None]) -> Iterator[RollPoint]:
    if div_time is None:
        div_time = scope.display_sampling()[0]
    interval = div_time * 0.02  # the SDK's point interval: one fiftieth of a division
    timing = scope._roll_timing
    timing.started = 0.0  # the first step starts the clock
    start = clock()
    scope.roll(start, div_time)
    roll1, roll2 = scope._roll
    newest = ROLL_POINTS - 1
    taken = 0
    while (points is None or taken < points) and not scope.closed:
        if duration is not None and interval + timing.lastTime > start + duration:
            return  # every point due within the duration was taken
        if scope.roll(clock(), div_time):
            ch1, ch2 = int(roll1[newest]), int(roll2[newest])
            levels, c = scope.levels, scope.channels
            yield RollPoint(
                taken, timing.lastTime - start, ch1, ch2,
                float(conversion.codes_to_volts([ch1], c.ch1VoltDiv, levels.ch1ZeroLevel)[0]),
                float(conversion.codes_to_volts([ch2], c.ch2VoltDiv, levels.ch2ZeroLevel)[0]))
            taken += 1
        else:
            # A point is due once the clock has passed its time, not on it.
            due = timing.lastTime + interval - clock()
            sleep(min(max(due, _SHORTEST_WAIT_SECONDS), _CLOSE_CHECK_SECONDS))
