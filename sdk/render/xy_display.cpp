// The X-Y figure: one channel's codes across, the other's down, at the same
// index, in a fixed colour.
#include <SDKVarnokDLL/sdk_api.h>
#include "render/draw_ops.h"
#include "render/plot_area.h"

namespace {

constexpr int32_t kPoints = SDK_XY_POINTS;
constexpr uint32_t kFigureColor = 0xFAFA64;  // red 100, green 250, blue 250
constexpr uint16_t kLastValidCode = 255;

// The 256 codes span the middle eight of ten divisions: code c sits at
// (c + 32) / 320 of the plot width, so code 0 is one division in.
constexpr int32_t kHorizontalCodeOffset = 32;
constexpr int32_t kHorizontalCodeSpan = 320;
constexpr int32_t kVerticalCodeSpan = 256;

struct FigureGeometry {
    sdk::PlotArea area;

    int32_t X(uint16_t code) const {
        return area.left + ((code + kHorizontalCodeOffset) * area.width) / kHorizontalCodeSpan;
    }
    int32_t Y(uint16_t code) const {
        return area.top + ((sdk::kTopCode - code) * area.height) / kVerticalCodeSpan;
    }
};

bool IsValid(uint16_t x, uint16_t y) { return x <= kLastValidCode && y <= kLastValidCode; }

void DrawVectors(SdkDeviceContext dc, const FigureGeometry &geometry, const uint16_t *x,
                 const uint16_t *y) {
    // Skipped points do not break the figure: the next valid point joins the
    // last valid one.
    bool started = false;
    for (int32_t k = 0; k < kPoints; ++k) {
        if (!IsValid(x[k], y[k])) continue;
        const int32_t px = geometry.X(x[k]);
        const int32_t py = geometry.Y(y[k]);
        if (started) {
            sdk::draw::LineTo(dc, px, py);
        } else {
            sdk::draw::MoveTo(dc, px, py);
            started = true;
        }
    }
}

void DrawDots(SdkDeviceContext dc, const FigureGeometry &geometry, const uint16_t *x,
              const uint16_t *y) {
    for (int32_t k = 0; k < kPoints; ++k) {
        if (!IsValid(x[k], y[k])) continue;
        const int32_t px = geometry.X(x[k]) + 1;
        const int32_t py = geometry.Y(y[k]);
        sdk::draw::MoveTo(dc, px, py);
        sdk::draw::LineTo(dc, px, py + 1);
    }
}

}  // namespace

extern "C" {

SDK_API uint16_t SDK_CALL sdDisplayDataXYMode(SdkDeviceContext dc, const PanelRect *panel,
                                              uint16_t drawMode, const uint16_t *x,
                                              const uint16_t *y) {
    sdk::draw::ScopedPen pen(dc, SDK_PS_SOLID, kFigureColor);
    const FigureGeometry geometry{sdk::PlotAreaOf(*panel)};
    if (!geometry.area.Drawable()) return 1;

    if (drawMode == SDK_DRAW_VECTOR) {
        DrawVectors(dc, geometry, x, y);
    } else {
        DrawDots(dc, geometry, x, y);
    }
    return 1;
}

}  // extern "C"
