#!/usr/bin/env python3
"""The measurement library's spectrum beside numpy, on the same data in one
run: a 32768-point windowed spectrum (Blackman-Harris, magnitudes in Vrms)

1. measSpectrumOfVolts through ctypes (buffers made once: the C call alone,
   its dynamic figures included);
2. sdkvarnok.measure.spectrum_of_volts (the wrapper: checks, arrays, figures);
3. numpy: the scipy window made once, numpy.fft.rfft(v * w), |X| scaled to
   Vrms (numpy's pocketfft, double precision);

and the ratios numpy / ours (above 1: ours is faster).

    PYTHONPATH=bindings/python python3 tools/bench/fft_bench.py [--build-dir build/default]

Each runs --rounds rounds of --calls calls, alternating; the best round of
each counts. Not a test: it prints figures and exits 0.
"""

import argparse
import ctypes
import sys
import timeit
from pathlib import Path

import numpy as np
from scipy.signal import get_window

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "bindings" / "python"))

import sdkvarnok as sv  # noqa: E402
from sdkvarnok import measure  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(REPO / "build" / "default"))
    parser.add_argument("--count", type=int, default=32768)
    parser.add_argument("--calls", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args(argv)

    lib = sv.load(args.build_dir)
    n = args.count
    rng = np.random.default_rng(1)
    volts = np.ascontiguousarray(
        0.8 * np.sin(2 * np.pi * 1234.567 * np.arange(n) / n) + rng.normal(0, 0.01, n))

    # 1. The C call, its buffers made once.
    record = measure.MeasVolts(volts=volts.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                               count=n, sampleInterval=1e-6, fullScale=2.0)
    options = measure.MeasSpectrumOptions()
    lib.measure.measDefaultSpectrumOptions(ctypes.byref(options))
    options.window = measure.WINDOWS["blackmanharris"]
    options.unit = measure.SPECTRUM_UNITS["vrms"]
    ours = np.empty(n // 2 + 1)
    out = ours.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    result = measure.MeasSpectrumResult()

    def c_call():
        lib.measure.measSpectrumOfVolts(ctypes.byref(record), ctypes.byref(options), out,
                                        n // 2 + 1, None, 0, ctypes.byref(result))

    # 2. The wrapper.
    def wrapper():
        measure.spectrum_of_volts(volts, sample_interval=1e-6, full_scale=2.0,
                                  window="blackmanharris", unit="vrms", peaks=0, libraries=lib)

    # 3. numpy with scipy's window, made once.
    w = get_window("blackmanharris", n)
    scale = np.sqrt(2.0) / w.sum()

    def numpy_spectrum():
        return np.abs(np.fft.rfft(volts * w)) * scale

    c_call()
    reference = numpy_spectrum()
    reference[0] /= np.sqrt(2.0)
    reference[-1] /= np.sqrt(2.0)
    worst = float(np.max(np.abs(ours - reference)))

    best = {"c": float("inf"), "wrapper": float("inf"), "numpy": float("inf")}
    for _ in range(args.rounds):
        for name, fn in (("c", c_call), ("wrapper", wrapper), ("numpy", numpy_spectrum)):
            best[name] = min(best[name], timeit.timeit(fn, number=args.calls) / args.calls)

    print(f"{n}-point Blackman-Harris spectrum, best of {args.rounds} x {args.calls} calls")
    print(f"  measSpectrumOfVolts (ctypes)   {best['c'] * 1e6:9.1f} us")
    print(f"  measure.spectrum_of_volts      {best['wrapper'] * 1e6:9.1f} us")
    print(f"  numpy.fft.rfft + window + abs  {best['numpy'] * 1e6:9.1f} us")
    print(f"  ratio numpy / C call           {best['numpy'] / best['c']:9.2f}")
    print(f"  ratio numpy / wrapper          {best['numpy'] / best['wrapper']:9.2f}")
    print(f"  largest difference from numpy  {worst:9.2e} Vrms (line {0.8 / np.sqrt(2):.3f} Vrms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
