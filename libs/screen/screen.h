// The scope screen: a dark image with a status bar on top, the plot area with
// the SDK's graticule and traces in the middle, and the channel, time base and
// measurement labels below; markers in the margins show each channel's 0 V
// line, the trigger level and the trigger position.
//
// This header is the library's interface: it brings the types of what is drawn
// (screen_choices.h, measurements.h, scope_tables.h) and the font
// (text_renderer.h) with it.
//
// The plot area keeps square divisions: the largest whole number of pixels
// per division that fits 10 x 8 divisions between the bars and side margins,
// centred in the space left.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_surfaces.h>
#include "screen/canvas.h"
#include "screen/measurements.h"
#include "screen/scope_tables.h"
#include "screen/screen_choices.h"
#include "screen/text_renderer.h"

namespace scope {

struct SpectrumScreen;  // fft_plot.h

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

// One channel as the screen shows it.
struct ScreenChannel {
    bool enabled = false;
    uint16_t voltDiv = 6;  // index into kVoltsPerDiv
    Coupling coupling = Coupling::Dc;
    uint16_t zeroLevel = 128;  // 0 V line at code 255 - zeroLevel
};

// Everything one screen shows: the settings as the screen labels them, the
// frame's points and measurements, and how the frame came. The points are
// borrowed: they must outlive the ComposeScreen call that reads them.
struct ScreenContent {
    DisplayMode mode = DisplayMode::Yt;
    Sweep sweep = Sweep::Auto;
    DrawStyle drawStyle = DrawStyle::Vector;
    Interpolation interpolation = Interpolation::Sinc;
    bool longRecord = false;
    std::array<ScreenChannel, 2> channels{};
    // The acquisition's control block: its time base places the labels, its
    // timeDiv and hTriggerPos the trigger marker.
    ControlData control{};
    int triggerChannel = 0;  // 0 CH1, 1 CH2
    Slope slope = Slope::Rising;
    double triggerLevelV = 0.0;     // as set (the label)
    uint16_t triggerLevelCode = 0;  // on the trigger channel's scale, held to 0..255 (the marker)
    bool softTriggerApplied = false;
    bool forced = false;      // the frame came by a forced trigger ("Auto")
    unsigned rollPoints = 0;  // points taken, in roll mode
    // A live screen's state: waiting for a trigger (the status says
    // "Waiting"; no frame of these settings yet), and in roll mode the rate
    // the points really arrive at, shown in place of the time base's sample
    // rate when above 0.
    bool waiting = false;
    double rollPointRateHz = 0.0;
    // Y-T: each channel's SDK_DISPLAY_POINTS display points; roll: each
    // channel's SDK_ROLL_POINTS roll buffer; X-Y: the SDK_XY_POINTS points of
    // each channel. Only the mode's pair is read, of enabled channels.
    std::array<const uint16_t *, 2> display{};
    std::array<const uint16_t *, 2> roll{};
    // Roll with peak detect: each channel's SDK_DISPLAY_POINTS words, 250
    // (min, max) pairs of the points' envelopes (sesRollInfo's display), drawn
    // in place of the roll buffer where given.
    std::array<const uint16_t *, 2> rollEnvelope{};
    std::array<const uint16_t *, 2> xy{};
    // The quantities of the label row (MEAS_...), in order, and each enabled
    // channel's measurements.
    std::vector<int32_t> measureSet = {MEAS_PEAK_TO_PEAK, MEAS_FREQUENCY};
    std::array<ChannelMeasurement, 2> measured{};
    // Statistics over frames, each enabled channel's record or null: drawn
    // as a table at the foot of the plot, a row per quantity of the label row.
    std::array<const MeasStatistics *, 2> statistics{};
    // The spectrum view and what it shows (fft_plot.h); null: none. Its
    // view draws the spectrum in place of the Y-T traces or below them.
    const SpectrumScreen *spectrum = nullptr;
};

// The cells of the statistics table, a row per channel with a record and
// quantity of the label row: name ("CH1 Freq"), mean, minimum, maximum,
// standard deviation ("--" without a value to give) and the valid count
// over the frames ("9/10").
using StatisticsRow = std::array<std::string, 6>;
std::vector<StatisticsRow> StatisticsRows(const ScreenContent &content);

// Draws the whole screen of content into raster. false only on Windows, when
// GDI cannot give the SDK a device context over the image (the image then
// holds the backgrounds alone).
bool ComposeScreen(SurfRaster *raster, TextRenderer &text, const ScreenLayout &layout,
                   const ScreenContent &content);

}  // namespace scope
