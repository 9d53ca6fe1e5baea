"""Frames as waveform records: numpy-first (or array) codes, volts and times
that match the plain formulas, the record's metadata, and acquiring into the
caller's buffers."""

import array
import datetime
import os
import subprocess
import sys
import time

import pytest
from conftest import REPO, build_dir

import sdkvarnok as sv
from sdkvarnok import buffers, conversion


def plain_volts(frame, channel):
    scale = sv.VOLTS_PER_DIV[frame.volt_div(channel)] / 32
    ground = 255 - frame.zero_level(channel)
    return [(int(code) - ground) * scale for code in frame.codes(channel)]


def plain_times(frame):
    interval, trigger = frame.sample_interval(), frame.trigger_index()
    return [(i - trigger) * interval for i in range(frame.record_length)]


@pytest.mark.parametrize("time_div, volt_div, zero, position, length", [
    (10, 6, 128, 50, 10240),   # the defaults
    (13, 4, 90, 0, 10240),     # trigger on the first sample, 0 V line off centre
    (16, 8, 200, 100, 32768),  # trigger on the last sample, the long record
])
def test_volts_and_times_are_the_plain_formulas_bit_for_bit(scope, buffer_kind, time_div,
                                                            volt_div, zero, position, length):
    scope.set_channels(volt_div, volt_div)
    scope.set_positions(zero, zero)
    scope.set_timebase(time_div, h_trigger_pos=position, record_length=length)
    frame = scope.acquire()
    volts, times = frame.volts(1), frame.times()
    if buffer_kind == "numpy":
        np = buffers._np
        assert frame.codes(1).dtype == np.uint16
        assert volts.dtype == times.dtype == np.float64
    else:
        assert frame.codes(1).typecode == "H"
        assert volts.typecode == times.typecode == "d"
    assert list(volts) == plain_volts(frame, 1)
    assert list(frame.volts(2)) == plain_volts(frame, 2)
    assert list(times) == plain_times(frame)
    assert times[frame.trigger_index()] == 0.0
    assert times[0] == -frame.trigger_time()
    assert times[-1] - times[0] == pytest.approx(frame.duration())


def test_volts_and_times_fill_the_given_arrays(scope, buffer_kind):
    frame = scope.acquire()
    n = frame.record_length
    make = ((lambda: buffers._np.zeros(n)) if buffer_kind == "numpy"
            else (lambda: array.array("d", bytes(8 * n))))
    volts, times = make(), make()
    assert frame.volts(2, out=volts) is volts and frame.times(out=times) is times
    assert list(volts) == list(frame.volts(2)) and list(times) == list(frame.times())

    wrong = [make()[:-1], array.array("f", [0.0]) * n]
    if buffer_kind == "numpy":
        np = buffers._np
        wrong += [np.zeros(n, dtype=np.float32), np.zeros(2 * n)[::2]]
    for out in wrong:
        with pytest.raises((TypeError, ValueError), match="out"):
            frame.volts(1, out=out)


def test_the_record_carries_number_timestamps_and_settings(scope):
    scope.set_channels(4, 7, ch2_coupling="ac")
    scope.set_positions(100, 140, 110, 142)
    scope.set_timebase(13, h_trigger_pos=25, trigger_source=2, trigger_setting=1)
    scope.set_filters(1, 2, 3)
    before_utc, before = datetime.datetime.now(datetime.timezone.utc), time.monotonic()
    first, second = scope.acquire("normal"), scope.acquire()
    assert (first.frame_number, second.frame_number) == (1, 2)
    assert before_utc <= first.utc <= second.utc <= datetime.datetime.now(datetime.timezone.utc)
    assert first.utc.tzinfo is datetime.timezone.utc
    assert before <= first.monotonic <= second.monotonic
    assert first.settings.as_dict() == {
        "time_div": 13, "h_trigger_pos": 25, "record_length": 10240, "trigger_source": 2,
        "trigger_setting": 1, "alternate": False, "sweep": "normal", "single_arm": True,
        "capture_channels": 2, "ch1_volt_div": 4, "ch2_volt_div": 7, "ch1_coupling": 0,
        "ch2_coupling": 1, "ch1_enabled": True, "ch2_enabled": True, "ch1_zero_level": 100,
        "ch2_zero_level": 140, "ch1_trigger_level": 110, "ch2_trigger_level": 142,
        "filters": (1, 2, 3)}
    assert second.settings.sweep == "auto"
    assert (first.volts_per_div(1), first.volts_per_div(2)) == (0.2, 2.0)
    assert first.sample_interval() == pytest.approx(1e-7)
    assert first.trigger_index() == 2560


