"""Drawing surfaces of libSdkSurfaces, and the raster surface that the SDK's
drawing exports draw on and that writes PNG files.

Colours are COLORREF words 0x00BBGGRR, as for CreatePen; wherever this module
takes a colour it also takes an (red, green, blue) tuple of 0..255 values.
"""

import ctypes
import os
from typing import NamedTuple, Optional, Sequence, TypeVar, Union

from . import _checks, buffers
from ._loader import Libraries, load
from .buffers import Samples
from .errors import SurfaceError
from .exports import Export
from .records import (DISPLAY_POINTS, DRAW_DOT, DRAW_VECTOR, XY_POINTS, PanelRect, PenColor,
                      SdkDrawSurface)

STOCK_PEN = 0x1000  # the pen a new surface has selected
RASTER_MAX_SIDE = 16384

OP_CREATE_PEN = 1
OP_SELECT_OBJECT = 2
OP_MOVE_TO = 3
OP_LINE_TO = 4
OP_DELETE_OBJECT = 5



def _draw_mode(vector: bool) -> int:
    vector = _checks.flag(vector, "vector")
    return DRAW_VECTOR if vector else DRAW_DOT

class SurfCall(ctypes.Structure):
    """One call recorded by a recording surface; fields the operation does
    not have are 0."""

    _fields_ = [
        ("op", ctypes.c_int32),
        ("style", ctypes.c_int32),
        ("width", ctypes.c_int32),
        ("color", ctypes.c_uint32),
        ("x", ctypes.c_int32),
        ("y", ctypes.c_int32),
        ("object", ctypes.c_size_t),
        ("result", ctypes.c_size_t),
    ]


_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_size = ctypes.c_size_t
_vp = ctypes.c_void_p  # SurfRecording * and SurfRaster * are opaque
_surface = ctypes.POINTER(SdkDrawSurface)

SURFACE_EXPORTS = (
    Export("surfRecordingCreate", _vp, []),
    Export("surfRecordingDestroy", None, [("surface", _vp)]),
    Export("surfRecordingDrawSurface", _surface, [("surface", _vp)]),
    Export("surfRecordingCallCount", _size, [("surface", _vp)]),
    Export("surfRecordingCall", ctypes.c_int,
           [("surface", _vp), ("index", _size), ("call", ctypes.POINTER(SurfCall))]),
    Export("surfRecordingClearCalls", None, [("surface", _vp)]),
    Export("surfRecordingSelectedObject", _size, [("surface", _vp)]),
    Export("surfRecordingLivePens", _size, [("surface", _vp)]),
    Export("surfRecordingLostCalls", ctypes.c_int, [("surface", _vp)]),
    Export("surfRasterCreate", _vp, [("width", _i32), ("height", _i32)]),
    Export("surfRasterDestroy", None, [("surface", _vp)]),
    Export("surfRasterDrawSurface", _surface, [("surface", _vp)]),
    Export("surfRasterClear", None, [("surface", _vp), ("color", _u32)]),
    Export("surfRasterGetPixel", _u32, [("surface", _vp), ("x", _i32), ("y", _i32)]),
    Export("surfRasterSetPixel", None,
           [("surface", _vp), ("x", _i32), ("y", _i32), ("color", _u32)]),
    Export("surfRasterWidth", _i32, [("surface", _vp)]),
    Export("surfRasterHeight", _i32, [("surface", _vp)]),
    Export("surfRasterStride", _i32, [("surface", _vp)]),
    Export("surfRasterPixels", ctypes.POINTER(ctypes.c_uint8), [("surface", _vp)]),
    Export("surfRasterWritePng", ctypes.c_int, [("surface", _vp), ("path", ctypes.c_char_p)]),
)



class Rgb(NamedTuple):
    """A colour as its red, green and blue parts, 0..255 each."""

    red: int
    green: int
    blue: int


#: A colour: a COLORREF word 0..0xFFFFFF (red in the low byte), or a
#: (red, green, blue) sequence of 0..255 values.
Color = Union[int, Sequence[int]]
_PathT = TypeVar("_PathT", str, bytes, "os.PathLike[str]", "os.PathLike[bytes]")
_SurfaceT = TypeVar("_SurfaceT", bound="RasterSurface")


def colorref(color: Color) -> int:
    """A COLORREF word from an int 0..0xFFFFFF or an (r, g, b) tuple of
    0..255 values."""
    if isinstance(color, (tuple, list)):
        if len(color) != 3:
            raise ValueError(f"color must be (red, green, blue), not {color!r}")
        red, green, blue = (_checks.integer(part, f"color {name}", 0, 255)
                            for part, name in zip(color, ("red", "green", "blue")))
        return red | green << 8 | blue << 16
    return _checks.integer(color, "color", 0, 0xFFFFFF)


def rgb(color: int) -> Rgb:
    """(red, green, blue) of a COLORREF word."""
    return Rgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF)


