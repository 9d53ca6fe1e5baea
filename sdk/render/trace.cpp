// The Y-T trace: 500 samples across the plot area, joined (vector mode) or
// as single pixels (dot mode).
#include <SDKVarnokDLL/sdk_api.h>
#include "render/draw_ops.h"
#include "render/plot_area.h"

namespace {

constexpr int32_t kSamples = SDK_DISPLAY_POINTS;
constexpr double kSampleStepFraction = 0.002;  // 1 / 500 of the plot width

// Codes 256..299 stand above the screen and join on the top edge; 300 and
// above mark a gap in the trace.
constexpr uint16_t kFirstAboveScreenCode = 256;
constexpr uint16_t kFirstGapCode = 300;
constexpr uint16_t kBottomRailCode = 0;
constexpr uint16_t kTopRailCode = 255;

// Dots leave out both rails: only codes 1..254 are drawn.
constexpr uint16_t kFirstDotCode = 1;
constexpr uint16_t kLastDotCode = 254;

uint32_t ColorRefOf(const PenColor &color) {
    return (color.red & 0xFFu) | (color.green & 0xFFu) << 8 | (color.blue & 0xFFu) << 16;
}

class TraceGeometry {
public:
    explicit TraceGeometry(const sdk::PlotArea &area)
        : area_(area),
          xStep_(area.width * kSampleStepFraction),
          yScale_(area.height * sdk::kCodeStepFraction) {}

    // The product is rounded to a double before it is truncated, so x(i) is
    // not always i * width / 500 (width 145 puts sample 100 at left + 28).
    int32_t X(int32_t i) const {
        return area_.left + static_cast<int32_t>(static_cast<double>(i) * xStep_);
    }
    // code: 0..255.
    int32_t Y(uint16_t code) const {
        return area_.top + static_cast<int32_t>((sdk::kTopCode - code) * yScale_);
    }
    // Codes above the screen are clamped to the top edge.
    int32_t ClampedY(uint16_t code) const {
        return code >= kFirstAboveScreenCode ? area_.top : Y(code);
    }

private:
    sdk::PlotArea area_;
    double xStep_;
    double yScale_;
};

bool IsAboveScreen(uint16_t code) { return code >= kFirstAboveScreenCode && code < kFirstGapCode; }

bool JoinsInVectorMode(uint16_t a, uint16_t b) {
    if (a >= kFirstGapCode || b >= kFirstGapCode) return false;
    if (IsAboveScreen(a) && IsAboveScreen(b)) return false;
    // Runs along either rail stay undrawn.
    if (a == kBottomRailCode && b == kBottomRailCode) return false;
    if (a == kTopRailCode && b == kTopRailCode) return false;
    return true;
}

void DrawVectors(SdkDeviceContext dc, const TraceGeometry &geometry, const uint16_t *samples) {
    for (int32_t i = 1; i < kSamples; ++i) {
        const uint16_t a = samples[i - 1];
        const uint16_t b = samples[i];
        if (!JoinsInVectorMode(a, b)) continue;
        sdk::draw::MoveTo(dc, geometry.X(i - 1), geometry.ClampedY(a));
        sdk::draw::LineTo(dc, geometry.X(i), geometry.ClampedY(b));
    }
}

void DrawDots(SdkDeviceContext dc, const TraceGeometry &geometry, const uint16_t *samples) {
    // Sample 0 is never drawn; each dot sits one column right of its sample.
    for (int32_t i = 1; i < kSamples; ++i) {
        const uint16_t b = samples[i];
        if (b < kFirstDotCode || b > kLastDotCode) continue;
        const int32_t x = geometry.X(i) + 1;
        const int32_t y = geometry.Y(b);
        sdk::draw::MoveTo(dc, x, y);
        sdk::draw::LineTo(dc, x, y + 1);
    }
}

}  // namespace

extern "C" {

SDK_API uint16_t SDK_CALL sdDisplayData(SdkDeviceContext dc, const PanelRect *panel,
                                        uint16_t drawMode, const uint16_t *samples,
                                        const PenColor *color) {
    sdk::draw::ScopedPen pen(dc, SDK_PS_SOLID, ColorRefOf(*color));
    const sdk::PlotArea area = sdk::PlotAreaOf(*panel);
    if (!area.Drawable()) return 1;

    const TraceGeometry geometry(area);
    if (drawMode == SDK_DRAW_VECTOR) {
        DrawVectors(dc, geometry, samples);
    } else {
        DrawDots(dc, geometry, samples);
    }
    return 1;
}

}  // extern "C"
