#!/usr/bin/env python3
"""Benchmarks of the Python binding, measured side by side in one run:

1. Frame.volts() of one 10240-sample channel (numpy, or array without it);
2. the acquisition loop on the instant simulated device (10240-sample
   frames, both channels, volts computed): Scope.acquire() + volts(1) +
   volts(2) in Python (the instrument Scope on the session library, set as
   the C loop: 1 V/div, 10 us/div, trigger on CH1 at 50 %, auto sweep)
   against the same loop in C on the SDK (examples/acquire_loop.c), and the
   ratio.

    PYTHONPATH=bindings/python python3 tools/bench/python_bench.py [--build-dir build/default]

Each loop runs --rounds times, the C and Python loops alternating; the best
round of each counts. Not a test: it prints figures and exits 0.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
import timeit
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "bindings" / "python"))

import sdkvarnok as sv  # noqa: E402


def c_loop(program, frames):
    out = subprocess.run([str(program), str(frames)], check=True, capture_output=True,
                         text=True).stdout
    fields = dict(item.split("=") for item in out.split())
    return float(fields["frames_per_s"])


def python_loop(scope, frames):
    start = time.perf_counter()
    for _ in range(frames):
        frame = scope.acquire()
        frame.volts(1)
        frame.volts(2)
    return frames / (time.perf_counter() - start)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(REPO / "build" / "default"))
    parser.add_argument("--frames", type=int, default=2000, help="frames per loop round")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args(argv)
    build = Path(args.build_dir).resolve()
    os.environ[sv.ENV_LIB_DIR] = str(build)

    libraries = sv.load(build)
    sv.Simulator(libraries).reset()  # instant timing, the default signals
    scope = sv.Scope(0, libraries=libraries)
    scope.set_timebase(seconds_per_div=10e-6)  # the C loop's time base
    frame = scope.acquire()
    kind = "numpy" if sv.numpy_enabled() else "array"

    calls = 200 if sv.numpy_enabled() else 5
    per_call = [t / calls for t in timeit.repeat(lambda: frame.volts(1), number=calls, repeat=7)]
    print(f"volts() of one {frame.record_length}-sample channel ({kind}): "
          f"best {min(per_call) * 1e3:.4f} ms, median {statistics.median(per_call) * 1e3:.4f} ms")

    program = build / "examples" / "acquire_loop"
    c_rates, py_rates = [], []
    for _ in range(args.rounds):
        c_rates.append(c_loop(program, args.frames))
        py_rates.append(python_loop(scope, args.frames))
    c_best, py_best = max(c_rates), max(py_rates)
    print(f"acquire loop, {args.frames} frames x {args.rounds} rounds, best round:")
    print(f"  C                    {c_best:8.1f} frames/s")
    print(f"  Python Scope         {py_best:8.1f} frames/s ({kind})")
    print(f"  ratio                {py_best / c_best:8.3f} (Python Scope / C)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
