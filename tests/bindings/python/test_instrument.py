"""sdkvarnok.Scope, the instrument on the session library, against the
simulated device: opening, settings in units and their refusals, frames,
roll then acquire, each failure reason, measurement names, recording and
signals, and what mypy makes of code that uses it."""

import math
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest
from conftest import REPO, build_dir

np = pytest.importorskip("numpy")
import sdkvarnok as sv  # noqa: E402


@pytest.fixture
def inst(lib, sim):
    with sv.Scope(0, libraries=lib) as scope:
        yield scope


# ---- opening and closing -------------------------------------------------------


def test_a_scope_is_open_when_made_and_says_what_it_is(inst):
    assert not inst.closed
    assert list(inst.calibration[40:42]) == [10120, 9880]  # read at open
    text = repr(inst)
    assert "device 0, open" in text and "CH1 1 V/div DC" in text and "100 us/div" in text
    assert inst.timing is sv.Timing.DEVICE  # the simulator in instant timing


@pytest.mark.parametrize("fault,error", [
    ("absent", sv.DeviceNotFoundError), ("calibration_fails", sv.CalibrationError)])
def test_a_scope_that_cannot_open_raises(lib, sim, fault, error):
    if fault == "absent":
        sim.set_device_present(0, False)
    else:
        sim.set_fault(fault)
    with pytest.raises(error) as raised:
        sv.Scope(0, libraries=lib)
    assert isinstance(raised.value, sv.SessionError)


@pytest.mark.parametrize("call", [
    lambda s: s.acquire(), lambda s: s.settings, lambda s: s.set_channel(1, enabled=False),
    lambda s: s.roll_step(), lambda s: s.measure(1), lambda s: s.autoset(),
    lambda s: s.record("x.h5", frames=1), lambda s: s.open()])
def test_every_use_after_close_raises(lib, sim, call):
    with sv.Scope(0, libraries=lib) as scope:
        pass
    assert scope.closed and "closed" in repr(scope)
    with pytest.raises(sv.ScopeClosedError):
        call(scope)
    scope.close()  # twice does nothing


# ---- settings ----------------------------------------------------------------


def test_the_series_are_the_sessions(inst):
    assert inst.volts_per_div_series == (0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0)
    assert len(inst.seconds_per_div_series) == 25
    assert inst.seconds_per_div_series[0] == 4e-9 and inst.seconds_per_div_series[-1] == 0.4
    assert (sv.Coupling.AC.token, sv.Interpolation.SINC.label, sv.RecordFormat.HDF5.json_name) \
        == ("ac", "sin(x)/x", "hdf5")
    # The package's volts/div ladder is the same table, under both its names.
    from sdkvarnok import VOLTS_PER_DIV
    from sdkvarnok.simulator import VOLTS_PER_DIV as SIMULATOR_VOLTS_PER_DIV
    assert VOLTS_PER_DIV is SIMULATOR_VOLTS_PER_DIV
    assert VOLTS_PER_DIV == inst.volts_per_div_series
    from sdkvarnok import conversion
    assert conversion.volts_per_div(5) == 0.5 and conversion.volts_per_div(99) == 5.0


def test_settings_in_units_reach_the_device(inst, sim):
    inst.set_channel(1, volts_per_div=0.5, coupling=sv.Coupling.AC, position_div=1.5)
    inst.set_channel(2, volts_per_div_index=3, coupling="gnd")
    inst.set_timebase(seconds_per_div=200e-6, record_length=32768)
    inst.set_trigger(source=sv.Source.CH2, slope=sv.Slope.FALLING, level_volts=0.1,
                     position_percent=25, sweep="normal")
    s = inst.settings
    assert (s.ch1.volts_per_div, s.ch1.coupling, s.ch1.position_div) == (0.5, sv.Coupling.AC, 1.5)
    assert (s.ch2.volts_per_div, s.ch2.coupling) == (0.1, sv.Coupling.GND)
    assert (s.seconds_per_div, s.record_length) == (200e-6, 32768)
    assert (s.trigger_source, s.slope, s.trigger_level_volts, s.trigger_position_percent,
            s.sweep) == (sv.Source.CH2, sv.Slope.FALLING, 0.1, 25, sv.Sweep.NORMAL)
    inst.apply()
    device = sim.settings()
    assert (device.ch1VoltDiv, device.ch2VoltDiv, device.timeDiv) == (5, 3, 14)
    assert device.hTriggerPos == 25