def test_acquire_reads_into_the_callers_buffers(scope, buffer_kind):
    out = (buffers.new_samples(10240, 0x1234), buffers.new_samples(10240, 0x1234))
    frame = scope.acquire(out=out)
    assert frame.ch1 is out[0] and frame.ch2 is out[1]
    assert max(out[0]) <= 255 and max(out[1]) <= 255
    assert list(frame.volts(1)) == plain_volts(frame, 1)


def test_bad_out_buffers_are_refused_before_anything_is_read(scope, sim):
    good = buffers.new_samples(10240, 7)
    np = buffers._np
    cases = [
        ("not a pair", good, TypeError),
        ("three buffers", (good, good, good), TypeError),
        ("too short", (buffers.new_samples(10239), good), ValueError),
        ("too long", (good, buffers.new_samples(10241)), ValueError),
        ("the same buffer twice", (good, good), ValueError),
        ("a list", ([0] * 10240, good), TypeError),
    ]
    if np is not None:
        both, read_only = np.zeros(20480, dtype=np.uint16), np.zeros(10240, dtype=np.uint16)
        read_only.flags.writeable = False
        cases += [("int32 words", (np.zeros(10240, dtype=np.int32), good), TypeError),
                  ("overlapping views", (both[:10240], both[5000:15240]), ValueError),
                  ("read-only", (read_only, good), TypeError)]
    reads = sim.settings().framesRead
    for what, out, error in cases:
        with pytest.raises(error):
            scope.acquire(out=out)
        assert list(good) == [7] * 10240, what
    assert sim.settings().framesRead == reads
    assert scope.acquire().frame_number == 1  # no frame was counted


def test_a_timeout_leaves_the_callers_buffers_as_they_were(scope, sim):
    sim.set_signal(1, "dc", 0.0, 0.0, offset_v=0.5)  # never crosses the trigger level
    out = (buffers.new_samples(10240, 9), buffers.new_samples(10240, 9))
    with pytest.raises(sv.AcquisitionTimeout):
        scope.acquire("normal", timeout=0.05, out=out)
    assert list(out[0]) == [9] * 10240 and list(out[1]) == [9] * 10240


@pytest.mark.parametrize("how", ["sys.modules", "environment"])
def test_the_package_works_without_numpy(tmp_path, how):
    script = """
import sys, array
if sys.argv[1] == "sys.modules":
    sys.modules["numpy"] = None  # import numpy raises ImportError
import sdkvarnok as sv
assert not sv.numpy_enabled()
sv.Simulator().reset()
with sv.scope.Scope(0).open() as scope:
    scope.set_timebase(13)
    frames = list(scope.frames(2))
    frame = frames[-1]
    assert isinstance(frame.ch1, array.array) and frame.ch1.typecode == "H"
    volts = frame.volts(1)
    assert isinstance(volts, array.array) and volts.typecode == "d"
    assert isinstance(frame.times(), array.array)
    print(frame.frame_number, max(volts) - min(volts))
"""
    env = dict(os.environ, PYTHONPATH=str(REPO / "bindings" / "python"), SDKVARNOK_LIB_DIR=str(build_dir()))
    if how == "environment":
        env["SDKVARNOK_NO_NUMPY"] = "1"
    result = subprocess.run([sys.executable, "-c", script, how], env=env, capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    number, vpp = result.stdout.split()
    assert number == "2" and float(vpp) == pytest.approx(2.0, abs=0.1)


def test_conversion_refuses_a_wrong_out_without_numpy(monkeypatch):
    monkeypatch.setattr(buffers, "_np", None)
    with pytest.raises(TypeError, match="array\\('d'\\)"):
        conversion.codes_to_volts(array.array("H", [1, 2]), 6, 128, out=[0.0, 0.0])
    with pytest.raises(ValueError, match="exactly 2"):
        conversion.sample_times(2, 0, 1e-6, out=array.array("d", [0.0]))
