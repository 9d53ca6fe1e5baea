"""A seeded random corpus of signals on the simulated scope, measured through
the Python package and held against references of our own computed with numpy
from the same samples (and, where the samples carry it, the simulated truth).

Each case puts one kind of signal (sine, square, triangle or a 5..95 % pulse)
on both channels at one frequency (2 Hz..30 MHz, log-uniform), each channel
with its own amplitude (10 mVpp..40 Vpp, log-uniform), offset (up to +-1x
half the swing), noise (0..20 % rms of Vpp; a quarter of the cases clean) and
CH2 a phase of its own; the settings come from the framing autoset or are
fixed at random (volts/div, a time base near the signal's, zero levels).

Per quantity a case is "measurable" where the reference is well defined on the
samples (enough periods, samples a period, swing, no rail where the quantity
depends on it; for timing, a swing of 8 codes within the channel's rails that
passes its middle between them, since a channel beyond a rail shows nothing of
its true swing); the report gives the share of measurable cases that come back
valid within tolerance, and lists every case where a value outside tolerance
is marked valid (held against the truth wherever the true swing would be
timed, visible or not), or a value that depends on a rail is marked valid
while a sample sits on that rail. Those are the faults.

    python3 tests/bindings/python/measure_corpus.py --cases 2000 --seed 1
        (SDKVARNOK_LIB_DIR names the build folder)
"""

import argparse
import math
import os
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple

import numpy as np

REPO = Path(__file__).resolve().parents[3]
if str(REPO / "bindings" / "python") not in sys.path:
    sys.path.insert(0, str(REPO / "bindings" / "python"))

import sdkvarnok as sv  # noqa: E402
from sdkvarnok import measure as sm  # noqa: E402
from sdkvarnok.simulator import FRONT_END_BANDWIDTH_HZ, VOLTS_PER_DIV  # noqa: E402

KINDS = ("sine", "square", "triangle", "pulse")
# Tolerances: frequency and period 1 %, Vpp and amplitude 3 % or 2 codes,
# duty 2 points, phase 2 degrees, rise and fall 20 %.
FREQUENCY_TOLERANCE = 0.01
LEVEL_TOLERANCE = 0.03
LEVEL_CODES = 2.0
DUTY_POINTS = 2.0
PHASE_DEGREES = 2.0
EDGE_TOLERANCE = 0.2
# The front end's 10..90 % rise time for an ideal step (60 MHz).
FRONT_END_EDGE = 0.3446 / FRONT_END_BANDWIDTH_HZ
QUANTITIES = ("freq", "period", "vpp", "amplitude", "duty", "rise", "fall", "phase")
NOISE_BANDS = ((0.0, 0.0), (0.0, 0.10), (0.10, 0.20))


def rails(zero_level: int, gain_word: int) -> Tuple[int, int]:
    """Where raw 0 and raw 255 land after the SDK's correction (our own
    computation: float32 gain, product rounded to double, truncation)."""
    if gain_word == 0:
        return 0, 255
    gain = float(np.float32(gain_word * 0.0001))

    def corrected(raw: int) -> int:
        y = (raw + zero_level - 255) * gain + (255 - zero_level)
        return min(255, max(0, int(y)))  # int() truncates toward zero

    return corrected(0), corrected(255)


@dataclass
class Case:
    index: int
    kind: str
    frequency: float
    vpp: Tuple[float, float]
    offset: Tuple[float, float]
    noise: Tuple[float, float]  # rms as a share of Vpp
    duty: float
    phase: float  # CH2's phase, degrees
    framing: bool
    seed: int = 0  # the simulator's noise
    sdk_search: bool = False
    volt_div: Tuple[int, int] = (0, 0)
    zero_level: Tuple[int, int] = (128, 128)
    time_div: int = 0

    def describe(self) -> str:
        settings = ("framing autoset" + (" after the SDK's search" if self.sdk_search else "")
                    if self.framing else
                    f"fixed vd {self.volt_div} zl {self.zero_level} tb {self.time_div}")
        return (f"#{self.index} {self.kind} {self.frequency:.6g} Hz duty {self.duty:.2f} "
                f"CH1 {self.vpp[0]:.4g} Vpp on {self.offset[0]:+.3g} V noise {self.noise[0]:.1%} "
                f"CH2 {self.vpp[1]:.4g} Vpp on {self.offset[1]:+.3g} V noise {self.noise[1]:.1%} "
                f"phase {self.phase:.1f}; {settings}")


