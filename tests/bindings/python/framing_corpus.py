"""The framing autoset on the seeded corpus of measure_corpus.py: for every
case that asks for the framing autoset, whether each channel comes out framed
as the autoset promises (2..5 periods across the screen, 2..7 divisions tall,
no sample on a rail), among the channels some setting of the device can frame,
and which channels of a periodic signal below 15 % noise the autoset calls
"no regular period".

A channel can be framed where some volts/div of the ladder makes its swing
as the screen shows it (the signal's, and 3.5 rms of noise either way) 2..7
divisions with its offset inside the positions' reach (+-3 divisions), and
some time base of the table puts 2..5 of its periods across the screen. The
periods on the screen are judged from the simulated frequency; the height
(the samples' extremes) and the rails from the frame.

    python3 tests/bindings/python/framing_corpus.py --cases 2000 --seed 1
        (SDKVARNOK_LIB_DIR names the build folder)
"""

import argparse
import os
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional

import numpy as np

HERE = Path(__file__).resolve().parent
if str(HERE) not in sys.path:
    sys.path.insert(0, str(HERE))

import measure_corpus as mc  # noqa: E402  (also puts the package on the path)
import sdkvarnok as sv  # noqa: E402
from sdkvarnok import _session  # noqa: E402
from sdkvarnok.simulator import VOLTS_PER_DIV, _session_series  # noqa: E402

PERIODS = (2.0, 5.0)
DIVISIONS = (2.0, 7.0)
POSITION_REACH_DIV = 3.0
QUIET_NOISE = 0.15  # below it, a periodic signal must find its period
# Gaussian noise over a record of 10^4 samples reaches about 3.5 rms either way.
NOISE_PEAKS = 3.5
# Periods are judged from the truth; this much slack covers the autoset's
# own estimate of the frequency through the noise.
SLACK = 0.02


def frameable(case: mc.Case, ch: int, time_bases: List[float]) -> bool:
    vpp, offset = case.vpp[ch - 1], case.offset[ch - 1]
    vpp += 2 * NOISE_PEAKS * case.noise[ch - 1] * vpp
    heights = any(DIVISIONS[0] <= vpp / vd <= DIVISIONS[1] and abs(offset) / vd <= POSITION_REACH_DIV
                  for vd in VOLTS_PER_DIV)
    widths = any(PERIODS[0] <= case.frequency * 10 * tb <= PERIODS[1] for tb in time_bases)
    return heights and widths


@dataclass
class FramingTally:
    frameable: Dict[int, int] = field(default_factory=dict)
    framed: Dict[int, int] = field(default_factory=dict)
    no_period_quiet: List[str] = field(default_factory=list)
    misses: List[str] = field(default_factory=list)

    def add(self, band: int, ok: bool) -> None:
        self.frameable[band] = self.frameable.get(band, 0) + 1
        self.framed[band] = self.framed.get(band, 0) + int(ok)

    def merge(self, other: "FramingTally") -> None:
        for band, n in other.frameable.items():
            self.frameable[band] = self.frameable.get(band, 0) + n
        for band, n in other.framed.items():
            self.framed[band] = self.framed.get(band, 0) + n
        self.no_period_quiet.extend(other.no_period_quiet)
        self.misses.extend(other.misses)

    def report(self, show: int) -> str:
        lines = []
        total_n = sum(self.frameable.values())
        total_k = sum(self.framed.values())
        for band, (lo, hi) in enumerate(((0, 0), (0, 0.1), (0.1, 0.2))):
            n, k = self.frameable.get(band, 0), self.framed.get(band, 0)
            share = f"{100.0 * k / n:5.1f} %" if n else "  -"
            lines.append(f"noise {lo:.0%}..{hi:.0%}: framed {k}/{n} {share} of the frameable channels")
        if total_n:
            lines.append(f"all: framed {total_k}/{total_n} {100.0 * total_k / total_n:.1f} %")
        lines.append(f"'no regular period' below {QUIET_NOISE:.0%} noise: {len(self.no_period_quiet)}")
        lines.extend("  " + m for m in self.no_period_quiet[:show])
        lines.append(f"frameable but not framed: {len(self.misses)}" + (" (first shown)" if self.misses else ""))
        lines.extend("  " + m for m in self.misses[:show])
        return "\n".join(lines)


