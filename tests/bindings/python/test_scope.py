"""The session layer against the real SDK and the simulated device."""

import ctypes
import struct

import pytest

import sdkvarnok as sv
from sdkvarnok.records import SdkDrawSurface


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


# ---- device control and its errors -------------------------------------------

def test_open_reads_the_calibration_and_sends_the_settings(scope, sim):
    assert list(scope.calibration[40:42]) == [10120, 9880]
    scope.set_channels(3, 5, ch1_coupling="ac", ch2_coupling="gnd")
    scope.set_timebase(12, h_trigger_pos=30, record_length=32768, trigger_source=2)
    scope.set_positions(ch1_zero_level=100, ch2_trigger_level=90)
    got = sim.settings()
    assert (got.ch1VoltDiv, got.ch2VoltDiv, got.ch1Coupling, got.ch2Coupling) == (3, 5, 1, 2)
    assert (got.timeDiv, got.hTriggerPos, got.triggerSource) == (12, 30, 1)
    assert got.recordCode == 3  # the long record, as the driver sees it
    assert list(got.levels) == [100, 128, 128, 90, 128]
    assert scope.control.bufferSize == sv.records.BUFFER_SIZE_LONG  # restored after the call


@pytest.mark.parametrize("setup, action, error", [
    (lambda sim: None, lambda lib: sv.scope.Scope(1, libraries=lib).open(), sv.DeviceNotFoundError),
    (lambda sim: sim.set_fault("calibration_fails"), lambda lib: sv.scope.Scope(0, libraries=lib).open(),
     sv.CalibrationError),
    (lambda sim: sim.set_fault("unplugged"), lambda lib: sv.scope.Scope(0, libraries=lib).apply(),
     sv.DeviceError),
])
def test_a_zero_from_the_c_side_raises(lib, sim, setup, action, error):
    setup(sim)
    with pytest.raises(error, match="device [01]"):
        action(lib)


def test_a_failed_calibration_read_keeps_the_previous_table(scope, sim):
    table = scope.calibration
    sim.set_fault("calibration_fails")
    with pytest.raises(sv.CalibrationError):
        scope.read_calibration()
    assert scope.calibration is table


# ---- acquisition ---------------------------------------------------------------

@pytest.mark.parametrize("sweep", ["auto", "normal", "single"])
def test_acquire_reads_a_calibrated_frame(scope, sim, buffer_kind, sweep):
    # 2 Vpp at 1 V/div spans 64 codes about the 0 V line at 127. The device
    # delivers them 1 / 0.8 times too large; only the gain read with the
    # calibration words undoes that (to within a code lost in rounding).
    sim.set_gain_words(8000, 10000)
    scope.read_calibration()
    sim.set_signal(1, "sine", 1000.0, 2.0)
    scope.set_timebase(13)  # 0.1 ms/div: a whole period in the window
    frame = scope.acquire(sweep)
    assert frame.record_length == len(frame.ch1) == len(frame.ch2) == 10240
    assert abs(min(frame.ch1) - 95) <= 1 and abs(max(frame.ch1) - 159) <= 1
    assert abs(frame.ch1[frame.trigger_index()] - 127) <= 1  # triggered on the 0 V line
    assert frame.trigger_channel == 1
    assert max(frame.volts(1)) == pytest.approx(1.0, abs=1 / 32)
    assert frame.times()[frame.trigger_index()] == 0.0
    assert frame.sample_interval() == pytest.approx(1e-7)  # 10 MS/s


def test_frames_are_independent_copies(scope, sim):
    first = scope.acquire()
    kept = list(first.ch1)
    sim.set_signal(1, "dc", offset_v=2.0)
    scope.set_channels(ch1_volt_div=6)
    second = scope.acquire()
    assert list(first.ch1) == kept and len(set(second.ch1)) == 1
    assert abs(second.ch1[0] - (127 + 64)) <= 1


