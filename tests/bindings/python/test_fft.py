"""sdkvarnok.measure's spectrum against numpy.fft and scipy.signal's windows on
the same samples: a tone's level and frequency, the scalloping of a tone
between bins, a square wave's odd harmonics, THD of known harmonics, ENOB of
an ideal 8-bit converter, the power average and the refusals."""

import math
import types

import numpy as np
import pytest
from scipy.signal import get_window

from sdkvarnok.errors import SdkError
from sdkvarnok.measure import (WINDOWS, SpectrumAverage, fit_length, spectrum,
                               spectrum_of_volts)

FS = 1e6
N = 4096


@pytest.fixture(autouse=True)
def needs_spectrum(lib):
    if not lib.has_spectrum:
        pytest.skip("this build of the measurement library has no spectrum")


def tone(cycles, amplitude=0.5, count=N, phase=0.3):
    return amplitude * np.sin(2 * np.pi * cycles * np.arange(count) / count + phase)


def numpy_vrms(volts, window):
    """The spectrum as Vrms per bin, the window's coherent gain applied."""
    w = get_window(window, volts.size)
    a = np.abs(np.fft.rfft(volts * w)) / w.sum()
    power = 2 * a * a
    power[0] /= 2
    power[-1] /= 2
    return np.sqrt(power)


def scalloping_db(window, count=N):
    """scipy's window's loss for a tone half-way between bins."""
    w = get_window(window, count)
    return -20 * np.log10(abs(np.sum(w * np.exp(-1j * np.pi * np.arange(count) / count))) / w.sum())


def db(x):
    return 20 * np.log10(np.maximum(x, 1e-300))


