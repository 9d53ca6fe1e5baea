"""The SDK layers' argument checks (surfaces, simulator, processing): a value
the C side would wrap or misread is refused with an error that names the
argument and what it accepts; numpy integers pass wherever Python ints do."""

import os

import numpy as np
import pytest

import sdkvarnok as sv


@pytest.fixture
def surface(lib):
    with sv.RasterSurface(8, 8, libraries=lib) as raster:
        yield raster


# (what, call(sim, surface, lib), exception, message)
REFUSED = [
    # Values that used to wrap to 16 bits, or pass unchecked.
    ("ground line below 0", lambda m, r, lib: sv.ground_line(-1, libraries=lib),
     ValueError, r"zero_level must lie in 0\.\.255, not -1"),
    ("gain word above 16 bits", lambda m, r, lib: m.set_gain_words(65536, 1),
     ValueError, r"ch1_gain_word must lie in 0\.\.65535, not 65536"),
    ("negative seed", lambda m, r, lib: m.set_seed(-1),
     ValueError, r"seed must lie in 0\.\.18446744073709551615, not -1"),
    ("seed above 64 bits", lambda m, r, lib: m.set_seed(2**64), ValueError, r"seed must lie"),
    ("panel wider than a surface", lambda m, r, lib: sv.panel_rect(65536),
     ValueError, r"width must lie in 1\.\.16384, not 65536"),
    ("margin that leaves no plot", lambda m, r, lib: sv.panel_rect(100, 50, 25),
     ValueError, r"margin must lie in 0\.\.24, not 25"),
    ("pixel outside the image", lambda m, r, lib: r.pixel(-1, -1),
     ValueError, r"x must lie in 0\.\.7, not -1"),
    ("pixel below the image", lambda m, r, lib: r.pixel(0, 8),
     ValueError, r"y must lie in 0\.\.7, not 8"),
    ("NUL in a PNG path", lambda m, r, lib: r.write_png("a\x00b.png"),
     ValueError, r"path must not contain a NUL character"),
    ("a PNG path that is no path", lambda m, r, lib: r.write_png(12),
     TypeError, r"path must be a str, bytes or os\.PathLike path, not int 12"),
    ("colour above 24 bits", lambda m, r, lib: r.clear(0x1000000),
     ValueError, r"color must lie in 0\.\.16777215"),
    ("colour part above 255", lambda m, r, lib: r.clear((0, 0, 300)),
     ValueError, r"color blue must lie in 0\.\.255, not 300"),
    ("trace on no panel", lambda m, r, lib: r.draw_grid((8, 8, 0, 0, 0, 0)),
     TypeError, r"panel must be a PanelRect"),
    ("duty cycle above 1", lambda m, r, lib: m.set_signal(1, "pulse", duty_cycle=1.5),
     ValueError, r"duty_cycle must be a finite number 0\.0\.\.1\.0, not 1\.5"),
    ("NaN frequency", lambda m, r, lib: m.set_signal(1, frequency_hz=float("nan")),
     ValueError, r"frequency_hz must be a finite number >= 0\.0"),
    ("simulator channel 3", lambda m, r, lib: m.set_signal(3),
     sv.SimulatorError, r"channel must lie in 1\.\.2, not 3"),
    ("unknown waveform code", lambda m, r, lib: m.set_signal(1, 9),
     sv.SimulatorError, r"waveform must be one of sine, .* or a code \[0, 1, 2, 3, 4, 5, 6\]"),
    ("speed factor of 0", lambda m, r, lib: m.set_timing("real_time_scaled", 0),
     ValueError, r"speed_factor must be a finite number above 0\.0"),
    ("clock backwards", lambda m, r, lib: m.advance_clock(-1),
     ValueError, r"seconds must be a finite number >= 0\.0"),
    ("unknown fault", lambda m, r, lib: m.set_fault("melted"),
     ValueError, r"fault must be one of unplugged, capture_stuck"),
    ("simulator device 4", lambda m, r, lib: m.set_device_present(4),
     ValueError, r"device must lie in 0\.\.3, not 4"),
    ("processing time base beyond a word", lambda m, r, lib: sv.display_sampling(65536),
     ValueError, r"time_div must lie in 0\.\.65535, not 65536"),
    ("control position above 100", lambda m, r, lib: sv.make_control(h_trigger_pos=-1),
     ValueError, r"h_trigger_pos must lie in 0\.\.100, not -1"),
    ("unknown slope", lambda m, r, lib: sv.soft_trigger(np.zeros(32768, np.uint16), 128,
                                                           "up", libraries=lib),
     ValueError, r"slope must be one of rising, falling, not 'up'"),
    # A bool is never a number here, though Python counts it as an int.
    ("bool as a seed", lambda m, r, lib: m.set_seed(False), TypeError, r"seed must be"),
    ("bool as a zero level", lambda m, r, lib: sv.ground_line(True, libraries=lib),
     TypeError, r"zero_level must be an integer"),
    # Numbers of the wrong kind.
    ("string seed", lambda m, r, lib: m.set_seed("1"), TypeError, r"seed must be"),
]


@pytest.mark.parametrize("what, call, error, message", REFUSED, ids=[c[0] for c in REFUSED])
def test_out_of_range_and_wrong_kinds_are_refused(sim, surface, lib, what, call, error, message):
    with pytest.raises(error, match=message):
        call(sim, surface, lib)


def test_a_refused_path_makes_no_file(surface, tmp_path, monkeypatch):
    # The path is refused before the C side sees it: no file named "a".
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="NUL"):
        surface.write_png("a\x00b.png")
    assert os.listdir(tmp_path) == []


# (what, call(sim, surface, lib), check of the result)
NUMPY_ACCEPTED = [
    ("ground line", lambda m, r, lib: sv.ground_line(np.uint16(127), libraries=lib),
     lambda result: int(result[0]) == 128 and int(result[-1]) == 128),
    ("largest seed", lambda m, r, lib: m.set_seed(np.uint64(2**64 - 1)),
     lambda result: result is None),
    ("pixel", lambda m, r, lib: r.pixel(np.int64(7), np.uint8(7)),
     lambda result: result == 0),
    ("panel", lambda m, r, lib: sv.panel_rect(np.int32(100), np.int32(80), np.int8(5)),
     lambda result: (result.width, result.height, result.left) == (100, 80, 5)),
]


@pytest.mark.parametrize("what, call, check", NUMPY_ACCEPTED, ids=[c[0] for c in NUMPY_ACCEPTED])
def test_numpy_numbers_are_accepted_where_python_numbers_are(sim, surface, lib, what, call,
                                                              check):
    assert check(call(sim, surface, lib))