@pytest.mark.parametrize("call,words", [
    (lambda s: s.set_channel(1, volts_per_div=0.3), ["200 mV", "500 mV"]),
    (lambda s: s.set_timebase(seconds_per_div=3e-4), ["200 µs", "400 µs"]),
    (lambda s: s.set_timebase(seconds_per_div=1.0), ["400 ms"]),
    (lambda s: s.set_channel(2, position_div=4.5), ["position"]),
    (lambda s: s.set_timebase(record_length=5000), ["10240", "32768"]),
    (lambda s: s.set_trigger(level_volts=80.0), ["level"]),
    (lambda s: s.set_trigger(position_percent=101), ["position"]),
    (lambda s: s.set_channel(1, coupling="xx"), ["dc", "ac", "gnd"]),
    (lambda s: s.set_channel(1, volts_per_div_index=9), ["0 .. 8"]),
])
def test_a_refused_setting_names_the_accepted_values_and_changes_nothing(inst, call, words):
    before = inst.settings
    with pytest.raises(sv.SettingError) as raised:
        call(inst)
    for word in words:
        assert word in str(raised.value)
    assert inst.settings == before


def test_numpy_numbers_are_taken_where_python_numbers_are(inst, tmp_path):
    inst.set_channel(np.int64(1), volts_per_div_index=np.int64(3), enabled=np.bool_(True))
    inst.set_channel(2, volts_per_div=np.float32(0.5), position_div=np.float64(1.0))
    inst.set_timebase(seconds_per_div_index=np.int32(13), record_length=np.int64(32768))
    inst.set_trigger(position_percent=np.int16(30), level_volts=np.float32(0.25))
    s = inst.settings
    assert (s.ch1.volts_per_div, s.ch2.volts_per_div, s.ch2.position_div) == (0.1, 0.5, 1.0)
    assert (s.record_length, s.trigger_position_percent, s.trigger_level_volts) == (32768, 30,
                                                                                    0.25)
    assert inst.acquire(timeout=np.float32(2.0)).record_length == 32768
    assert inst.record(tmp_path / "run.csv", frames=np.int64(1)).frames_written == 1
    assert len(list(inst.roll_stream(points=np.int64(3)))) == 3
    with pytest.raises(TypeError, match="volts_per_div_index must be an int"):
        inst.set_channel(1, volts_per_div_index=np.float64(3))


def test_nearest_rounds_on_request(inst):
    inst.set_channel(1, volts_per_div=0.45, nearest=True)
    inst.set_timebase(seconds_per_div=1.1e-4, nearest=True)
    assert (inst.settings.ch1.volts_per_div, inst.settings.seconds_per_div) == (0.5, 1e-4)


@pytest.mark.parametrize("call,pointer", [
    (lambda s: s.set_channels(ch1_volt_div=5), "set_channel(1, volts_per_div="),
    (lambda s: s.set_channel(1, volt_div=5), "volts_per_div_index"),
    (lambda s: s.set_timebase(time_div=10), "seconds_per_div_index"),
    (lambda s: s.set_timebase(trigger_setting=1), "set_trigger(slope="),
    (lambda s: s.set_positions(ch1_zero_level=100), "position_div"),
    (lambda s: s.roll(), "roll_step()"),
    (lambda s: s.acquire("auto"), "set_trigger(sweep="),
    (lambda s: s.autoset(apply=False), "autoset()"),
])
def test_the_old_index_calls_name_the_new_one(inst, call, pointer):
    with pytest.raises((TypeError, AttributeError)) as raised:
        call(inst)
    assert pointer in str(raised.value)