def time_div_for(frequency: float, periods: float) -> int:
    """The time base index whose 10 divisions hold about `periods` periods."""
    series = [m * 10.0 ** e for e in range(-9, 0) for m in (1, 2, 4)][2:27]  # 4 ns .. 0.4 s
    want = periods / frequency / 10.0
    return int(np.argmin([abs(math.log(t / want)) for t in series]))


def make_cases(count: int, seed: int, sdk_search_share: float = 0.0) -> List[Case]:
    rng = np.random.default_rng(seed)
    cases = []
    for i in range(count):
        kind = KINDS[i % len(KINDS)]
        frequency = float(10 ** rng.uniform(math.log10(2.0), math.log10(30e6)))
        vpp = tuple(float(10 ** rng.uniform(-2, math.log10(40.0))) for _ in range(2))
        offset = tuple(float(rng.uniform(-0.5, 0.5) * v) for v in vpp)
        band = NOISE_BANDS[int(rng.integers(0, 4)) % 3] if rng.random() > 0.25 else (0.0, 0.0)
        noise = tuple(float(rng.uniform(*band)) for _ in range(2))
        duty = float(rng.uniform(0.05, 0.95)) if kind == "pulse" else 0.5
        phase = float(rng.uniform(-170.0, 170.0))
        framing = bool(rng.random() < 0.5)
        c = Case(i, kind, frequency, vpp, offset, noise, duty, phase, framing)  # type: ignore[arg-type]
        c.seed = seed * 1000003 + i
        c.sdk_search = framing and bool(rng.random() < sdk_search_share)
        if not framing:
            c.volt_div = tuple(int(rng.integers(0, 9)) for _ in range(2))  # type: ignore[assignment]
            c.zero_level = tuple(int(rng.integers(28, 229)) for _ in range(2))  # type: ignore[assignment]
            c.time_div = min(24, max(0, time_div_for(frequency, float(10 ** rng.uniform(0, 2)))))
        cases.append(c)
    return cases


@dataclass
class Tally:
    measurable: Dict[str, Dict[int, int]] = field(default_factory=dict)
    within: Dict[str, Dict[int, int]] = field(default_factory=dict)
    faults: List[str] = field(default_factory=list)
    # Statuses of the measurable cases not within tolerance, by quantity.
    missed: Dict[str, Dict[str, int]] = field(default_factory=dict)

    def miss(self, quantity: str, status: str) -> None:
        counts = self.missed.setdefault(quantity, {})
        counts[status] = counts.get(status, 0) + 1

    def add(self, quantity: str, band: int, ok: bool) -> None:
        self.measurable.setdefault(quantity, {}).setdefault(band, 0)
        self.within.setdefault(quantity, {}).setdefault(band, 0)
        self.measurable[quantity][band] += 1
        self.within[quantity][band] += int(ok)

    def report(self) -> str:
        lines = ["quantity   " + "".join(f"{f'noise {lo:.0%}..{hi:.0%}':>22}" for lo, hi in
                                         ((0, 0), (0, 0.1), (0.1, 0.2)))]
        for q in QUANTITIES:
            row = f"{q:<11}"
            for band in range(3):
                n = self.measurable.get(q, {}).get(band, 0)
                k = self.within.get(q, {}).get(band, 0)
                row += f"{(f'{k}/{n} ' + (f'{100.0 * k / n:5.1f} %' if n else '    -  ')):>22}"
            lines.append(row)
        lines.append("measurable but not within tolerance, by status: " + "; ".join(
            f"{q} " + ", ".join(f"{s} {n}" for s, n in sorted(self.missed[q].items()))
            for q in QUANTITIES if q in self.missed))
        lines.append(f"wrong values marked valid: {len(self.faults)}")
        lines.extend("  " + f for f in self.faults)
        return "\n".join(lines)


def noise_band(ratio: float) -> int:
    if ratio == 0.0:
        return 0
    return 1 if ratio <= 0.10 else 2


