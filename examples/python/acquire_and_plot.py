"""Acquire, measure and plot, in notebook-style cells (run it whole, or cell
by cell in an editor that knows ``# %%``).

    python3 examples/python/acquire_and_plot.py --out scope.png

Measures each channel's peak-to-peak voltage and frequency with numpy and
plots both traces against time with matplotlib into a PNG file. --lib-dir
names a build folder when the package was not installed with the libraries.
"""

# %% Setup
import argparse
import sys
from typing import List, Optional

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import sdkvarnok as sv  # noqa: E402


def frequency_hz(times: "np.typing.NDArray[np.float64]",
                 volts: "np.typing.NDArray[np.float64]") -> float:
    """Frequency from the rising crossings of the signal's mid level (NaN
    with fewer than two crossings)."""
    middle = (volts.max() + volts.min()) / 2
    above = volts > middle
    rising = np.flatnonzero(~above[:-1] & above[1:])
    if len(rising) < 2:
        return float("nan")
    return float((len(rising) - 1) / (times[rising[-1]] - times[rising[0]]))


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="scope.png", help="PNG file to write")
    parser.add_argument("--lib-dir", help="build folder with the libraries")
    parser.add_argument("--seconds-per-div", type=float, default=1e-3,
                        help="time base, s/div (a step of 4 ns .. 0.4 s)")
    args = parser.parse_args(argv)

    # %% Connect (to the simulated scope, with two known signals)
    libraries = sv.load(args.lib_dir)
    if libraries.has_simulator:
        simulator = sv.Simulator(libraries)
        simulator.reset()
        simulator.set_signal(1, "sine", 1000.0, 2.0)
        simulator.set_signal(2, "square", 2500.0, 1.0)

    with sv.Scope(0, libraries=libraries) as scope:
        scope.set_timebase(args.seconds_per_div)
        scope.set_trigger(source=sv.Source.CH1, slope=sv.Slope.RISING, level_volts=0.0)
        print(scope)

        # %% Acquire one frame
        frame = scope.acquire(timeout=5.0)
        times = frame.times()

        # %% Measure: with numpy, and with the session's measurements
        for channel in (1, 2):
            volts = frame.volts(channel)
            m = scope.measure(channel)
            print(f"CH{channel}: Vpp {np.ptp(volts):.3f} V, "
                  f"frequency {frequency_hz(times, volts):.1f} Hz "
                  f"(session: {m.peak_to_peak.value:.3f} V, {m.frequency.value} Hz)")

        # %% Plot
        fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
        for channel, color in ((1, "tab:orange"), (2, "tab:blue")):
            ax.plot(times * 1e3, frame.volts(channel), color=color, lw=0.8, label=f"CH{channel}")
        ax.axvline(0.0, color="grey", lw=0.6, ls="--")
        ax.set_xlabel("time from trigger (ms)")
        ax.set_ylabel("volts")
        ax.set_title(f"frame {frame.number}, {frame.utc:%Y-%m-%d %H:%M:%S} UTC")
        ax.grid(True, alpha=0.3)
        ax.legend(loc="upper right")
        fig.tight_layout()
        fig.savefig(args.out)
        print(f"plot written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
