// The raster surface: an RGB image with GDI's pixels for one-pixel cosmetic
// pens (cosmetic_pen_rules.h, raster_line.h).
#include <cstring>
#include <memory>
#include <new>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "surfaces/cosmetic_pen_rules.h"
#include "surfaces/pen_table.h"
#include "surfaces/png_writer.h"
#include "surfaces/raster_line.h"

namespace {

constexpr int32_t kBytesPerPixel = 3;
// A DC's default pen is GDI's BLACK_PEN: solid, one pixel, black.
constexpr surf::Pen kStockPen{SURF_STOCK_PEN, SDK_PS_SOLID, 0x000000};

}  // namespace

// One image with its pens and drawing state. The table holds a pointer back to this object, so the
// object must stay at one address for its whole life.
struct SurfRaster {
    SdkDrawSurface table{};
    surf::PenTable pens{kStockPen};
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    // Rows run from y = 0 without padding, three bytes a pixel, so the buffer is stride * height
    // bytes.
    std::unique_ptr<uint8_t[]> pixels;
    int32_t positionX = 0;
    int32_t positionY = 0;
    int64_t dotPhase = 0;  // carried between LineTo calls when the pattern does not restart
};

namespace {

SurfRaster *Self(void *context) { return static_cast<SurfRaster *>(context); }

bool Inside(const SurfRaster *surface, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < surface->width && y < surface->height;
}

// Does no bounds check: callers pass only coordinates inside the image. With width 5 the stride is
// 15, so pixel (2, 1) starts at byte 15 + 6 = 21.
uint8_t *PixelAt(SurfRaster *surface, int32_t x, int32_t y) {
    return surface->pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(surface->stride) +
           static_cast<size_t>(x) * kBytesPerPixel;
}

// The low byte of color goes first, so 0x112233 is stored as 33 22 11 (hex). Bits 24 to 31 are
// dropped.
void Store(uint8_t *pixel, uint32_t color) {
    pixel[0] = static_cast<uint8_t>(color & 0xFF);
    pixel[1] = static_cast<uint8_t>((color >> 8) & 0xFF);
    pixel[2] = static_cast<uint8_t>((color >> 16) & 0xFF);
}

uintptr_t CreatePen(void *context, int style, int width, uint32_t color) {
    // Only the one-pixel cosmetic pens: width 0 means one pixel, as in GDI.
    if (style != SDK_PS_SOLID && style != SDK_PS_DOT) return 0;
    if (width != 0 && width != 1) return 0;
    // The mask keeps the 24 colour bits that Store writes.
    return Self(context)->pens.Create(style, color & 0xFFFFFF);
}

uintptr_t SelectObject(void *context, uintptr_t object) {
    return Self(context)->pens.Select(object);
}

int MoveToEx(void *context, int x, int y) {
    SurfRaster *surface = Self(context);
    surface->positionX = x;
    surface->positionY = y;
    return 1;
}

// Draws from the current position up to, but not including, (x, y), then makes (x, y) the
// position. The end pixel is left to the next LineTo, so joined segments do not draw their shared
// point twice, and a line of zero length draws nothing.
int LineTo(void *context, int x, int y) {
    SurfRaster *surface = Self(context);
    const surf::Pen &pen = surface->pens.Selected();
    const bool dotted = pen.style == SDK_PS_DOT;
    const int64_t phase = surf::kDotPatternRestartsAtLineTo ? 0 : surface->dotPhase;

    const int64_t steps = surf::RasterizeLine(
        surface->positionX, surface->positionY, x, y, surface->width, surface->height,
        [&](int32_t px, int32_t py, int64_t step) {
            // RasterizeLine calls this only for pixels inside the image, so PixelAt needs no check
            // here. Because step also counts clipped pixels, the dots stay in place however much
            // of the line is cut off. Gaps leave the old pixel as it is.
            if (dotted && (phase + step) % surf::kDotPeriod >= surf::kDotOnPixels) return;
            Store(PixelAt(surface, px, py), pen.color);
        });

    // Advances by the whole line, clipped steps included, and is kept below one period so that it
    // cannot grow over many calls.
    surface->dotPhase = (phase + steps) % surf::kDotPeriod;
    surface->positionX = x;
    surface->positionY = y;
    return 1;
}

int DeleteObject(void *context, uintptr_t object) { return Self(context)->pens.Delete(object); }

}  // namespace

extern "C" {

// Returns null for a side outside 1..SURF_RASTER_MAX_SIDE or when memory runs out. The sides are
// checked before the stride is computed from them.
SURF_API SurfRaster *surfRasterCreate(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > SURF_RASTER_MAX_SIDE || height > SURF_RASTER_MAX_SIDE) {
        return nullptr;
    }
    std::unique_ptr<SurfRaster> surface(new (std::nothrow) SurfRaster);
    if (!surface) return nullptr;
    surface->width = width;
    surface->height = height;
    surface->stride = width * kBytesPerPixel;
    const size_t bytes = static_cast<size_t>(surface->stride) * static_cast<size_t>(height);
    // The trailing parentheses zero the buffer, so a new image is black.
    surface->pixels.reset(new (std::nothrow) uint8_t[bytes]());
    if (!surface->pixels) return nullptr;
    // The first field is the context that each operation receives back and Self casts to
    // SurfRaster, so it must be this very object.
    surface->table =
        SdkDrawSurface{surface.get(), CreatePen, SelectObject, MoveToEx, LineTo, DeleteObject};
    // Ownership passes to the caller, who ends it with surfRasterDestroy; the table and pixel
    // pointers handed out die with it.
    return surface.release();
}

SURF_API void surfRasterDestroy(SurfRaster *surface) { delete surface; }

SURF_API SdkDrawSurface *surfRasterDrawSurface(SurfRaster *surface) { return &surface->table; }

SURF_API void surfRasterClear(SurfRaster *surface, uint32_t color) {
    for (int32_t y = 0; y < surface->height; ++y) {
        for (int32_t x = 0; x < surface->width; ++x) Store(PixelAt(surface, x, y), color);
    }
}

// Gives the colour in the layout Store takes, so a 24-bit value reads back unchanged. Outside the
// image the result is 0, the same as for a black pixel.
SURF_API uint32_t surfRasterGetPixel(const SurfRaster *surface, int32_t x, int32_t y) {
    if (!Inside(surface, x, y)) return 0;
    // The cast only lets PixelAt be shared; nothing is written through the pointer.
    const uint8_t *pixel = PixelAt(const_cast<SurfRaster *>(surface), x, y);
    return pixel[0] | static_cast<uint32_t>(pixel[1]) << 8 | static_cast<uint32_t>(pixel[2]) << 16;
}

// A position outside the image is ignored.
SURF_API void surfRasterSetPixel(SurfRaster *surface, int32_t x, int32_t y, uint32_t color) {
    if (Inside(surface, x, y)) Store(PixelAt(surface, x, y), color);
}

SURF_API int32_t surfRasterWidth(const SurfRaster *surface) { return surface->width; }
SURF_API int32_t surfRasterHeight(const SurfRaster *surface) { return surface->height; }
SURF_API int32_t surfRasterStride(const SurfRaster *surface) { return surface->stride; }
// Points into the surface's own buffer, so writes through it change the image directly; step from
// row to row by surfRasterStride.
SURF_API uint8_t *surfRasterPixels(SurfRaster *surface) { return surface->pixels.get(); }

SURF_API int surfRasterWritePng(const SurfRaster *surface, const char *path) {
    return surf::WritePngFile(path, surface->pixels.get(), surface->width, surface->height,
                              surface->stride)
               ? 1
               : 0;
}

}  // extern "C"
