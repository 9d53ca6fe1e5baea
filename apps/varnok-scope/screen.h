// The scope screen: a dark image with a status bar on top, the plot area with
// the SDK's graticule and traces in the middle, and the channel, time base and
// measurement labels below; markers in the margins show each channel's 0 V
// line, the trigger level and the trigger position.
//
// The plot area keeps square divisions: the largest whole number of pixels
// per division that fits 10 x 8 divisions between the bars and side margins,
// centred in the space left.
#pragma once

#include <string>

#include "canvas.h"
#include "scope_run.h"
#include "sdk_api.h"
#include "sdk_surfaces.h"
#include "text_renderer.h"

namespace scope {

struct ScreenLayout {
    PanelRect panel{};
    int fontPixels = 0;
    int topBar = 0;     // height of the status bar
    int bottomBar = 0;  // height of the label rows
    int plotLeft = 0, plotTop = 0, plotWidth = 0, plotHeight = 0;
    int pixelsPerDiv = 0;
};

ScreenLayout LayoutFor(int width, int height);

// Colours of the screen.
inline constexpr Rgb kBackground{16, 18, 24};
inline constexpr Rgb kPlotBackground{0, 0, 0};
inline constexpr Rgb kLabel{225, 225, 225};
inline constexpr Rgb kDimLabel{130, 130, 140};
inline constexpr Rgb kTriggerMarker{255, 140, 0};
inline constexpr Rgb kTriggeredStatus{70, 200, 90};
inline constexpr Rgb kChannelColors[2] = {Rgb{255, 215, 0}, Rgb{0, 190, 255}};

// The y of a code in the plot area, as the SDK's traces place it.
int CodeToY(const ScreenLayout &layout, double code);

// Draws the whole screen of run into raster.
void ComposeScreen(SurfRaster *raster, TextRenderer &text, const ScreenLayout &layout,
                   const ScopeRun &run);

}  // namespace scope