@pytest.mark.parametrize("window", list(WINDOWS))
def test_a_coherent_tone_reads_as_numpy_and_scipy_give_it(lib, window):
    volts = tone(401, 0.5) + tone(1207, 0.002) + 0.1
    s = spectrum_of_volts(volts, sample_interval=1 / FS, full_scale=2.0, window=window,
                          unit="vrms", libraries=lib)
    reference = numpy_vrms(volts, window)
    assert s.frequencies.shape == s.magnitude.shape == (N // 2 + 1,)
    assert s.frequencies[1] == pytest.approx(FS / N)
    # Every bin that holds a line or its lobe agrees within 0.001 dB, and the
    # floor of single precision lies 120 dB below the tone.
    strong = reference > 1e-4
    assert np.max(np.abs(db(s.magnitude[strong]) - db(reference[strong]))) < 1e-3
    assert np.max(np.abs(s.magnitude - reference)) < 0.5 * 1e-6
    line = s.peaks[0]
    assert abs(db(line.amplitude / (0.5 / math.sqrt(2)))) < 0.05
    assert abs(line.bin - 401) < 0.05
    assert line.frequency == pytest.approx(401 * FS / N, abs=0.05 * FS / N)
    assert abs(db(s.peaks[1].amplitude / (0.002 / math.sqrt(2)))) < 0.05
    # The same record in dBV and dBFS: 0 dBFS is a 2 Vpp sine (0.707 Vrms).
    in_dbfs = spectrum_of_volts(volts, sample_interval=1 / FS, full_scale=2.0, window=window,
                                unit="dbfs", libraries=lib)
    assert in_dbfs.peaks[0].level == pytest.approx(db(0.5), abs=0.05)
    in_dbv = spectrum_of_volts(volts, sample_interval=1 / FS, full_scale=2.0, window=window,
                               unit="dbv", libraries=lib)
    assert in_dbv.magnitude[401] == pytest.approx(db(reference[401]), abs=1e-3)


@pytest.mark.parametrize("window", list(WINDOWS))
@pytest.mark.parametrize("offset", [0.5, 0.27])
def test_a_tone_between_bins_loses_no_more_than_the_windows_scalloping(lib, window, offset):
    volts = tone(700 + offset, 0.5)
    s = spectrum_of_volts(volts, sample_interval=1 / FS, full_scale=2.0, window=window,
                          unit="vrms", libraries=lib)
    true_rms = 0.5 / math.sqrt(2)
    loss = -db(s.magnitude.max() / true_rms)
    assert -0.01 < loss <= scalloping_db(window) + 0.01
    # The peak list makes the loss good and finds the line between the bins.
    assert abs(db(s.peaks[0].amplitude / true_rms)) < 0.05
    assert abs(s.peaks[0].bin - (700 + offset)) < 0.05


def test_a_square_wave_has_odd_harmonics_of_one_over_n(lib):
    count, period = 16384, 512  # 32 periods
    volts = np.where(np.arange(count) % period < period // 2, 1.0, -1.0)
    s = spectrum_of_volts(volts, sample_interval=1 / FS, full_scale=4.0,
                          window="blackmanharris", unit="vrms", peaks=6, libraries=lib)
    fundamental = count // period
    lines = sorted(s.peaks[:4], key=lambda p: p.bin)
    assert [round(p.bin / fundamental) for p in lines] == [1, 3, 5, 7]
    first = lines[0].amplitude
    assert abs(db(first / (4 / math.pi / math.sqrt(2)))) < 0.05
    for p, n in zip(lines, (1, 3, 5, 7)):
        assert abs(p.bin - n * fundamental) < 0.05
        assert abs(db(p.amplitude * n / first)) < 0.05
    # No even harmonic stands above the window's side lobes.
    for n in (2, 4, 6):
        assert db(s.magnitude[n * fundamental] / first) < -90


@pytest.mark.parametrize("window,cycles", [("blackmanharris", 211), ("blackmanharris", 211.37),
                                           ("hann", 211), ("rectangular", 211),
                                           ("flattop", 211.5)])
def test_thd_of_a_sine_with_known_harmonics(lib, window, cycles):
    harmonics = {2: 10 ** (-50 / 20), 3: 10 ** (-46 / 20), 5: 10 ** (-60 / 20)}  # re the fundamental
    volts = tone(cycles, 0.8)
    for n, ratio in harmonics.items():
        volts = volts + tone(n * cycles, 0.8 * ratio, phase=0.1 * n)
    s = spectrum_of_volts(volts, sample_interval=1 / FS, full_scale=2.0, window=window,
                          harmonics=7, libraries=lib)
    expected = 10 * math.log10(sum(r * r for r in harmonics.values()))
    assert s.figures.thd.status == "valid"
    assert abs(s.figures.thd.value - expected) < 0.1
    assert s.figures.thd_percent.value == pytest.approx(100 * 10 ** (expected / 20), rel=0.012)
    assert abs(s.figures.sfdr.value - 46) < 0.1
    assert s.figures.harmonics == 6
    assert s.figures.frequency.value == pytest.approx(cycles * FS / N, abs=0.05 * FS / N)
    # Noise is the window's leakage of the tone between bins (or the floor of
    # single precision): SINAD is THD's own.
    assert abs(s.figures.sinad.value + expected) < 0.1
    assert s.figures.snr.value > 75


@pytest.mark.parametrize("window", ["rectangular", "blackmanharris", "hann"])
def test_an_ideal_8_bit_converter_reads_8_bits(lib, window):
    # A sine just inside the 256 codes, 1021 periods (prime) in 16384 samples:
    # the rounding error is spread evenly over the codes.
    count = 16384
    codes = np.round(127.5 + 126.9 * np.sin(2 * np.pi * 1021 * np.arange(count) / count + 0.2))
    s = spectrum(codes.astype(np.int64), volts_per_div=0.5, sample_interval=1 / FS,
                 zero_level=128, window=window, libraries=lib)
    f = s.figures
    assert f.enob.status == "valid"
    assert abs(f.enob.value - 8) < 0.05
    # SINAD of a full-scale sine: 6.02 x 8 + 1.76 dB, less the 0.04 dB this
    # sine lies below full scale.
    expected_sinad = 6.02 * 8 + 1.76 + 20 * math.log10(126.9 / 128)
    assert abs(f.sinad.value - expected_sinad) < 0.05 * 6.02
    assert abs((f.sinad.value - 1.76 - 20 * math.log10(126.9 / 128)) / 6.02 - 8) < 0.05
    assert s.full_scale == 4.0  # 8 divisions of 0.5 V
    assert f.amplitude.value == pytest.approx(126.9 / 64 / math.sqrt(2), rel=1e-3)


def test_statuses_of_the_figures(lib):
    codes = np.round(127.5 + 140 * np.sin(2 * np.pi * 101 * np.arange(N) / N)).clip(0, 255)
    clipped = spectrum(codes.astype(np.int64), volts_per_div=1.0, sample_interval=1e-6,
                       libraries=lib)
    assert clipped.figures.enob.status == "clipped" and clipped.figures.enob.value is not None
    few = spectrum_of_volts(tone(2.5), sample_interval=1e-6, full_scale=2.0, libraries=lib)
    assert few.figures.thd.status == "too_few_periods" and few.figures.thd.value is None
    flat = spectrum_of_volts(np.full(N, 0.25), sample_interval=1e-6, full_scale=2.0,
                             libraries=lib)
    assert flat.figures.snr.status == "no_fundamental" and flat.figures.snr.value is None
    railed = spectrum_of_volts(tone(101, 1.0), sample_interval=1e-6, full_scale=2.0,
                               rails=(-0.99, 0.99), libraries=lib)
    assert railed.figures.sinad.status == "clipped"


def test_the_power_average_over_frames(lib):
    rng = np.random.default_rng(7)
    frames = [tone(301, 0.5) + rng.normal(0, 0.01, N) for _ in range(16)]
    average = SpectrumAverage(window="hann", libraries=lib)
    for frame in frames:
        average.add_volts(frame, sample_interval=1e-6, full_scale=2.0)
    result = average.result(unit="vrms")
    reference = np.sqrt(np.mean([numpy_vrms(f, "hann") ** 2 for f in frames], axis=0))
    assert result.frames == 16 and average.frames == 16
    assert np.max(np.abs(result.magnitude - reference)) < 1e-6
    # Averaging steadies the noise floor: its spread shrinks by about 4 (sqrt 16).
    single = spectrum_of_volts(frames[0], sample_interval=1e-6, full_scale=2.0, window="hann",
                               unit="dbv", libraries=lib)
    floor = slice(600, 2000)
    averaged_db = average.result(unit="dbv").magnitude[floor]
    assert np.std(averaged_db) < np.std(single.magnitude[floor]) / 2.5
    assert result.figures.snr.value == pytest.approx(
        10 * math.log10((0.5 ** 2 / 2) / 0.01 ** 2), abs=0.3)

    with pytest.raises(SdkError, match="different settings"):
        average.add_volts(frames[0], sample_interval=2e-6, full_scale=2.0)
    with pytest.raises(SdkError, match="different settings"):
        average.add_volts(frames[0][:2048], sample_interval=1e-6, full_scale=2.0)
    assert average.frames == 16
    with pytest.raises(SdkError, match="no frame"):
        SpectrumAverage(libraries=lib).result()


def test_refusals_name_the_argument_and_the_accepted_range(lib):
    assert fit_length(10238, libraries=lib) == 10000
    assert fit_length(32768, libraries=lib) == 32768
    with pytest.raises(ValueError, match="volts: a spectrum takes an even count"):
        spectrum_of_volts(np.zeros(1022), sample_interval=1e-6, full_scale=1.0, libraries=lib)
    with pytest.raises(ValueError, match="not 0"):
        spectrum_of_volts(np.zeros(0), sample_interval=1e-6, full_scale=1.0, libraries=lib)
    with pytest.raises(ValueError, match="samples: a spectrum takes"):
        spectrum([128] * 1000 + [1], volts_per_div=1.0, sample_interval=1e-6, libraries=lib)
    bad = tone(101)
    bad[17] = np.nan
    with pytest.raises(ValueError, match="finite"):
        spectrum_of_volts(bad, sample_interval=1e-6, full_scale=1.0, libraries=lib)
    with pytest.raises(ValueError, match="window must be one of rectangular, hann"):
        spectrum_of_volts(tone(101), sample_interval=1e-6, full_scale=1.0, window="hamming",
                          libraries=lib)
    with pytest.raises(ValueError, match="harmonics"):
        spectrum_of_volts(tone(101), sample_interval=1e-6, full_scale=1.0, harmonics=1,
                          libraries=lib)
    with pytest.raises(ValueError, match="sample_interval"):
        spectrum_of_volts(tone(101), sample_interval=0.0, full_scale=1.0, libraries=lib)


def test_a_frame_of_the_simulated_scope_gives_its_spectrum(scope, sim):
    # 1 V/div, a 6 Vpp sine; 125 MS/s at time base 7 (8 ns): 1 MHz is 80 periods
    # in the 10000 samples the spectrum takes of the frame.
    sim.set_signal(1, "sine", 1e6, 6.0)
    scope.set_channel(1, volts_per_div_index=6)
    scope.set_channel(2, enabled=False)
    scope.set_timebase(seconds_per_div_index=7)
    frame = scope.acquire()
    s = frame.spectrum(1, window="hann", unit="dbv")
    assert s.magnitude.size == 10000 // 2 + 1
    assert s.window == "hann" and s.unit == "dbv" and s.full_scale == 8.0
    assert s.figures.frequency.status == "valid"
    assert s.figures.frequency.value == pytest.approx(1 / (frame.sample_interval * 10000) * 80,
                                                      rel=2e-3)
    assert s.peaks[0].level == pytest.approx(20 * math.log10(3.0 / math.sqrt(2)), abs=0.2)
    assert 6.5 < s.figures.enob.value < 8.0


# A fundamental between bins leaks past its lobe through the side lobes of
# the rectangular (-13 dB) and Hann (-31 dB) windows: those two take it on a bin.
@pytest.mark.parametrize("window,fundamental", [("rectangular", 301), ("hann", 301),
                                                ("blackmanharris", 301.5), ("flattop", 301.5)])
def test_sfdr_reads_a_spur_between_bins_at_its_own_amplitude_beside_a_dc_level(
        lib, window, fundamental):
    volts = tone(fundamental, 0.7) + tone(907.31, 0.7e-3) + 0.4
    s = spectrum_of_volts(volts, sample_interval=1 / FS, full_scale=2.0, window=window,
                          libraries=lib)
    assert s.figures.sfdr.status == "valid"
    assert abs(s.figures.sfdr.value - 60.0) < 0.1


def test_under_a_period_of_the_simulated_scopes_sine_has_no_figures(scope, sim):
    # Its 1 kHz sine at 40 us/div: the 10000 samples hold under a period, which
    # sits in DC's lobe; the converter's spurs past it are no fundamental.
    sim.set_signal(1, "sine", 1e3, 2.0)
    scope.set_channel(1, volts_per_div_index=5)
    scope.set_channel(2, enabled=False)
    scope.set_timebase(seconds_per_div_index=12)
    frame = scope.acquire()
    assert frame.sample_interval * 10000 < 1e-3
    for window in WINDOWS:
        f = frame.spectrum(1, window=window).figures
        for figure in (f.frequency, f.thd, f.sinad, f.enob):
            assert figure.status == "too_few_periods" and figure.value is None, window


@pytest.mark.parametrize("periods,offset,status", [
    (0.3, 0.0, "too_few_periods"), (0.8, 0.6, "too_few_periods"),
    (1.5, 0.0, "too_few_periods"), (3.0, 0.0, "too_few_periods"), (16.0, 0.6, "valid")])
def test_a_tone_slower_than_the_record_takes_no_spur_as_its_fundamental(lib, periods, offset,
                                                                          status):
    volts = tone(periods, 0.5) + tone(1601, 0.005) + offset
    f = spectrum_of_volts(volts, sample_interval=1 / FS, full_scale=2.0, libraries=lib).figures
    assert f.sinad.status == status
    if status == "valid":
        assert f.sfdr.value == pytest.approx(40.0, abs=0.1)
        assert f.frequency.value == pytest.approx(periods * FS / N, abs=0.05 * FS / N)


@pytest.mark.parametrize("call", [
    lambda lib: fit_length(N, libraries=lib),
    lambda lib: spectrum([128] * N, volts_per_div=1.0, sample_interval=1 / FS, libraries=lib),
    lambda lib: spectrum_of_volts(np.zeros(N), sample_interval=1 / FS, full_scale=2.0,
                                  libraries=lib),
    lambda lib: SpectrumAverage(libraries=lib),
], ids=["fit_length", "spectrum", "spectrum_of_volts", "SpectrumAverage"])
def test_a_build_without_the_spectrum_is_refused_before_any_call(call):
    """The Windows build's measurement library leaves the spectrum out: each
    entry says so before it reaches for a call the library lacks."""
    without = types.SimpleNamespace(has_spectrum=False)
    with pytest.raises(SdkError, match="has no spectrum"):
        call(without)