def test_a_long_record_frame(scope):
    scope.set_timebase(14, record_length=32768)
    assert len(scope.acquire().ch1) == 32768


def test_normal_sweep_without_a_trigger_times_out(scope, sim):
    sim.set_signal(1, "dc", offset_v=0.5)  # never crosses the trigger level
    with pytest.raises(sv.AcquisitionTimeout, match="normal sweep"):
        scope.acquire("normal", timeout=0.2)
    # Auto sweep forces the trigger instead.
    assert set(scope.acquire("auto").ch1) == {127 + 16}


def test_alternate_trigger_takes_turns_between_the_channels(scope):
    scope.set_timebase(13, alternate=True)
    channels = [scope.acquire().trigger_channel for _ in range(4)]
    assert channels in ([1, 2, 1, 2], [2, 1, 2, 1])


def test_roll_mode_takes_one_point_per_fiftieth_of_a_division(scope, sim):
    sim.set_signal(1, "dc", offset_v=1.0)  # 32 codes above the 0 V line at 1 V/div
    scope.set_channels(ch2_coupling="gnd")  # a grounded channel rolls its ground value
    scope.restart_roll()
    assert scope.roll(now=10.0, div_time=1.0) is False  # starts the clock
    assert scope.roll(now=10.01, div_time=1.0) is False  # half an interval
    taken = [scope.roll(now=10.0 + 0.02 * k + 0.001, div_time=1.0) for k in (1, 2, 3)]
    assert taken == [True, True, True]
    ch1, ch2 = scope.roll_points
    assert list(ch1[-3:]) == [159, 159, 159] and ch1[-4] == 0
    assert list(ch2[-3:]) == [256 - 128] * 3


@pytest.mark.parametrize("time_div, frequency, mode", [
    (2, 5e6, "sinc"),     # rebuilt into 32768 samples
    (3, 2.5e6, "hold"),
    (7, 1e5, "linear"),   # rebuilt into 10240 samples
    (13, 1e3, "sinc"),    # shown as captured
])
def test_display_points_put_the_trigger_mid_screen(scope, sim, time_div, frequency, mode):
    # One period across the screen, triggered rising on the 0 V line (127).
    sim.set_signal(1, "sine", frequency, 2.0)
    scope.set_timebase(time_div)
    points = scope.display_points(scope.acquire(), 1, mode)
    assert abs(points[250] - 127) <= 2
    assert points[125] < 100 and points[375] > 154  # a quarter period before and after


# ---- autoset -------------------------------------------------------------------

def test_autoset_chooses_and_applies_settings(scope, sim):
    sim.set_signal(1, "sine", 1000.0, 2.0)
    scope.set_channels(ch2_coupling="gnd")  # no signal to find on CH2
    scope.set_timebase(5, h_trigger_pos=40)
    chosen = scope.autoset(mode="sdk")
    assert chosen.ch1_enabled and not chosen.ch2_enabled
    assert chosen.ch1_volt_div == 6
    # 1 kHz: a period of 2000..5000 samples one time base up from the choice.
    time_per_div, rate = sv.display_sampling(chosen.ch1_time_div + 1)
    assert 2000 <= 1e-3 * rate * 1e6 <= 5000
    got = sim.settings()
    assert (got.timeDiv, got.ch1VoltDiv, got.hTriggerPos) == (chosen.ch1_time_div, 6, 40)
    assert list(got.levels) == [64, 192, 64, 192, 128]
    assert scope.channels.ch2Enabled == 0


def test_autoset_with_no_channel_enabled_only_resets_the_choice(scope, sim):
    scope.set_channels(ch1_enabled=False, ch2_enabled=False)
    before = sim.settings().captureStarts
    chosen = scope.autoset(apply=False, mode="sdk")
    assert (chosen.ch1_volt_div, chosen.ch2_volt_div, chosen.ch1_time_div,
            chosen.ch2_time_div) == (6, 6, 8, 8)
    assert sim.settings().captureStarts == before