@pytest.mark.parametrize("statement,pointer", [
    ("import sdkvarnok.scope", "sdkvarnok.Scope (settings in V and s"),
    ("from sdkvarnok.scope import Scope", "sdkvarnok.Scope (settings in V and s"),
    ("from sdkvarnok.streams import roll", "Scope.roll_stream(duration=..., points=...)"),
    ("from sdkvarnok import Waveform", "sdkvarnok.Frame (Scope.acquire()"),
    ("from sdkvarnok import Settings", "sdkvarnok.ScopeSettings"),
    ("from sdkvarnok import AutosetResult", "sdkvarnok.AutosetReport"),
    ("from sdkvarnok.recording import record_scope", "Scope(0).record(path, frames="),
])
def test_the_records_level_session_is_gone_with_a_pointer_to_the_new_api(statement, pointer):
    with pytest.raises(ImportError, match=r"is gone; use") as raised:
        exec(statement, {})
    assert pointer in str(raised.value)


# ---- frames ------------------------------------------------------------------


def test_a_frame_in_codes_volts_and_seconds(inst):
    inst.set_channel(1, volts_per_div=0.5)
    frame = inst.acquire(timeout=2.0)
    codes, volts, times = frame.codes(1), frame.volts(1), frame.times()
    assert (codes.dtype, volts.dtype, times.dtype) == (np.uint16, np.float64, np.float64)
    assert len(codes) == len(volts) == len(times) == frame.record_length == 10240
    # 32 codes a division at 0.5 V/div; CH1 is the simulator's 2 Vpp sine.
    zero = codes.astype(float) - volts / (0.5 / 32)
    assert np.ptp(zero) < 1e-9  # one 0 V line for every sample
    assert np.ptp(volts) == pytest.approx(2.0, abs=0.1)
    assert times[frame.trigger_index] == 0.0
    assert times[1] - times[0] == pytest.approx(frame.sample_interval)
    assert frame.number == 1 and frame.forced in (True, False)
    assert abs(frame.utc.timestamp() - time.time()) < 60
    with pytest.raises(ValueError):
        volts[0] = 1.0  # the frame's arrays are read-only
    # The frame keeps the settings it was taken with.
    inst.set_channel(1, volts_per_div=1.0)
    assert frame.settings.ch1.volts_per_div == 0.5
    assert inst.acquire().number == 2


def test_a_channel_that_is_off_has_no_trace(inst):
    inst.set_channel(2, enabled=False)
    frame = inst.acquire()
    assert len(frame.codes(1)) == frame.record_length
    with pytest.raises(sv.StateError, match="CH2 was off"):
        frame.volts(2)
    with pytest.raises(sv.StateError):
        inst.measure(2)


def test_roll_then_acquire_needs_no_extra_call(inst, sim):
    inst.set_timebase(seconds_per_div=1e-3)
    points = list(inst.roll_stream(points=100))
    assert [p.number for p in points] == list(range(1, 101))
    assert points[1].time - points[0].time == pytest.approx(1e-3 / 50)
    # On the device's clock the points are the 1 kHz sine, not one instant.
    assert len({p.ch1_code for p in points}) > 10
    assert max(p.ch1_volts for p in points) == pytest.approx(1.0, abs=0.1)
    assert inst.roll_step().number == 101
    assert inst.settings.display_mode is sv.DisplayMode.ROLL
    inst.set_trigger(sweep=sv.Sweep.NORMAL)  # a real trigger, no forcing
    frame = inst.acquire(timeout=2.0)
    assert not frame.forced and inst.settings.display_mode is sv.DisplayMode.YT
    points = list(inst.roll_stream(duration=10e-3))  # a point every 20 us at 1 ms/div
    assert len(points) == 500
    ch1, ch2 = inst.roll_points
    assert ch1.dtype == np.uint16 and len(ch2) == 501


