// The plot area of a PanelRect, shared by the graticule, the Y-T trace and the
// X-Y figure: x from left to width - right, y from top to height - bottom,
// with every word read as an unsigned 16-bit value into a signed 32-bit int.
//
// Margins larger than the panel leave a negative plot width or height. Then
// the drawing exports draw nothing, but they still create, select, restore
// and delete their pen(s) and return 1: the caller's device context sees the
// same pen balance as for any other panel, and no position is ever computed
// from a negative size.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace sdk {

struct PlotArea {
    int32_t left;
    int32_t top;
    int32_t right;   // width - right margin: the right edge of the plot area
    int32_t bottom;  // height - bottom margin: the bottom edge
    int32_t width;   // right - left
    int32_t height;  // bottom - top

    bool Drawable() const { return width >= 0 && height >= 0; }
};

inline PlotArea PlotAreaOf(const PanelRect &panel) {
    PlotArea area{};
    area.left = panel.left;
    area.top = panel.top;
    area.right = static_cast<int32_t>(panel.width) - panel.right;
    area.bottom = static_cast<int32_t>(panel.height) - panel.bottom;
    area.width = area.right - area.left;
    area.height = area.bottom - area.top;
    return area;
}

// The vertical code scale of both trace kinds: code 255 on the top edge,
// code 0 one code step above the bottom edge.
constexpr int32_t kTopCode = 255;
constexpr double kCodeStepFraction = 0.00390625;  // 1 / 256 of the plot height

}  // namespace sdk
