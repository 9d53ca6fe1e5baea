// A view of an 8-bit RGB image (the raster surface's pixels) for what the
// application draws itself around the SDK's grid and traces: filled
// rectangles, markers and anti-aliased text coverage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace scope {

struct Rgb {
    uint8_t r, g, b;

    // As a COLORREF 0x00BBGGRR, the form pens and surfaces take.
    constexpr uint32_t ColorRef() const {
        return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
               static_cast<uint32_t>(b) << 16;
    }
};

struct Canvas {
    uint8_t *pixels;
    int width;
    int height;
    int stride;  // bytes from one row to the next

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    void Set(int x, int y, Rgb color) {
        if (!Inside(x, y)) return;
        uint8_t *p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
    }

    Rgb Get(int x, int y) const {
        if (!Inside(x, y)) return Rgb{0, 0, 0};
        const uint8_t *p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        return Rgb{p[0], p[1], p[2]};
    }

    // Mixes color over the pixel by coverage 0..255.
    void Blend(int x, int y, Rgb color, uint8_t coverage) {
        if (!Inside(x, y) || coverage == 0) return;
        uint8_t *p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        const uint8_t c[3] = {color.r, color.g, color.b};
        for (int i = 0; i < 3; ++i) {
            p[i] = static_cast<uint8_t>((c[i] * coverage + p[i] * (255 - coverage) + 127) / 255);
        }
    }

    void FillRect(int x0, int y0, int x1, int y1, Rgb color) {  // [x0, x1) x [y0, y1)
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width);
        y1 = std::min(y1, height);
        if (x0 >= x1 || y0 >= y1) return;
        // One row pixel by pixel, the others copies of it: a frame clears
        // most of the image this way.
        for (int x = x0; x < x1; ++x) Set(x, y0, color);
        const uint8_t *first = pixels + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 3;
        const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
        for (int y = y0 + 1; y < y1; ++y) {
            std::memcpy(pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 3, first,
                        bytes);
        }
    }
};

}  // namespace scope
