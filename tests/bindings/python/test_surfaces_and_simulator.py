"""The drawing surfaces (a raster with PNG output, a surface written in
Python) and the simulator's controls, through the package."""

import ctypes

import pytest

import sdkvarnok as sv
from sdkvarnok.records import SdkDrawSurface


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