def test_roll_points_carry_their_envelope_and_say_when_they_alias(inst, sim):
    # A 1 kHz sine at 100 ms/div (a point every 2 ms): the codes alias it to
    # a steady level, the envelope is its swing; a 2 Hz sine on CH2 is held
    # by its points, its envelope hugging them.
    sim.set_signal(1, "sine", 1000.0, 2.0)
    sim.set_signal(2, "sine", 2.0, 2.0)
    inst.set_timebase(seconds_per_div=100e-3)
    points = list(inst.roll_stream(points=300))
    last = points[-1]
    assert last.ch1_aliased and not last.ch2_aliased
    codes = [p.ch1_code for p in points[5:]]
    assert max(codes) - min(codes) <= 3
    assert max(p.ch1_max for p in points) - min(p.ch1_min for p in points) == \
        pytest.approx(2.0, abs=0.25)
    for p in points:
        assert p.ch1_min_code <= p.ch1_code <= p.ch1_max_code
        assert p.ch2_min is not None and p.ch2_min <= p.ch2_volts <= p.ch2_max
        assert p.ch2_max - p.ch2_min < 0.1
    assert inst.roll_aliased == (True, False)
    (lo1, hi1), (lo2, hi2) = inst.roll_envelope
    assert lo1.dtype == np.uint16 and len(hi2) == 501
    assert list(lo1[-300:]) == [p.ch1_min_code for p in points]
    assert list(hi2[-300:]) == [p.ch2_max_code for p in points]
    assert all(code == 300 for code in lo1[:-300])
    # No value of CH1's aliased points is valid.
    assert not any(value.valid for _, value in inst.measure(1).items())
    # An envelope of a channel that is off has no volts.
    inst.set_channel(2, enabled=False)
    point = inst.roll_step()
    assert point.ch2_min is None and point.ch2_max is None


@pytest.mark.parametrize("prepare,error", [
    (lambda s, sim: (s.set_trigger(sweep="normal", level_volts=3.0)), sv.NoTriggerError),
    (lambda s, sim: (s.set_trigger(sweep="normal"), sim.set_fault("capture_stuck")),
     sv.CaptureStuckError),
    (lambda s, sim: sim.set_fault("unplugged"), sv.DeviceGoneError),
    (lambda s, sim: sim.set_fault("gone_at_readout"), sv.DeviceGoneError),
    (lambda s, sim: sim.set_fault("read_fails"), sv.ReadFailedError),
], ids=["no-trigger", "capture-stuck", "unplugged", "gone-at-readout", "read-fails"])
def test_each_reason_has_its_error_and_no_stale_frame_stays(lib, sim, prepare, error):
    codes = {sv.NoTriggerError: "SES_ERR_NO_TRIGGER", sv.CaptureStuckError: "SES_ERR_CAPTURE_STUCK",
             sv.DeviceGoneError: "SES_ERR_DEVICE_GONE", sv.ReadFailedError: "SES_ERR_READ_FAILED"}
    with sv.Scope(0, libraries=lib, timing=sv.Timing.DEVICE) as scope:
        scope.acquire()
        prepare(scope, sim)
        with pytest.raises(error) as raised:
            scope.acquire(timeout=0.5)
        assert type(raised.value) is error and raised.value.code == codes[error]
        with pytest.raises(sv.StateError):
            scope.measure(1)  # the frame before the failure is gone


def test_one_failed_readout_is_read_again(inst, sim):
    inst.acquire()
    sim.set_fault("read_fails_once")
    assert inst.acquire(timeout=0.5).number == 2


@pytest.mark.parametrize("fault,error,code", [
    ("unplugged", sv.DeviceGoneError, "SES_ERR_DEVICE_GONE"),
    ("read_fails", sv.ReadFailedError, "SES_ERR_READ_FAILED"),
])
def test_roll_on_a_failing_device_raises_its_error(inst, sim, fault, error, code):
    inst.roll_step()
    sim.set_fault(fault)
    with pytest.raises(error) as raised:
        list(inst.roll_stream(points=10))
    assert type(raised.value) is error and raised.value.code == code