def panel_rect(width: int = 520, height: int = 420, margin: int = 10) -> PanelRect:
    """A PanelRect with the same margin on all four sides (pixels): width
    and height 1..16384, margin 0 up to less than half of each."""
    width = _checks.integer(width, "width", 1, RASTER_MAX_SIDE)
    height = _checks.integer(height, "height", 1, RASTER_MAX_SIDE)
    margin = _checks.integer(margin, "margin", 0, (min(width, height) - 1) // 2)
    return PanelRect(width, height, margin, margin, margin, margin)


def _check_panel(panel: object) -> None:
    if not isinstance(panel, PanelRect):
        raise TypeError(f"panel must be a PanelRect (see panel_rect), not "
                        f"{type(panel).__name__}")


class RasterSurface:
    """An in-memory RGB image that the SDK's drawing exports draw on.

    width, height: pixels, 1..16384 each; background: the colour it starts
    with. Use it as a context manager, or call close(); it is freed when
    collected otherwise.
    """

    def __init__(self, width: int = 520, height: int = 420, background: Color = 0x000000,
                 libraries: Optional[Libraries] = None) -> None:
        width = _checks.integer(width, "width", 1, RASTER_MAX_SIDE)
        height = _checks.integer(height, "height", 1, RASTER_MAX_SIDE)
        background = colorref(background)
        self._handle: Optional[int] = None
        self._lib = libraries or load()
        handle = self._lib.surfaces.surfRasterCreate(width, height)
        if not handle:
            raise SurfaceError(f"cannot create a {width} x {height} raster surface "
                               f"(each side 1..{RASTER_MAX_SIDE}, or out of memory)")
        self._handle = handle
        self.width, self.height = width, height
        self.clear(background)

    def close(self) -> None:
        """Frees the image; the surface cannot be used afterwards."""
        if self._handle:
            self._lib.surfaces.surfRasterDestroy(self._handle)
            self._handle = None

    def __enter__(self: _SurfaceT) -> _SurfaceT:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_handle", None):
            self.close()

    @property
    def handle(self) -> int:
        """The C surface's address; raises SurfaceError once closed."""
        if not self._handle:
            raise SurfaceError("the raster surface is closed")
        return self._handle

    @property
    def dc(self) -> "ctypes._Pointer[SdkDrawSurface]":
        """The surface's SdkDrawSurface table, the device context of the
        drawing exports."""
        return self._lib.surfaces.surfRasterDrawSurface(self.handle)

    def clear(self, color: Color = 0x000000) -> None:
        """Sets every pixel to color."""
        self._lib.surfaces.surfRasterClear(self.handle, colorref(color))

    def pixel(self, x: int, y: int) -> int:
        """The pixel at (x, y) as a COLORREF word; x 0..width - 1, y 0..height - 1."""
        x = _checks.integer(x, "x", 0, self.width - 1)
        y = _checks.integer(y, "y", 0, self.height - 1)
        return self._lib.surfaces.surfRasterGetPixel(self.handle, x, y)

    def rgb_bytes(self) -> bytes:
        """The image as bytes: rows top first, 3 bytes (r, g, b) a pixel,
        no padding between rows."""
        stride = self._lib.surfaces.surfRasterStride(self.handle)
        base = ctypes.cast(self._lib.surfaces.surfRasterPixels(self.handle), ctypes.c_void_p)
        row = 3 * self.width
        return b"".join(ctypes.string_at(base.value + y * stride, row)
                        for y in range(self.height))

    def draw_grid(self, panel: PanelRect) -> None:
        """Draws the 10 x 8 division graticule into panel's plot area."""
        _check_panel(panel)
        self._lib.sdk.sdMainPanelDrawGrid(self.dc, ctypes.byref(panel))

    def draw_trace(self, panel: PanelRect, points: Samples,
                   color: Union[Color, PenColor] = (255, 255, 0), vector: bool = True) -> None:
        """Draws 500 display points as a Y-T trace (codes 0..255, 255 at the
        top; 256..299 drawn on the top edge; 300 and above a gap), joined by
        lines (vector) or as dots."""
        _check_panel(panel)
        points = buffers.as_samples(points, "points")
        pen = color if isinstance(color, PenColor) else PenColor(*rgb(colorref(color)))
        self._lib.sdk.sdDisplayData(self.dc, ctypes.byref(panel), _draw_mode(vector),
                                    buffers.c_words(points, DISPLAY_POINTS, "points"),
                                    ctypes.byref(pen))

    def draw_xy(self, panel: PanelRect, x: Samples, y: Samples, vector: bool = True) -> None:
        """Draws 501 X and 501 Y codes as an X-Y figure; points with a code
        above 255 are skipped."""
        _check_panel(panel)
        x = buffers.as_samples(x, "x")
        y = buffers.as_samples(y, "y")
        self._lib.sdk.sdDisplayDataXYMode(self.dc, ctypes.byref(panel), _draw_mode(vector),
                                          buffers.c_words(x, XY_POINTS, "x"),
                                          buffers.c_words(y, XY_POINTS, "y"))

    def write_png(self, path: _PathT) -> _PathT:
        """Writes the image as an 8-bit RGB PNG file; raises SurfaceError when
        it cannot, in which case no file at path was created or changed."""
        encoded = _checks.path(path)
        if not self._lib.surfaces.surfRasterWritePng(self.handle, encoded):
            raise SurfaceError(f"cannot write the PNG file {os.fspath(path)!r}")
        return path