def judge(tally: Tally, case: Case, ch: int, quantity: str, m: sm.Measurement,
          reference: Optional[float], tolerance: float, measurable: bool, rails_hit: bool,
          note: str = "", checked: Optional[bool] = None) -> None:
    """Counts one quantity of one channel; a valid value on a rail it depends
    on, or outside tolerance where the reference holds (`checked`, by default
    where the quantity is measurable), is a fault."""
    band = noise_band(case.noise[ch - 1])
    what = f"CH{ch} {quantity}"
    if m.status == "valid" and rails_hit:
        tally.faults.append(f"{what} = {m.value:.6g} valid with a sample on the rail; {case.describe()}")
    if reference is None:
        return
    ok = m.status == "valid" and abs(m.value - reference) <= tolerance
    if (measurable if checked is None else checked) and m.status == "valid" and not ok:
        tally.faults.append(f"{what} = {m.value:.6g} valid, reference {reference:.6g} "
                            f"(tolerance {tolerance:.3g}){note}; {case.describe()}")
    if not measurable:
        return
    tally.add(quantity, band, ok)
    if not ok:
        tally.miss(quantity, m.status)


def level_reference(kind: str, codes: np.ndarray, truth_mid: float, frequency: float,
                    interval: float, true_vpp_codes: float) -> Optional[float]:
    """The amplitude (high - low) in codes from the samples: the medians of
    the samples either side of the signal's middle for square and pulse; a
    least-squares sine at the signal's frequency for a sine; the true swing
    for a triangle slow enough for the front end to leave its corners."""
    if kind in ("square", "pulse"):
        above, below = codes[codes > truth_mid], codes[codes < truth_mid]
        if above.size < 8 or below.size < 8:
            return None
        return float(np.median(above) - np.median(below))
    if kind == "sine":
        t = np.arange(codes.size) * interval
        w = 2 * math.pi * frequency
        basis = np.stack([np.sin(w * t), np.cos(w * t), np.ones_like(t)], axis=1)
        coef, *_ = np.linalg.lstsq(basis, codes.astype(float), rcond=None)
        return float(2.0 * math.hypot(coef[0], coef[1]))
    if kind == "triangle" and frequency <= 1e6:
        return true_vpp_codes
    return None


def position_of(zero_level: int) -> float:
    """The session's 0 V position (divisions above the centre) of a zero-level word."""
    return (127 - zero_level) / 32.0