# ---- autoset and measurements -------------------------------------------------------


def test_autoset_reports_in_units(inst):
    report = inst.autoset(sv.AutosetKind.FIT)
    assert report.ch1.outcome == "framed" and report.ch1.found_signal
    assert report.ch1.volts_per_div == 0.5  # 2 Vpp: 4 divisions tall
    assert report.ch1.frequency == pytest.approx(1000.0)
    assert report.settings == inst.settings
    assert inst.settings.seconds_per_div == report.seconds_per_div
    assert inst.autoset("sdk").kind is sv.AutosetKind.SDK
    inst.set_channel(2, position_div=1.5)
    inst.set_trigger(level_volts=0.25)
    inst.autoset(keep_positions=True, keep_trigger_level=True)
    assert (inst.settings.ch2.position_div, inst.settings.trigger_level_volts) == (1.5, 0.25)


def test_measurements_have_full_names_and_the_short_ones(inst):
    inst.set_timebase(seconds_per_div=1e-3)
    inst.acquire()
    m = inst.measure(1)
    assert m.channel == 1 and m.samples > 0
    assert m.frequency.value == pytest.approx(1000.0, rel=1e-3) and m.frequency.unit == "Hz"
    assert m.peak_to_peak.value == pytest.approx(2.0, abs=0.1) and m.peak_to_peak.unit == "V"
    for short, full in sv.instrument.SHORT_NAMES.items():
        assert getattr(m, short) is getattr(m, full) is m[short] is m[full]
    assert [name for name, _ in m.items()] == list(sv.instrument.QUANTITY_NAMES)
    with pytest.raises(KeyError, match="accepted"):
        m["speed"]
    phase = inst.measure_phase()
    assert phase.delay.unit == "s"


def test_statistics_over_frames_of_each_channel_that_is_on(inst, sim):
    sim.set_signal(1, "sine", 1000.0, 2.0, 0.0, 0.0, 0.5, 0.05)
    inst.set_channel(2, enabled=False)
    inst.set_timebase(seconds_per_div=1e-3)
    stats = inst.measure_stats(frames=5)
    assert list(stats) == [1]
    s = stats[1]
    assert s.frames == 5
    assert s.freq.count + sum(n for k, n in s.freq.statuses.items() if k != "valid") == 5
    assert s.frequency.mean == pytest.approx(1000.0, rel=1e-3)
    assert s.vpp.count == 5 and s.vpp.std_dev > 0.0  # the noise moves the extremes
    assert s.vpp.minimum <= s.vpp.mean <= s.vpp.maximum
    # The last frame measured is the session's last frame.
    last = inst.measure(1)
    assert s.vpp.last.value == pytest.approx(last.peak_to_peak.value)
    assert s.freq.last.status == last.frequency.status
    for bad, error in ((0, ValueError), (2.5, TypeError), (True, TypeError)):
        with pytest.raises(error, match="frames"):
            inst.measure_stats(frames=bad)


def test_phase_statistics_average_the_angle_across_the_half_turn(inst, sim):
    # CH2 half a turn from CH1, with a little noise: the phase reads either
    # side of +-180 degrees from frame to frame.
    sim.set_signal(1, "sine", 1000.0, 2.0, 0.0, 0.0, 0.5, 0.01)
    sim.set_signal(2, "sine", 1000.0, 1.0, 0.0, 180.0, 0.5, 0.01)
    inst.set_channel(2, enabled=True)
    inst.set_timebase(seconds_per_div=1e-3)
    stats = inst.phase_stats(frames=6)
    assert stats.frames == 6 and stats.phase.count == 6, stats
    assert stats.phase.unit == "deg" and stats.delay.unit == "s"
    assert abs(stats.phase.mean) > 178.0 and stats.phase.std_dev < 1.0, stats.phase
    assert stats.phase.minimum <= stats.phase.mean <= stats.phase.maximum
    # The delay is half a period either way, averaged likewise.
    assert abs(stats.delay.mean) == pytest.approx(0.5e-3, rel=0.01), stats.delay
    with pytest.raises(ValueError, match="frames"):
        inst.phase_stats(frames=0)
    inst.set_channel(2, enabled=False)
    with pytest.raises(sv.StateError):
        inst.phase_stats(frames=1)


