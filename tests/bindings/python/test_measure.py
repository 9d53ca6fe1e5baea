"""sdkvarnok.measure: the measurements with their status, phase, the framing
autoset through Scope.autoset, Scope.measure, and the simulated front end's
bandwidth."""

import math

import pytest

import sdkvarnok as sv
from sdkvarnok import buffers
from sdkvarnok.measure import QUANTITIES, measure, phase


def sine_codes(period, amplitude=64, count=10240, centre=127, degrees=0.0):
    return [round(centre + amplitude * math.sin(2 * math.pi * i / period + math.radians(degrees)))
            for i in range(count)]


def test_every_quantity_comes_with_its_status_and_unit(lib, buffer_kind):
    # 100 samples a period at 1 us: 10 kHz; 128 codes at 0.5 V/div = 2 Vpp.
    codes = buffers.as_samples(sine_codes(100))
    result = measure(codes, volts_per_div=0.5, sample_interval=1e-6, zero_level=128,
                     libraries=lib)
    assert [name for name, _ in result.items()] == list(QUANTITIES)
    assert len(QUANTITIES) == 21
    assert result.freq.status == "valid" and result.freq.unit == "Hz"
    assert result.freq.value == pytest.approx(10e3, rel=1e-3)
    assert result["vpp"].value == pytest.approx(2.0)
    assert result.mean.value == pytest.approx(0.0, abs=0.02)
    assert result.periods.value >= 100

    # A steady level: no period to measure, said so instead of a number.
    flat = measure([159] * 1000, volts_per_div=1.0, sample_interval=1e-6, libraries=lib)
    assert flat.freq.value is None and flat.freq.status == "no_signal"
    assert flat.mean.value == pytest.approx(1.0) and flat.mean.valid
    with pytest.raises(KeyError, match="accepted: high, low"):
        flat["frequency"]


def test_a_trace_on_the_rail_is_clipped_and_codes_below_zero_count_as_negative(lib):
    clipped = [min(255, c) for c in sine_codes(200, amplitude=200)]
    result = measure(clipped, volts_per_div=1.0, sample_interval=1e-6, libraries=lib)
    assert result.max.status == "clipped" and result.max.value is not None
    assert result.freq.value == pytest.approx(5e3, rel=1e-3)
    # -1 given as itself or as its 16-bit word is the same code.
    ringing = [-1, 5, -1, 5] * 50
    words = [c & 0xFFFF for c in ringing]
    kwargs = dict(volts_per_div=1.0, sample_interval=1e-6, libraries=lib)
    assert measure(ringing, **kwargs).min == measure(words, **kwargs).min
    assert measure(ringing, **kwargs).min.value < 0


@pytest.mark.parametrize("samples, options, error, match", [
    ([127] * 100, {"volts_per_div": 0.0}, ValueError, "volts_per_div"),
    ([127] * 100, {"sample_interval": -1e-6}, ValueError, "sample_interval"),
    ([127] * 100, {"zero_level": 300}, ValueError, "zero_level"),
    ([127] * 100, {"level_method": "mode"}, ValueError, "level_method must be one of histogram"),
    ([127] * 100, {"hysteresis": 0.9}, ValueError, "hysteresis"),
    ([127], {}, ValueError, "needs 2..1048576 samples"),
    ([70000, 1], {}, ValueError, "codes must lie in"),
    ([1.5, 2.0], {}, TypeError, "integer"),
])
def test_bad_arguments_name_themselves(lib, samples, options, error, match):
    kwargs = {"volts_per_div": 1.0, "sample_interval": 1e-6, **options}
    with pytest.raises(error, match=match):
        measure(samples, libraries=lib, **kwargs)


def test_phase_of_two_channels(lib):
    reference = sine_codes(200)
    later = sine_codes(200, degrees=-90.0)  # crosses a quarter period later
    result = phase(reference, later, sample_interval=1e-6, libraries=lib)
    assert result.phase.status == "valid"
    assert result.phase.value == pytest.approx(90.0, abs=2.0)
    assert result.delay.value == pytest.approx(50e-6, rel=0.03)


def test_framing_autoset_frames_a_sine_on_a_dc_offset(scope, sim):
    # 1 Vpp on 3 V DC: the SDK's autoset leaves it on the top rail.
    sim.set_signal(1, "sine", 1000.0, 1.0, offset_v=3.0)
    scope.set_channel(2, enabled=False)
    chosen = scope.autoset(sv.AutosetKind.FIT)
    framed = chosen.ch1
    assert framed.outcome in ("framed", "off_centre") and chosen.captures > 0
    assert 2.0 <= framed.divisions_tall <= 7.0 and 2.0 <= framed.periods_on_screen <= 5.0
    assert scope.settings.ch1.volts_per_div == framed.volts_per_div
    assert scope.settings.trigger_source is sv.Source.CH1
    assert chosen.ch2.outcome == "disabled"

    scope.acquire()
    measured = scope.measure(1)
    assert measured.vpp.status == "valid"  # on screen, off the rails
    assert measured.vpp.value == pytest.approx(1.0, rel=0.03)
    assert measured.mean.value == pytest.approx(3.0, abs=0.05)
    assert measured.freq.value == pytest.approx(1000.0, rel=0.01)


