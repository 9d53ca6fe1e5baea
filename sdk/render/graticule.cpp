// The graticule: 10 x 8 dotted divisions and two solid centre axes of ticks
// at fifths of a division.
#include <SDKVarnokDLL/sdk_api.h>
#include "render/draw_ops.h"
#include "render/plot_area.h"

namespace {

constexpr uint32_t kGridColor = 0x646464;  // red, green and blue 100
constexpr int32_t kHorizontalDivisions = 10;
constexpr int32_t kVerticalDivisions = 8;
constexpr int32_t kTicksPerDivision = 5;
// Tick half-lengths are a tenth of a division: plot width / 100, height / 80.
constexpr int32_t kTickHalfLengthDivisor = 10;

void DrawGridLines(SdkDeviceContext dc, const sdk::PlotArea &area) {
    // i = 0 lies on the top (left) edge, the last one on the bottom (right) edge.
    for (int32_t i = 0; i <= kVerticalDivisions; ++i) {
        const int32_t y = area.top + (i * area.height) / kVerticalDivisions;
        sdk::draw::MoveTo(dc, area.left, y);
        sdk::draw::LineTo(dc, area.right, y);
    }
    for (int32_t i = 0; i <= kHorizontalDivisions; ++i) {
        const int32_t x = area.left + (i * area.width) / kHorizontalDivisions;
        sdk::draw::MoveTo(dc, x, area.top);
        sdk::draw::LineTo(dc, x, area.bottom);
    }
}

void DrawAxisTicks(SdkDeviceContext dc, const sdk::PlotArea &area) {
    const int32_t centreX = (area.left + area.right) / 2;
    const int32_t centreY = (area.top + area.bottom) / 2;
    const int32_t tickX = area.width / (kHorizontalDivisions * kTickHalfLengthDivisor);
    const int32_t tickY = area.height / (kVerticalDivisions * kTickHalfLengthDivisor);

    // No tick on the far edge: i stops one short of the last fifth.
    constexpr int32_t kVerticalTicks = kVerticalDivisions * kTicksPerDivision;
    for (int32_t i = 0; i < kVerticalTicks; ++i) {
        const int32_t y = area.top + (i * area.height) / kVerticalTicks;
        sdk::draw::MoveTo(dc, centreX - tickX, y);
        sdk::draw::LineTo(dc, centreX + tickX, y);
    }
    constexpr int32_t kHorizontalTicks = kHorizontalDivisions * kTicksPerDivision;
    for (int32_t i = 0; i < kHorizontalTicks; ++i) {
        const int32_t x = area.left + (i * area.width) / kHorizontalTicks;
        sdk::draw::MoveTo(dc, x, centreY - tickY);
        sdk::draw::LineTo(dc, x, centreY + tickY);
    }
}

}  // namespace

extern "C" {

SDK_API uint16_t SDK_CALL sdMainPanelDrawGrid(SdkDeviceContext dc, const PanelRect *panel) {
    const sdk::PlotArea area = sdk::PlotAreaOf(*panel);
    {
        sdk::draw::ScopedPen dotted(dc, SDK_PS_DOT, kGridColor);
        if (area.Drawable()) DrawGridLines(dc, area);
    }
    {
        sdk::draw::ScopedPen solid(dc, SDK_PS_SOLID, kGridColor);
        if (area.Drawable()) DrawAxisTicks(dc, area);
    }
    return 1;
}

}  // extern "C"
