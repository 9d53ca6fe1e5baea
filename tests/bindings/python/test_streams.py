"""Streams of frames and roll points: counts, sweep modes, timeouts, stopping
on close, and Ctrl-C that leaves the scope usable."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest
from conftest import REPO, build_dir

import sdkvarnok as sv
from sdkvarnok import streams


def test_frames_yields_count_records_numbered_in_order(scope):
    assert list(scope.frames(0)) == []
    numbers = [frame.frame_number for frame in scope.frames(3)]
    assert numbers == [1, 2, 3]
    assert scope.acquire().frame_number == 4


@pytest.mark.parametrize("sweep", ["auto", "normal", "single"])
def test_frames_honour_the_sweep_mode(scope, sweep):
    frames = list(scope.frames(3, sweep=sweep))
    assert [frame.settings.sweep for frame in frames] == [sweep] * 3


def test_frames_follow_the_alternate_trigger(scope):
    scope.set_timebase(13, alternate=True)
    assert [frame.trigger_channel for frame in scope.frames(4)] == [2, 1, 2, 1]


def test_frames_share_the_callers_buffers(scope):
    out = (sv.new_samples(10240), sv.new_samples(10240))
    for frame in scope.frames(2, out=out):
        assert frame.ch1 is out[0] and frame.ch2 is out[1]


@pytest.mark.parametrize("kwargs, match", [
    ({"count": -1}, "count"),
    ({"count": 1.5}, "count"),
    ({"timeout": -1.0}, "timeout"),
    ({"timeout": float("nan")}, "timeout"),
    ({"sweep": "roll"}, "sweep"),
])
def test_bad_stream_arguments_are_refused_before_the_first_frame(scope, sim, kwargs, match):
    reads = sim.settings().framesRead
    with pytest.raises(ValueError, match=match):
        scope.frames(**kwargs)
    assert sim.settings().framesRead == reads


def test_a_stream_without_a_trigger_times_out_per_frame(scope, sim):
    sim.set_signal(1, "dc", 0.0, 0.0, offset_v=0.5)  # never crosses the trigger level
    stream = scope.frames(sweep="normal", timeout=0.2)
    started = time.monotonic()
    with pytest.raises(sv.AcquisitionTimeout, match="0.2 s in normal sweep after 0 frames"):
        next(stream)
    assert 0.2 <= time.monotonic() - started < 2.0


def test_close_ends_a_stream_from_the_loop_or_another_thread(scope, sim):
    frames = []
    for frame in scope.frames():
        frames.append(frame)
        if len(frames) == 2:
            scope.close()
    assert len(frames) == 2
    with pytest.raises(sv.ScopeClosedError):
        scope.acquire()

    # A stream that waits for a trigger without a timeout ends when another
    # thread closes the scope.
    waiting = sv.scope.Scope(0, libraries=scope.lib).open()
    sim.set_signal(1, "dc", 0.0, 0.0, offset_v=0.5)
    threading.Timer(0.2, waiting.close).start()
    started = time.monotonic()
    assert list(waiting.frames(sweep="normal", timeout=None)) == []
    assert time.monotonic() - started < 2.0


def test_the_context_manager_closes_the_scope(lib, sim):
    with sv.scope.Scope(0, libraries=lib).open() as scope:
        next(scope.frames())
    assert scope.closed
    assert list(scope.frames()) == []


class FakeClock:
    """A clock that moves only when the stream sleeps, by step seconds a
    call at the least."""

    def __init__(self, step=0.0):
        self.now, self.step, self.sleeps = 100.0, step, []

    def __call__(self):
        return self.now

    def sleep(self, seconds):
        self.sleeps.append(seconds)
        self.now += max(seconds, self.step)


def test_roll_points_come_one_interval_apart_for_the_duration(scope):
    clock = FakeClock()
    points = list(streams.roll(scope, duration=0.1, div_time=1.0, clock=clock, sleep=clock.sleep))
    # One point every 0.02 s (a fiftieth of a division) after the clock started.
    assert [p.index for p in points] == [0, 1, 2, 3, 4]
    assert [p.time for p in points] == pytest.approx([0.02, 0.04, 0.06, 0.08, 0.10])
    assert max(clock.sleeps) <= 0.05  # short waits: a close is noticed soon
    ch1, ch2 = scope.roll_points
    assert (points[-1].ch1, points[-1].ch2) == (ch1[-1], ch2[-1])
    zero = scope.levels.ch1ZeroLevel
    assert points[-1].ch1_volts == (points[-1].ch1 - (255 - zero)) * 1.0 / 32


def test_roll_stops_at_the_point_count_or_on_close(scope):
    clock = FakeClock()
    assert len(list(streams.roll(scope, points=3, div_time=1.0, clock=clock, sleep=clock.sleep))) == 3

    clock = FakeClock()
    taken = []
    for point in streams.roll(scope, duration=10.0, div_time=1.0, clock=clock, sleep=clock.sleep):
        taken.append(point)
        if point.index == 1:
            scope.close()
    assert len(taken) == 2


def test_a_late_roll_stream_catches_up_one_point_a_step(scope):
    clock = FakeClock(step=0.1)  # every wait oversleeps by five intervals
    points = list(streams.roll(scope, points=8, div_time=1.0, clock=clock, sleep=clock.sleep))
    assert [p.time for p in points] == pytest.approx([0.02 * (i + 1) for i in range(8)])


@pytest.mark.parametrize("kwargs, match", [
    ({"duration": -1.0}, "duration"),
    ({"points": -2}, "points"),
    ({"duration": 1.0, "div_time": 0.0}, "div_time"),
])
def test_bad_roll_arguments_are_refused(scope, kwargs, match):
    with pytest.raises(ValueError, match=match):
        scope.roll(**kwargs)


CHILD = """
import sys, sdkvarnok as sv
sv.Simulator().reset()
stream_kind = sys.argv[1]
scope = sv.scope.Scope(0).open()
scope.set_timebase(20)
try:
    if stream_kind == "frames":
        scope.set_timebase(13)
        for frame in scope.frames():
            print("streaming", flush=True)
    else:
        for point in scope.roll(duration=60.0, div_time=0.05):
            print("streaming", flush=True)
except KeyboardInterrupt:
    pass
# The scope is usable after the interrupt, and closes properly.
scope.set_timebase(13)
frame = scope.acquire()
points = list(scope.roll(points=2, div_time=0.01))
with scope:
    pass
print("after", frame.record_length, len(points), scope.closed, flush=True)
"""


@pytest.mark.parametrize("stream_kind", ["frames", "roll"])
def test_ctrl_c_stops_a_stream_and_leaves_the_scope_usable(stream_kind):
    env = dict(os.environ, PYTHONPATH=str(REPO / "bindings" / "python"), SDKVARNOK_LIB_DIR=str(build_dir()))
    child = subprocess.Popen([sys.executable, "-c", CHILD, stream_kind], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "streaming"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, err
    assert out.strip().splitlines()[-1] == "after 10240 2 True"