def run_case(scope: sv.Scope, sim: sv.Simulator, case: mc.Case, tally: FramingTally,
             time_bases: List[float], gains: List[int]) -> None:
    sim.reset()
    sim.set_seed(case.seed)
    for ch in (1, 2):
        sim.set_bandwidth(ch, mc.FRONT_END_BANDWIDTH_HZ)
        sim.set_signal(ch, case.kind, case.frequency, case.vpp[ch - 1], case.offset[ch - 1],
                       0.0 if ch == 1 else case.phase, case.duty,
                       case.noise[ch - 1] * case.vpp[ch - 1])
        scope.set_channel(ch, enabled=True, coupling="dc")
    if case.sdk_search:
        scope.autoset(sv.AutosetKind.SDK)
    report = scope.autoset(sv.AutosetKind.FIT)
    frame = scope.acquire()
    periods = case.frequency * 10 * report.seconds_per_div
    for ch in (1, 2):
        found = report.ch1 if ch == 1 else report.ch2
        noise = case.noise[ch - 1]
        if found.outcome == "no_period" and noise < QUIET_NOISE:
            tally.no_period_quiet.append(f"CH{ch}; {case.describe()}")
        if not frameable(case, ch, time_bases):
            continue
        codes = np.asarray(frame.codes(ch)[2:], dtype=np.int64)
        low_rail, high_rail = mc.rails(frame.zero_levels[ch - 1], gains[ch - 1])
        clipped = bool(codes.max() >= high_rail or codes.min() <= low_rail)
        tall = float(codes.max() - codes.min()) / 32.0
        ok = (PERIODS[0] - SLACK <= periods <= PERIODS[1] + SLACK
              and DIVISIONS[0] - SLACK <= tall <= DIVISIONS[1] + SLACK and not clipped)
        tally.add(mc.noise_band(noise), ok)
        if not ok:
            tally.misses.append(f"CH{ch} {found.outcome}: {periods:.2f} periods, {tall:.2f} div"
                                f"{', clipped' if clipped else ''}; {case.describe()}")


def run_slice(count: int, seed: int, lib_dir: Optional[str], sdk_search_share: float,
              part: int = 0, parts: int = 1) -> FramingTally:
    lib = sv.load(lib_dir) if lib_dir else sv.load()
    time_bases = list(_session_series(_session.SES_SETTING_TIME_PER_DIV))
    sim = sv.Simulator(lib)
    sim.reset()
    tally = FramingTally()
    scope = sv.Scope(0, libraries=lib)
    gains = [int(scope.calibration[40]), int(scope.calibration[41])]
    try:
        for index, case in enumerate(mc.make_cases(count, seed, sdk_search_share)):
            if index % parts == part and case.framing:
                run_case(scope, sim, case, tally, time_bases, gains)
    finally:
        scope.close()
        sim.reset()
    return tally


def run(count: int, seed: int, lib_dir: Optional[str] = None, sdk_search_share: float = 0.0,
        workers: int = 1) -> FramingTally:
    if workers <= 1:
        return run_slice(count, seed, lib_dir, sdk_search_share)
    import multiprocessing
    from concurrent.futures import ProcessPoolExecutor
    context = multiprocessing.get_context("spawn")
    total = FramingTally()
    with ProcessPoolExecutor(max_workers=workers, mp_context=context) as pool:
        futures = [pool.submit(run_slice, count, seed, lib_dir, sdk_search_share, part, workers)
                   for part in range(workers)]
        for f in futures:
            total.merge(f.result())
    return total


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sdk-search-share", type=float, default=0.1)
    parser.add_argument("--lib-dir", default=os.environ.get(sv.ENV_LIB_DIR))
    parser.add_argument("--workers", type=int, default=1)
    parser.add_argument("--show", type=int, default=20, help="cases listed of each kind")
    args = parser.parse_args()
    tally = run(args.cases, args.seed, args.lib_dir, args.sdk_search_share, args.workers)
    print(f"{args.cases} cases (the framing ones), seed {args.seed}")
    print(tally.report(args.show))
    return 0


if __name__ == "__main__":
    sys.exit(main())
