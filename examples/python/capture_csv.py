"""Captures frames from the simulated scope into a CSV file.

    python3 examples/python/capture_csv.py --frames 3 --out frames.csv

One row per sample: frame number, sample index, time from the trigger in
seconds, and each channel's code (0..255) and volts. --lib-dir names a build
folder when the package was not installed with the libraries.
"""

# %% Setup
import argparse
import csv
import sys
from typing import List, Optional

import sdkvarnok as sv


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="frames.csv", help="CSV file to write")
    parser.add_argument("--frames", type=int, default=3, help="number of frames")
    parser.add_argument("--lib-dir", help="build folder with the libraries")
    parser.add_argument("--device", type=int, default=0, help="device number 0..3")
    parser.add_argument("--seconds-per-div", type=float, default=100e-6,
                        help="time base, s/div (a step of 4 ns .. 0.4 s)")
    parser.add_argument("--volts-per-div", type=float, default=1.0,
                        help="volts/div of both channels (a step of 10 mV .. 5 V)")
    parser.add_argument("--record-length", type=int, default=10240, choices=(10240, 32768))
    parser.add_argument("--sweep", default="auto", choices=[s.token for s in sv.Sweep])
    args = parser.parse_args(argv)

    # %% The simulated device's signals
    libraries = sv.load(args.lib_dir)
    if libraries.has_simulator:
        simulator = sv.Simulator(libraries)
        simulator.reset()
        simulator.set_signal(1, "sine", 1000.0, 2.0, device=args.device)
        simulator.set_signal(2, "triangle", 2000.0, 1.0, device=args.device)

    with sv.Scope(args.device, libraries=libraries) as scope:
        # %% Settings in volts and seconds
        for channel in (1, 2):
            scope.set_channel(channel, volts_per_div=args.volts_per_div)
        scope.set_timebase(args.seconds_per_div, record_length=args.record_length)
        scope.set_trigger(sweep=args.sweep)

        # %% Frames to CSV
        with open(args.out, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["frame", "index", "time_s", "ch1_code", "ch2_code", "ch1_v",
                             "ch2_v"])
            for number in range(args.frames):
                frame = scope.acquire(timeout=5.0)
                rows = zip(range(frame.record_length), frame.times().tolist(),
                           frame.codes(1).tolist(), frame.codes(2).tolist(),
                           frame.volts(1).tolist(), frame.volts(2).tolist())
                for index, seconds, ch1, ch2, ch1_v, ch2_v in rows:
                    writer.writerow([number, index, f"{seconds:.9g}", ch1, ch2, f"{ch1_v:.5g}",
                                     f"{ch2_v:.5g}"])
        print(f"{args.frames} frames of {scope.settings.record_length} samples written to "
              f"{args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
