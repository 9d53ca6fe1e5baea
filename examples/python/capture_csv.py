"""Captures frames from the simulated scope into a CSV file.

    python3 examples/python/capture_csv.py --frames 3 --out frames.csv

One row per sample: frame number, sample index, time from the trigger in
seconds, and each channel's code (0..255) and volts. --lib-dir names a build
folder when the package was not installed with the libraries.
"""

import argparse
import csv
import sys

import sdkvarnok as sv


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="frames.csv", help="CSV file to write")
    parser.add_argument("--frames", type=int, default=3, help="number of frames")
    parser.add_argument("--lib-dir", help="build folder with the libraries")
    parser.add_argument("--device", type=int, default=0, help="device number 0..3")
    parser.add_argument("--time-div", type=int, default=13,
                        help="time-base index 0 (4 ns/div) .. 24 (0.4 s/div)")
    parser.add_argument("--volt-div", type=int, default=6,
                        help="volts/div index 0 (10 mV) .. 8 (5 V), both channels")
    parser.add_argument("--record-length", type=int, default=10240, choices=(10240, 32768))
    parser.add_argument("--sweep", default="auto", choices=sorted(sv.scope.SWEEPS))
    args = parser.parse_args(argv)

    libraries = sv.load(args.lib_dir)
    if libraries.has_simulator:
        simulator = sv.Simulator(libraries)
        simulator.reset()
        simulator.set_signal(1, "sine", 1000.0, 2.0, device=args.device)
        simulator.set_signal(2, "triangle", 2000.0, 1.0, device=args.device)

    scope = sv.Scope(args.device, libraries=libraries).open()
    scope.set_channels(args.volt_div, args.volt_div)
    scope.set_timebase(args.time_div, record_length=args.record_length)

    with open(args.out, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["frame", "index", "time_s", "ch1_code", "ch2_code", "ch1_v", "ch2_v"])
        for number in range(args.frames):
            frame = scope.acquire(args.sweep)
            rows = zip(range(frame.record_length), frame.times(), frame.ch1, frame.ch2,
                       frame.volts(1), frame.volts(2))
            for index, seconds, ch1, ch2, ch1_v, ch2_v in rows:
                writer.writerow([number, index, f"{seconds:.9g}", ch1, ch2, f"{ch1_v:.5g}",
                                 f"{ch2_v:.5g}"])
    print(f"{args.frames} frames of {scope.record_length} samples written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
