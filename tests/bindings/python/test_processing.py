"""Processing calls through the binding: the records it builds reach the SDK
as meant (checked on worked values of the SDK's behaviour), and buffers too
short for a call are refused before the C side could overrun them."""

import pytest

import sdkvarnok as sv
from sdkvarnok import buffers


def ramp(count):
    """Samples equal to their index (kept to 16 bits)."""
    return sv.as_samples([i & 0xFFFF for i in range(count)])


@pytest.mark.parametrize("time_div, ch1_on, ch2_on, rate_selector, expected", [
    (0, True, True, 0, (4e-9, 125.0)),    # both channels halve the fast rate
    (0, True, True, 2, (4e-9, 250.0)),    # selector 2 forces the full rate
    (0, False, True, 0, (4e-9, 250.0)),
    (10, True, True, 0, (1e-5, 100.0)),
    (24, True, True, 0, (0.4, 0.0025)),
    (25, True, True, 0, (1.0, 20.0)),     # past the table: the default row
])
def test_display_sampling(lib, time_div, ch1_on, ch2_on, rate_selector, expected):
    assert sv.display_sampling(time_div, ch1_on, ch2_on, rate_selector) == expected


@pytest.mark.parametrize("length, time_div, position, first, group", [
    (10240, 5, 50, 120, 40),      # window 120..10119, 40 samples a pair
    (10240, 23, 100, 490, 39),    # 9750-sample window at the end
    (32768, 13, 50, 3884, 100),   # long record, 25000-sample window
    (32768, 24, 100, 13268, 78),
])
def test_decimate_cuts_the_window_of_the_time_base(lib, buffer_kind, length, time_div,
                                                   position, first, group):
    points = sv.decimate(ramp(length), time_div, position)
    assert len(points) == 500
    # A rising ramp gives (min, max) = (first, last) of each group.
    expected = []
    for k in range(250):
        expected += [first + k * group, first + k * group + group - 1]
    assert list(points) == expected


def test_reconstruct_linear_doubles_the_frame_about_the_trigger(lib, buffer_kind):
    frame = sv.as_samples([(i * 7) % 256 for i in range(10240)])
    trace = sv.reconstruct(frame, 9, 50, "sinc")  # time base 9 is always linear, factor 2
    assert len(trace) == 10240
    for k in range(0, 2000, 37):
        assert trace[5120 + 2 * k] == frame[5120 + k]
        assert trace[5121 + 2 * k] == (frame[5120 + k] + frame[5121 + k]) // 2
    assert trace[0] == trace[1] == 0


@pytest.mark.parametrize("time_div, length, expected", [
    (0, 10240, 32768),
    (5, 10240, 10240),
    (12, 10240, 10240),   # above 9 the record is copied
    (12, 32768, 32768),
])
def test_reconstruct_returns_the_trace_length(lib, time_div, length, expected):
    frame = sv.as_samples([128] * length)
    trace = sv.reconstruct(frame, time_div, 50, "hold")
    assert len(trace) == expected
    if time_div > 9:
        assert list(trace) == list(frame)


def test_soft_trigger_aligns_both_records_on_the_crossing(lib, buffer_kind):
    # One rising crossing of code 127 (level 128) at index 9000.
    record = sv.as_samples([100] * 9000 + [127] + [160] * (32768 - 9001))
    other = ramp(32768)
    index, aligned, aligned_other = sv.soft_trigger(record, 128, "rising", 50, other)
    assert index == 9000
    assert aligned[5120] == 127 and aligned[5119] == 100 and aligned[5121] == 160
    assert list(aligned_other[:10240]) == list(range(3880, 14120))
    assert record[5120] == 100  # the caller's records are not changed

    index, aligned, _ = sv.soft_trigger(record, 128, "falling", 50)
    assert index == 5120 and list(aligned) == list(record)  # no falling crossing


def test_ground_line_fills_the_whole_frame_buffer(lib):
    line = sv.ground_line(100)
    assert len(line) == 32780 and set(line) == {155}


@pytest.mark.parametrize("call, message", [
    (lambda: sv.decimate(ramp(10239), 5), "10240 or 32768"),
    (lambda: sv.reconstruct(ramp(5000), 3), "10240 or 32768"),
    (lambda: sv.soft_trigger(ramp(10240), 128), "at least 32768"),
    (lambda: sv.decimate(ramp(10240), 5, 101), "0..100"),
    (lambda: sv.reconstruct(ramp(10240), 3, 50, "cubic"), "hold, sinc, linear"),
    (lambda: sv.as_samples([0, 70000]), "0..65535"),
    (lambda: sv.RasterSurface(4, 4).draw_trace(sv.panel_rect(4, 4, 0), [1] * 499), "500"),
])
def test_calls_refuse_what_the_c_side_would_overrun(lib, buffer_kind, call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_buffers_are_of_the_available_kind(buffer_kind):
    samples = sv.new_samples(3, fill=7)
    kind = type(samples).__module__.split(".")[0]
    assert kind == ("numpy" if buffer_kind == "numpy" else "array")
    assert list(samples) == [7, 7, 7]
    # A buffer of the right kind is used in place; anything else is copied.
    assert buffers.as_samples(samples) is samples
    assert list(buffers.as_samples((1, 2))) == [1, 2]