def test_value_statistics_take_measurements_one_at_a_time(lib):
    from sdkvarnok.measure import Measurement, ValueStatistics
    angles = ValueStatistics("deg", turn=360, libraries=lib)
    for value, status in ((179.0, "valid"), (-179.0, "valid"), (None, "noisy")):
        angles.add(Measurement(value, status, "deg"))
    result = angles.result()
    assert (result.count, result.mean, result.minimum, result.maximum) == (2, 180.0, 179.0, 181.0)
    assert result.statuses == {"valid": 2, "noisy": 1} and result.last.status == "noisy"
    numbers = ValueStatistics("V", libraries=lib)
    numbers.add(Measurement(179.0, "valid", "V"))
    numbers.add(Measurement(-179.0, "valid", "V"))
    assert numbers.result().mean == 0.0
    assert ValueStatistics(libraries=lib).result().mean is None
    for bad in (-1.0, math.inf, "360"):
        with pytest.raises(ValueError, match="turn"):
            ValueStatistics(turn=bad, libraries=lib)  # type: ignore[arg-type]
    with pytest.raises(ValueError, match="status"):
        numbers.add(Measurement(1.0, "fine", "V"))


def test_a_frames_spectrum_finds_the_signal(inst):
    inst.set_timebase(seconds_per_div=1e-3)
    spectrum = inst.acquire().spectrum(1, window="hann")
    assert spectrum.peaks[0].frequency == pytest.approx(1000.0, rel=0.01)


# ---- recording -----------------------------------------------------------------


def test_recording_frames_with_the_sessions_metadata(inst, tmp_path):
    h5py = pytest.importorskip("h5py")
    inst.set_channel(1, volts_per_div=0.5)
    summary = inst.record(tmp_path / "run.h5", frames=3, metadata={"ch1.signal": "sine"})
    assert (summary.frames_written, summary.files_written, summary.interrupted) == (3, 1, None)
    assert summary.format is sv.RecordFormat.HDF5
    with h5py.File(tmp_path / "run.h5", "r") as f:
        assert f["CH1"].shape[0] == 3
        meta = f["metadata"].attrs
        assert meta["ch1.vdiv"] == "500 mV/div" and meta["trigger.source"] == "CH1"
        assert meta["program"].startswith("sdkvarnok ") and meta["ch1.signal"] == "sine"
        assert list(f.attrs["calibration"][40:42]) == [10120, 9880]
    # An existing recording is kept unless replace=True.
    before = (tmp_path / "run.h5").read_bytes()
    with pytest.raises(sv.RecordingError):
        inst.record(tmp_path / "run.h5", frames=1)
    assert (tmp_path / "run.h5").read_bytes() == before
    assert inst.record(tmp_path / "run.h5", frames=1, replace=True).frames_written == 1


def test_the_metadata_is_the_scope_commands(inst, tmp_path):
    h5py = pytest.importorskip("h5py")
    command = build_dir() / "apps" / "varnok-scope" / "varnok-scope"
    if not command.exists():
        pytest.skip("the scope command is not built")
    subprocess.run([str(command), "record", "--ch1-vdiv", "500mV", "--ch2-vdiv", "1V",
                    "--timebase", "100us", "--frames", "1", "-o", str(tmp_path / "cmd.h5")],
                   check=True, capture_output=True)
    inst.set_channel(1, volts_per_div=0.5)
    inst.record(tmp_path / "py.h5", frames=1)
    with h5py.File(tmp_path / "cmd.h5", "r") as c, h5py.File(tmp_path / "py.h5", "r") as p:
        theirs, ours = dict(c["metadata"].attrs), dict(p["metadata"].attrs)
    # The command adds what it knows of the simulated signals.
    assert set(theirs) - set(ours) == {"ch1.signal", "ch2.signal", "seed"}
    assert set(ours) <= set(theirs)
    for key in ("ch1.vdiv", "ch2.vdiv", "timebase", "sample_rate", "trigger.level",
                "trigger.source", "device", "calibration.ch1_gain_word"):
        assert ours[key] == theirs[key], key