def run_case(scope: sv.Scope, sim: sv.Simulator, case: Case, tally: Tally, lib: sv.Libraries) -> None:
    # The reset keeps the calibration the scope read at open (the default one).
    sim.reset()
    sim.set_seed(case.seed)
    for ch in (1, 2):
        sim.set_bandwidth(ch, FRONT_END_BANDWIDTH_HZ)
        sim.set_signal(ch, case.kind, case.frequency, case.vpp[ch - 1], case.offset[ch - 1],
                       0.0 if ch == 1 else case.phase, case.duty,
                       case.noise[ch - 1] * case.vpp[ch - 1])
        scope.set_channel(ch, enabled=True, coupling="dc")
    if case.framing:
        # The session's framing autoset; in the cases that ask for it, the
        # SDK's own autoset first (its captures wait 50 ms each).
        if case.sdk_search:
            scope.autoset(sv.AutosetKind.SDK)
        scope.autoset(sv.AutosetKind.FIT)
    else:
        for ch in (1, 2):
            scope.set_channel(ch, volts_per_div_index=case.volt_div[ch - 1],
                              position_div=position_of(case.zero_level[ch - 1]))
        scope.set_timebase(seconds_per_div_index=case.time_div)
        scope.set_trigger(source=sv.Source.CH1, level_volts=0.0)
    frame = scope.acquire()
    interval = frame.sample_interval
    results = {}
    railed = {}
    for ch in (1, 2):
        results[ch] = scope.measure(ch)
        codes = np.asarray(frame.codes(ch)[2:], dtype=np.int64)
        zero_level = frame.zero_levels[ch - 1]
        gain_word = int(scope.calibration[39 + ch])
        low_rail, high_rail = rails(zero_level, gain_word)
        top, bottom = bool(codes.max() >= high_rail), bool(codes.min() <= low_rail)
        railed[ch] = top or bottom
        q = frame.settings.channel(ch).volts_per_div / 32.0
        zero_code = 255 - zero_level
        vpp, noise = case.vpp[ch - 1], case.noise[ch - 1] * case.vpp[ch - 1]
        truth_mid = zero_code + case.offset[ch - 1] / q
        n = codes.size
        periods = case.frequency * n * interval
        samples_per_period = 1.0 / (case.frequency * interval)
        swing_codes = vpp / q
        # The truth reaches a rail (noise included, 3 sigma): the rail cuts it.
        reach_top = truth_mid + (swing_codes / 2 + 3 * noise / q) >= high_rail
        reach_bottom = truth_mid - (swing_codes / 2 + 3 * noise / q) <= low_rail
        r = results[ch]
        # What the samples can hold of the signal: the part of its true swing
        # within the channel's rails. A channel that sits wholly or mostly
        # beyond a rail shows a sliver or nothing of a swing that is large.
        visible_codes = (min(truth_mid + swing_codes / 2, high_rail)
                         - max(truth_mid - swing_codes / 2, low_rail))
        # Timing is measurable where the record holds two periods or more,
        # four samples a period or more (no alias), a swing of 8 codes within
        # the rails, and the signal passes its middle between the rails (the
        # crossings the timing rests on are there to be seen).
        # A valid value is held against the truth wherever the true swing
        # would be timed, visible or not: the faults stay as strict.
        timing_checked = periods >= 2.5 and samples_per_period >= 4 and swing_codes >= 8
        timed = timing_checked and visible_codes >= 8 and low_rail < truth_mid < high_rail
        judge(tally, case, ch, "freq", r.freq, case.frequency, FREQUENCY_TOLERANCE * case.frequency,
              timed, False, checked=timing_checked)
        judge(tally, case, ch, "period", r.period, 1 / case.frequency,
              FREQUENCY_TOLERANCE / case.frequency, timed, False, checked=timing_checked)
        # Vpp: the samples' own extremes.
        ref_vpp = float(codes.max() - codes.min()) * q
        judge(tally, case, ch, "vpp", r.vpp, ref_vpp, max(LEVEL_TOLERANCE * ref_vpp, LEVEL_CODES * q),
              not (top or bottom), top or bottom)
        # Amplitude: the state levels, from the samples.
        ref_amp = level_reference(case.kind, codes, truth_mid, case.frequency, interval, swing_codes)
        # A two-level signal needs states of 20 samples or more for levels
        # (shorter ones are edges and ringing).
        states = samples_per_period * min(case.duty, 1 - case.duty)
        amp_measurable = (ref_amp is not None and periods >= 1.5 and swing_codes >= 8
                          and (case.kind not in ("square", "pulse") or states >= 20)
                          and not (reach_top or reach_bottom or top or bottom))
        judge(tally, case, ch, "amplitude", r.amplitude, None if ref_amp is None else ref_amp * q,
              max(LEVEL_TOLERANCE * (ref_amp or 0) * q, LEVEL_CODES * q), amp_measurable, top or bottom)
        if case.kind in ("square", "pulse"):
            resolved = samples_per_period * min(case.duty, 1 - case.duty) >= 2 and not (top or bottom)
            judge(tally, case, ch, "duty", r.duty, 100.0 * case.duty, DUTY_POINTS,
                  timed and resolved, False, checked=timing_checked and resolved)
        # Rise and fall: 10..90 % of the swing; a sine's 0.295 and a
        # triangle's 0.4 of a period, a step's the front end's.
        edge = {"sine": 2 * math.asin(0.8) / (2 * math.pi) / case.frequency,
                "triangle": 0.4 / case.frequency if case.frequency <= 1e6 else None,
                "square": FRONT_END_EDGE, "pulse": FRONT_END_EDGE}[case.kind]
        edge_measurable = (edge is not None and timed and not (reach_top or reach_bottom)
                           and edge >= 2 * interval)
        for name in ("rise", "fall"):
            judge(tally, case, ch, name, getattr(r, name), edge,
                  EDGE_TOLERANCE * (edge or 0.0), edge_measurable, False)
    # Phase of CH2 against CH1: CH2 leads by its phase, so it crosses earlier.
    ph = sm.phase(list(frame.codes(1)[2:]), list(frame.codes(2)[2:]), sample_interval=interval,
                  reference_volts_per_div=frame.settings.ch1.volts_per_div,
                  other_volts_per_div=frame.settings.ch2.volts_per_div,
                  reference_zero_level=frame.zero_levels[0],
                  other_zero_level=frame.zero_levels[1],
                  reference_gain_word=int(scope.calibration[40]),
                  other_gain_word=int(scope.calibration[41]), libraries=lib).phase
    both_timed = all(results[ch].freq.status == "valid" for ch in (1, 2))
    expected = -case.phase
    measurable = (not (railed[1] or railed[2])
                  and case.frequency * frame.record_length * interval >= 2.5
                  and 1.0 / (case.frequency * interval) >= 8
                  and all(case.vpp[c] / (frame.settings.channel(c + 1).volts_per_div / 32) >= 8
                          for c in (0, 1)))
    if ph.status == "valid" or measurable:
        band = noise_band(max(case.noise))
        if ph.status == "valid":
            error = (ph.value - expected + 180.0) % 360.0 - 180.0
            ok = abs(error) <= PHASE_DEGREES
            if not ok and (measurable or both_timed):
                tally.faults.append(f"phase = {ph.value:.2f} valid, reference {expected:.2f}; "
                                    f"{case.describe()}")
        else:
            ok = False
        if measurable and not ok:
            tally.miss("phase", ph.status)
        if measurable:
            tally.measurable.setdefault("phase", {}).setdefault(band, 0)
            tally.within.setdefault("phase", {}).setdefault(band, 0)
            tally.measurable["phase"][band] += 1
            tally.within["phase"][band] += int(ok)


