"""Logs a stream of frames, or of roll points, as CSV lines until the count
or the duration is reached or Ctrl-C is pressed.

    python3 examples/python/stream_logger.py --frames 100 --out frames.csv
    python3 examples/python/stream_logger.py --roll 5 --time-div 20 --out roll.csv

Frames: one line a frame (number, UTC time, seconds since the first frame,
peak-to-peak volts and mean volts of both channels). Roll: one line a point
(time in seconds, volts of both channels). On Ctrl-C the file is complete up
to the last line and the program ends with exit code 130.
"""

import argparse
import csv
import sys

import sdkvarnok as sv


def log_frames(scope, writer, count, sweep):
    first = None
    writer.writerow(["frame", "utc", "t_s", "ch1_vpp", "ch1_mean", "ch2_vpp", "ch2_mean"])
    for frame in scope.frames(count, sweep=sweep, timeout=None if sweep == "normal" else 5.0):
        first = frame.monotonic if first is None else first
        v1, v2 = frame.volts(1), frame.volts(2)
        writer.writerow([frame.frame_number, frame.utc.isoformat(),
                         f"{frame.monotonic - first:.6f}",
                         f"{max(v1) - min(v1):.4f}", f"{sum(v1) / len(v1):.4f}",
                         f"{max(v2) - min(v2):.4f}", f"{sum(v2) / len(v2):.4f}"])


def log_roll(scope, writer, duration):
    writer.writerow(["point", "t_s", "ch1_v", "ch2_v"])
    for point in scope.roll(duration=duration):
        writer.writerow([point.index, f"{point.time:.6f}", f"{point.ch1_volts:.4f}",
                         f"{point.ch2_volts:.4f}"])


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    what = parser.add_mutually_exclusive_group()
    what.add_argument("--frames", type=int, help="frames to log (default: until Ctrl-C)")
    what.add_argument("--roll", type=float, metavar="SECONDS", help="log roll points instead")
    parser.add_argument("--out", default="-", help="CSV file to write (- standard output)")
    parser.add_argument("--time-div", type=int, default=13,
                        help="time-base index 0 (4 ns/div) .. 24 (0.4 s/div)")
    parser.add_argument("--sweep", default="auto", choices=("auto", "normal", "single"))
    parser.add_argument("--lib-dir", help="build folder with the libraries")
    args = parser.parse_args(argv)

    libraries = sv.load(args.lib_dir)
    if libraries.has_simulator:
        simulator = sv.Simulator(libraries)
        simulator.reset()
        if args.roll is not None:
            simulator.set_timing("real_time")  # roll points follow the wall clock
    out = sys.stdout if args.out == "-" else open(args.out, "w", newline="")
    try:
        with sv.Scope(0, libraries=libraries).open() as scope:
            scope.set_timebase(args.time_div)
            writer = csv.writer(out)
            if args.roll is not None:
                log_roll(scope, writer, args.roll)
            else:
                log_frames(scope, writer, args.frames, args.sweep)
    except KeyboardInterrupt:
        print("stopped", file=sys.stderr)
        return 130
    finally:
        if out is not sys.stdout:
            out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