# ---- rendering -----------------------------------------------------------------

def test_render_png_draws_grid_and_traces(scope, sim, tmp_path, buffer_kind):
    sim.set_signal(1, "dc", offset_v=0.0)
    scope.set_timebase(13)
    path = scope.render_png(tmp_path / "screen.png", scope.acquire(), ch1_color=(255, 0, 0))
    assert png_size(path) == (520, 420)

    with sv.RasterSurface(520, 420) as surface:
        panel = sv.panel_rect()
        surface.draw_grid(panel)
        surface.draw_trace(panel, [127] * 500, (255, 0, 0))
        assert surface.pixel(10, 10) == 0x646464  # grid corner
        y = 10 + (255 - 127) * 400 // 256
        assert surface.pixel(200, y) == 0x0000FF  # COLORREF of pure red
        image = surface.rgb_bytes()
        assert len(image) == 520 * 420 * 3 and image[(y * 520 + 200) * 3:][:3] == b"\xff\0\0"


def test_a_png_that_cannot_be_written_raises(lib, tmp_path):
    target = tmp_path / "missing" / "screen.png"
    with sv.RasterSurface(8, 8) as surface, pytest.raises(sv.SurfaceError, match="missing"):
        surface.write_png(target)
    assert not target.parent.exists()
    with pytest.raises(ValueError, match=r"width must lie in 1\.\.16384, not 0"):
        sv.RasterSurface(0, 5)


def logging_surface(calls):
    """An SdkDrawSurface whose five operations are Python functions that log
    into calls."""
    r = sv.records
    return SdkDrawSurface(
        None,
        r.CreatePenFunc(lambda ctx, style, width, color:
                        calls.append(("createPen", style, width, color)) or 7),
        r.SelectObjectFunc(lambda ctx, obj: calls.append(("selectObject", obj)) or 1),
        r.MoveToExFunc(lambda ctx, x, y: calls.append(("moveToEx", x, y)) or 1),
        r.LineToFunc(lambda ctx, x, y: calls.append(("lineTo", x, y)) or 1),
        r.DeleteObjectFunc(lambda ctx, obj: calls.append(("deleteObject", obj)) or 1))


def test_a_python_drawing_surface_receives_the_grid(lib):
    """The callback types of SdkDrawSurface work: a surface written in Python
    sees the graticule's pens and 110 line segments."""
    calls = []
    surface = logging_surface(calls)
    lib.sdk.sdMainPanelDrawGrid(ctypes.pointer(surface), ctypes.byref(sv.panel_rect()))
    ops = [call[0] for call in calls]
    assert ops.count("createPen") == 2 and ops.count("deleteObject") == 2
    assert ops.count("moveToEx") == ops.count("lineTo") == 110
    assert calls[0] == ("createPen", sv.records.PS_DOT, 1, 0x646464)
    assert calls[2] == ("moveToEx", 10, 10) and calls[3] == ("lineTo", 510, 10)


# ---- simulator controls --------------------------------------------------------

def test_simulator_signal_round_trip(sim):
    sim.set_signal(2, "pulse", 250.0, 3.0, offset_v=0.5, duty_cycle=0.25, device=0)
    assert sim.signal(2) == ("pulse", 250.0, 3.0, 0.5, 0.0, 0.25, 0.0)


@pytest.mark.parametrize("call", [
    lambda sim: sim.set_signal(3),                     # no such channel
    lambda sim: sim.set_signal(1, device=4),           # no such device
    lambda sim: sim.set_signal(1, frequency_hz=-1.0),  # out of range
    lambda sim: sim.set_signal(1, "chirp"),            # unknown waveform
    lambda sim: sim.set_timing("real_time_scaled", 0.0),
    lambda sim: sim.advance_clock(-1.0),
])
def test_simulator_refusals_raise(sim, call):
    with pytest.raises(sv.SimulatorError):
        call(sim)