def test_autoset_modes_are_checked(scope):
    with pytest.raises(ValueError, match="mode"):
        scope.autoset(mode="auto")


def test_the_front_end_bandwidth_gives_edges_a_rise_time(scope, sim):
    assert sim.bandwidth(1) == 0.0  # off after a reset
    sim.set_bandwidth(1)
    assert sim.bandwidth(1) == sv.simulator.FRONT_END_BANDWIDTH_HZ
    with pytest.raises(ValueError, match="bandwidth_hz"):
        sim.set_bandwidth(1, -1.0)
    # At 5 MHz a step rises in 0.3446 / 5 MHz = 69 ns, many 8 ns samples of
    # 125 MS/s; without the limit it would rise within one sample.
    sim.set_bandwidth(1, 5e6)
    sim.set_signal(1, "square", 1e6, 2.0)
    scope.set_channel(1, volts_per_div_index=5)
    scope.set_channel(2, enabled=False)
    scope.set_timebase(seconds_per_div_index=7)
    frame = scope.acquire()
    rise = scope.measure(1).rise
    assert rise.status == "valid"
    assert rise.value == pytest.approx(0.3446 / 5e6, abs=frame.sample_interval)


def test_a_frame_measures_with_its_channels_rails(scope, sim, lib):
    # CH2's gain (9880) puts its rails inside 0..255: a square far taller
    # than the screen sits on them, and the frame's measurement knows it.
    sim.set_signal(2, "square", 1000.0, 2.0)
    scope.set_channel(1, enabled=False)
    scope.set_channel(2, enabled=True, volts_per_div_index=4)
    scope.set_timebase(seconds_per_div_index=14)
    frame = scope.acquire()
    assert scope.calibration[41] == 9880
    low, high = sv.measure.rails(frame.zero_levels[1], 9880, libraries=lib)
    codes = [int(c) for c in frame.codes(2)[2:]]
    assert max(codes) == high < 255
    assert scope.measure(2).vpp.status == "clipped"
    # The same codes without a gain word: rails at 0 and 255, as before.
    plain = measure(codes, volts_per_div=0.2, sample_interval=frame.sample_interval,
                    zero_level=frame.zero_levels[1], libraries=lib)
    assert plain.vpp.status == "valid"
    with pytest.raises(ValueError, match="gain_word"):
        measure(codes, volts_per_div=0.2, sample_interval=1e-6, gain_word=70000, libraries=lib)


def test_statistics_over_frames_are_those_of_the_valid_values(lib):
    np = pytest.importorskip("numpy")
    from sdkvarnok.errors import SdkError
    from sdkvarnok.measure import MeasureStatistics

    rng = np.random.default_rng(3)
    stats = MeasureStatistics(libraries=lib)
    frames = []
    for k in range(9):
        # Some frames run into the rails: their vpp is a clipped bound.
        amplitude = 140 if k % 3 == 2 else 50 + 3 * k
        codes = np.clip(np.round(np.array(sine_codes(97 + k, amplitude)) + rng.normal(0, 1.5, 10240)),
                        0, 255).astype(np.uint16)
        frames.append(measure(codes, volts_per_div=0.5, sample_interval=1e-6, libraries=lib))
        assert stats.add(codes, volts_per_div=0.5, sample_interval=1e-6) == frames[-1]
    result = stats.result()
    assert result.frames == stats.frames == 9
    for name, s in result.items():
        valid = [f[name].value for f in frames if f[name].status == "valid"]
        assert s.count == len(valid), name
        assert sum(s.statuses.values()) == 9, name
        assert s.last == frames[-1][name]
        if valid:
            assert s.mean == pytest.approx(np.mean(valid), rel=1e-12, abs=1e-300), name
            assert (s.minimum, s.maximum) == (min(valid), max(valid)), name
        if len(valid) > 1:
            assert s.std_dev == pytest.approx(np.std(valid, ddof=1), rel=1e-9, abs=1e-15), name
    assert result.vpp.statuses == {"valid": 6, "clipped": 3}
    assert result["frequency"] is result.freq

    # Another volts/div is another measurement: refused, the record as it was.
    with pytest.raises(SdkError, match="different settings"):
        stats.add(codes, volts_per_div=1.0, sample_interval=1e-6)
    assert stats.frames == 9 and stats.result().freq == result.freq
    stats.reset()
    assert stats.frames == 0 and stats.result().freq.mean is None
    stats.add(codes, volts_per_div=1.0, sample_interval=1e-6)
    assert stats.frames == 1 and stats.result().freq.std_dev is None
