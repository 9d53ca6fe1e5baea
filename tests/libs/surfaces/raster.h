// Test helpers over the raster surface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

#include <SDKVarnokDLL/sdk_surfaces.h>

namespace rastertest {

using Pixel = std::pair<int32_t, int32_t>;  // (x, y)
using PixelSet = std::set<Pixel>;

// Owns one raster surface from construction to destruction and draws on it through its table of
// drawing functions. Copying is disabled because two owners would destroy the same surface twice.
class Raster {
public:
    Raster(int32_t width, int32_t height, uint32_t background = 0x000000)
        : surface_(surfRasterCreate(width, height)), background_(background) {
        if (surface_ == nullptr) {
            // A fatal assertion can't be used in a constructor, so the failure is recorded and the
            // test goes on with a null surface.
            ADD_FAILURE() << "raster surface not created";
            return;
        }
        surfRasterClear(surface_, background);
    }
    ~Raster() { surfRasterDestroy(surface_); }
    Raster(const Raster &) = delete;
    Raster &operator=(const Raster &) = delete;

    SurfRaster *Surface() const { return surface_; }
    SdkDrawSurface *Dc() const { return surfRasterDrawSurface(surface_); }

    // Creates a pen and selects it.
    uintptr_t UsePen(int style, uint32_t color) {
        // A result of 0 means the pen or its selection was refused. The checks don't end the test,
        // so the caller may still receive 0.
        SdkDrawSurface *dc = Dc();
        const uintptr_t pen = dc->createPen(dc->context, style, 1, color);
        EXPECT_NE(pen, 0u);
        EXPECT_NE(dc->selectObject(dc->context, pen), 0u);
        return pen;
    }
    void MoveTo(int x, int y) { Dc()->moveToEx(Dc()->context, x, y); }
    void LineTo(int x, int y) { Dc()->lineTo(Dc()->context, x, y); }
    void Line(int x0, int y0, int x1, int y1) {
        MoveTo(x0, y0);
        LineTo(x1, y1);
    }

    // Every pixel that no longer holds the background colour.
    PixelSet Changed() const {
        // Drawing in the background colour goes unseen, so tests pick a pen that differs from it.
        PixelSet changed;
        for (int32_t y = 0; y < surfRasterHeight(surface_); ++y) {
            for (int32_t x = 0; x < surfRasterWidth(surface_); ++x) {
                if (surfRasterGetPixel(surface_, x, y) != background_) changed.insert({x, y});
            }
        }
        return changed;
    }

private:
    SurfRaster *surface_;
    // Stays as constructed, even if a test later clears the surface to another colour.
    uint32_t background_;
};

}  // namespace rastertest
