"""Autosets a signal on the simulated scope and saves the screen as a PNG file.

    python3 examples/python/autoset_screen.py --out screen.png

Puts a sine on CH1 and a square on CH2 of the simulated device, lets the
framing autoset (or with --autoset sdk the SDK's own) choose volts/div and
time base, acquires one frame in auto sweep and draws the graticule and both
traces. --lib-dir names a build folder
when the package was not installed with the libraries.
"""

import argparse
import sys

import sdkvarnok as sv


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="screen.png", help="PNG file to write")
    parser.add_argument("--lib-dir", help="build folder with the libraries")
    parser.add_argument("--device", type=int, default=0, help="device number 0..3")
    parser.add_argument("--waveform", default="sine", choices=sorted(sv.simulator.WAVEFORMS))
    parser.add_argument("--frequency", type=float, default=1000.0, help="CH1 frequency, Hz")
    parser.add_argument("--amplitude", type=float, default=2.0, help="CH1 volts peak to peak")
    parser.add_argument("--autoset", default="fit", choices=("fit", "sdk"),
                        help="the framing autoset or the SDK's own")
    args = parser.parse_args(argv)

    libraries = sv.load(args.lib_dir)
    if libraries.has_simulator:
        simulator = sv.Simulator(libraries)
        simulator.reset()
        simulator.set_signal(1, args.waveform, args.frequency, args.amplitude,
                             device=args.device)
        simulator.set_signal(2, "square", args.frequency / 2, 1.0, device=args.device)

    scope = sv.Scope(args.device, libraries=libraries).open()
    chosen = scope.autoset(mode=args.autoset)
    frame = scope.acquire("auto")
    scope.render_png(args.out, frame)

    time_per_div, rate = scope.display_sampling()
    for channel in (1, 2):
        volt_div = getattr(chosen, f"ch{channel}_volt_div")
        state = "on" if getattr(chosen, f"ch{channel}_enabled") else "no signal"
        print(f"CH{channel}: {sv.VOLTS_PER_DIV[min(volt_div, 8)]:g} V/div ({state})")
    print(f"time base {scope.control.timeDiv}: {time_per_div:g} s/div at {rate:g} MS/s")
    print(f"screen written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