def test_recording_roll_points(inst, tmp_path):
    summary = inst.record(tmp_path / "roll.csv", points=1200)
    assert summary.points_taken == 1200 and summary.files_written >= 1
    rows = (tmp_path / "roll.csv").read_text().splitlines()
    assert len(rows) > 1200


@pytest.mark.parametrize("signo", [signal.SIGTERM, signal.SIGINT])
def test_a_signal_mid_record_leaves_valid_files(tmp_path, signo):
    h5py = pytest.importorskip("h5py")
    script = f"""
import sys
sys.path.insert(0, {str(REPO / 'bindings' / 'python')!r})
import sdkvarnok as sv
lib = sv.load({str(build_dir())!r})
sim = sv.Simulator(lib)
sim.reset()
sim.set_timing("real_time")
with sv.Scope(0, libraries=lib) as scope:
    scope.set_timebase(seconds_per_div=1e-2)
    try:
        scope.record("run.h5", frames=1000)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(130)
"""
    proc = subprocess.Popen([sys.executable, "-c", script], cwd=tmp_path,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 30
    while not (tmp_path / "run.h5").exists():
        assert proc.poll() is None and time.monotonic() < deadline, proc.stderr.read()
        time.sleep(0.02)
    time.sleep(0.5)
    proc.send_signal(signo)
    out, err = proc.communicate(timeout=60)
    if signo == signal.SIGTERM:
        assert proc.returncode == -signal.SIGTERM, err  # delivered once the files closed
    else:
        assert proc.returncode == 130 and "interrupted" in out, err
    assert sorted(p.name for p in tmp_path.iterdir()) == ["run.h5"]  # no .part file
    with h5py.File(tmp_path / "run.h5", "r") as f:
        n = f["CH1"].shape[0]
        assert 1 <= n < 1000
        assert list(f["frame_number"][:]) == list(range(1, n + 1))


# ---- types -----------------------------------------------------------------------

MYPY = shutil.which("mypy")
MISUSE = """
import numpy as np
from numpy.typing import NDArray
import sdkvarnok as sv

with sv.Scope(0) as scope:
    frame = scope.acquire(timeout=1.0)
    codes: NDArray[np.uint16] = frame.volts(1)
    label: str = frame.times()
    for point in scope.roll_stream(points=10):
        total: float = point.ch1_volts + 1.0
    scope.set_channel(1, volts_per_div="0.5")
"""


def run_mypy(*targets):
    env = dict(os.environ, MYPYPATH=str(REPO / "bindings" / "python"))
    return subprocess.run([MYPY, "--config-file", str(REPO / "bindings" / "python" /
                                                      "pyproject.toml"),
                           "--cache-dir", os.devnull, *map(str, targets)],
                          env=env, capture_output=True, text=True, timeout=240)


@pytest.mark.skipif(MYPY is None, reason="mypy not installed")
def test_mypy_catches_misuse_of_the_returned_arrays(tmp_path):
    script = tmp_path / "misuse.py"
    script.write_text(MISUSE)
    result = run_mypy(script)
    assert result.returncode == 1
    for line in (8, 9, 11, 12):
        assert f"misuse.py:{line}: error" in result.stdout, result.stdout


@pytest.mark.skipif(MYPY is None, reason="mypy not installed")
def test_mypy_passes_on_the_examples():
    result = run_mypy(*sorted((REPO / "examples" / "python").glob("*.py")))
    assert result.returncode == 0, result.stdout + result.stderr
