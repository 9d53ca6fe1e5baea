"""Logs frames, or roll points, as CSV lines until the count or the duration
is reached or Ctrl-C is pressed.

    python3 examples/python/stream_logger.py --frames 100 --out frames.csv
    python3 examples/python/stream_logger.py --roll 5 --seconds-per-div 0.02 --out roll.csv

Frames: one line a frame (number, UTC time, seconds since the first frame,
peak-to-peak volts and mean volts of both channels, from the measurement
library). Roll: one line a point (time in seconds, volts of both channels);
on the simulated device's instant timing the roll follows the device's clock,
so the points are the signal as it was, not as fast as the wall clock. On
Ctrl-C the file is complete up to the last line and the program ends with
exit code 130.
"""

# %% Setup
import argparse
import csv
import sys
from typing import Any, List, Optional

import sdkvarnok as sv


def log_frames(scope: sv.Scope, writer: Any, count: Optional[int]) -> None:
    """One line a frame: the measurements of the session, in V."""
    writer.writerow(["frame", "utc", "t_s", "ch1_vpp", "ch1_mean", "ch2_vpp", "ch2_mean"])
    first: Optional[float] = None
    taken = 0
    while count is None or taken < count:
        frame = scope.acquire(timeout=5.0)
        first = frame.monotonic_seconds if first is None else first
        m1, m2 = scope.measure(1), scope.measure(2)
        writer.writerow([frame.number, frame.utc.isoformat(),
                         f"{frame.monotonic_seconds - first:.6f}",
                         f"{m1.peak_to_peak.value or 0:.4f}", f"{m1.mean.value or 0:.4f}",
                         f"{m2.peak_to_peak.value or 0:.4f}", f"{m2.mean.value or 0:.4f}"])
        taken += 1


def log_roll(scope: sv.Scope, writer: Any, duration: float) -> None:
    """One line a roll point."""
    writer.writerow(["point", "t_s", "ch1_v", "ch2_v"])
    for point in scope.roll_stream(duration):
        writer.writerow([point.number, f"{point.time:.6f}", f"{point.ch1_volts or 0:.4f}",
                         f"{point.ch2_volts or 0:.4f}"])


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    what = parser.add_mutually_exclusive_group()
    what.add_argument("--frames", type=int, help="frames to log (default: until Ctrl-C)")
    what.add_argument("--roll", type=float, metavar="SECONDS", help="log roll points instead")
    parser.add_argument("--out", default="-", help="CSV file to write (- standard output)")
    parser.add_argument("--seconds-per-div", type=float, default=100e-6,
                        help="time base, s/div (a step of 4 ns .. 0.4 s)")
    parser.add_argument("--sweep", default="auto", choices=[s.token for s in sv.Sweep])
    parser.add_argument("--lib-dir", help="build folder with the libraries")
    args = parser.parse_args(argv)

    # %% Open (the simulated device: its defaults)
    libraries = sv.load(args.lib_dir)
    if libraries.has_simulator:
        sv.Simulator(libraries).reset()
    out = sys.stdout if args.out == "-" else open(args.out, "w", newline="")
    try:
        with sv.Scope(0, libraries=libraries) as scope:
            scope.set_timebase(args.seconds_per_div)
            scope.set_trigger(sweep=args.sweep)
            writer = csv.writer(out)
            # %% Log
            if args.roll is not None:
                log_roll(scope, writer, args.roll)
            else:
                log_frames(scope, writer, args.frames)
    except KeyboardInterrupt:
        print("stopped", file=sys.stderr)
        return 130
    finally:
        if out is not sys.stdout:
            out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