def run_slice(count: int, seed: int, lib_dir: Optional[str], sdk_search_share: float,
              part: int = 0, parts: int = 1) -> Tally:
    """The cases whose index is part modulo parts, in order, on one scope."""
    lib = sv.load(lib_dir) if lib_dir else sv.load()
    sim = sv.Simulator(lib)
    sim.reset()
    tally = Tally()
    scope = sv.Scope(0, libraries=lib)
    try:
        for index, case in enumerate(make_cases(count, seed, sdk_search_share)):
            if index % parts == part:
                run_case(scope, sim, case, tally, lib)
    finally:
        scope.close()
        sim.reset()
    return tally


def merged(tallies: List[Tally]) -> Tally:
    total = Tally()
    for t in tallies:
        for quantity, bands in t.measurable.items():
            for band, n in bands.items():
                total.measurable.setdefault(quantity, {}).setdefault(band, 0)
                total.measurable[quantity][band] += n
        for quantity, bands in t.within.items():
            for band, n in bands.items():
                total.within.setdefault(quantity, {}).setdefault(band, 0)
                total.within[quantity][band] += n
        for quantity, statuses in t.missed.items():
            for status, n in statuses.items():
                counts = total.missed.setdefault(quantity, {})
                counts[status] = counts.get(status, 0) + n
        total.faults.extend(t.faults)
    return total


def run(count: int, seed: int, lib_dir: Optional[str] = None, sdk_search_share: float = 0.0,
        workers: int = 1) -> Tally:
    """Every case; with workers > 1, in that many processes, each its own
    simulated scope taking every workers-th case. The framing autoset spends
    most of a case waiting on the acquisition cycle, so the processes share a
    core well; a case's settings then follow another case than in one run."""
    if workers <= 1:
        return run_slice(count, seed, lib_dir, sdk_search_share)
    import multiprocessing
    from concurrent.futures import ProcessPoolExecutor
    context = multiprocessing.get_context("spawn")
    with ProcessPoolExecutor(max_workers=workers, mp_context=context) as pool:
        futures = [pool.submit(run_slice, count, seed, lib_dir, sdk_search_share, part, workers)
                   for part in range(workers)]
        return merged([f.result() for f in futures])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sdk-search-share", type=float, default=0.1,
                        help="share of the framing cases that run the SDK's search first")
    parser.add_argument("--lib-dir", default=os.environ.get(sv.ENV_LIB_DIR))
    parser.add_argument("--workers", type=int, default=1,
                        help="processes sharing the cases (1: one scope takes them in order)")
    args = parser.parse_args()
    tally = run(args.cases, args.seed, args.lib_dir, args.sdk_search_share, args.workers)
    print(f"{args.cases} cases, seed {args.seed}, SDK search in {args.sdk_search_share:.0%} "
          f"of the framing cases")
    print(tally.report())
    return 1 if tally.faults else 0


if __name__ == "__main__":
    sys.exit(main())
