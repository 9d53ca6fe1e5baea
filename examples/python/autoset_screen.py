"""Autosets a signal on the simulated scope and saves the screen as a PNG file.

    python3 examples/python/autoset_screen.py --out screen.png

Puts a sine on CH1 and a square on CH2 of the simulated device, lets the
framing autoset (or with --autoset sdk the SDK's own) choose volts/div and
time base, acquires one frame and draws the graticule and both traces.
--lib-dir names a build folder when the package was not installed with the
libraries.
"""

# %% Setup
import argparse
import sys
from typing import List, Optional

import sdkvarnok as sv


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="screen.png", help="PNG file to write")
    parser.add_argument("--lib-dir", help="build folder with the libraries")
    parser.add_argument("--device", type=int, default=0, help="device number 0..3")
    parser.add_argument("--waveform", default="sine", choices=sorted(sv.simulator.WAVEFORMS))
    parser.add_argument("--frequency", type=float, default=1000.0, help="CH1 frequency, Hz")
    parser.add_argument("--amplitude", type=float, default=2.0, help="CH1 volts peak to peak")
    parser.add_argument("--autoset", default="fit", choices=[k.token for k in sv.AutosetKind],
                        help="the framing autoset or the SDK's own")
    args = parser.parse_args(argv)

    # %% The simulated device's signals
    libraries = sv.load(args.lib_dir)
    if libraries.has_simulator:
        simulator = sv.Simulator(libraries)
        simulator.reset()
        simulator.set_signal(1, args.waveform, args.frequency, args.amplitude,
                             device=args.device)
        simulator.set_signal(2, "square", args.frequency / 2, 1.0, device=args.device)

    with sv.Scope(args.device, libraries=libraries) as scope:
        # %% Autoset, one frame, the screen
        report = scope.autoset(args.autoset)
        scope.acquire(timeout=5.0)
        scope.screen_png(args.out)

        # %% What autoset chose
        for number, found in ((1, report.ch1), (2, report.ch2)):
            state = "on" if found.found_signal else "no signal"
            print(f"CH{number}: {found.volts_per_div:g} V/div ({state})")
        print(f"time base {scope.settings.seconds_per_div:g} s/div, trigger at "
              f"{scope.settings.trigger_level_volts:g} V")
        print(f"screen written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
