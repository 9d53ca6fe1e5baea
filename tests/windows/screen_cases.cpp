/*
 * Builds the content of several scope screens from computed waveforms and draws each into a
 * raster. Cases lists names and sizes, and Compose uses the name to pick what differs from a
 * shared base content. The waveforms are made at the first Compose call and kept for the rest of
 * the run, because the content holds bare pointers into them. The Windows program and the
 * comparison test both draw through Compose, so after an edit here the Windows images must be
 * drawn again before they can match.
 */
#include "tests/windows/screen_cases.h"

#include <algorithm>
#include <cmath>

namespace screen_cases {
namespace {

// Traces of every shape the screen meets: a sine, a square with a rail, a
// trace off the top of the plot, a phase-shifted Lissajous pair.
std::vector<uint16_t> Trace(size_t points, int shape) {
    std::vector<uint16_t> out(points);
    for (size_t i = 0; i < points; ++i) {
        const double phase = static_cast<double>(i) * 0.04;
        double v = 0;
        switch (shape) {
            case 0: v = 128 + 90 * std::sin(phase); break;
            case 1: v = std::sin(phase * 1.7) > 0 ? 255 : 40; break;
            // Runs from 170 to 290, so the peaks pass 255 while the troughs stay well inside.
            case 2: v = 230 + 60 * std::sin(phase * 3); break;
            default: v = 128 + 100 * std::cos(phase * 2 + 0.5); break;
        }
        // The cast drops the fraction: the default shape at i = 0 is 128 + 100 * cos(0.5) = 215.76
        // and becomes 215. A negative value would have no defined conversion to uint16_t, hence
        // the lower limit.
        out[i] = static_cast<uint16_t>(std::clamp(v, 0.0, 300.0));
    }
    return out;
}

}  // namespace

// Each name is also the PNG's file name and the test's parameter name, so it must be unique and
// use only letters, digits and underscores.
std::vector<Case> Cases() {
    return {
        {"yt_two_channels", 800, 600},   {"yt_dots_small", 640, 480},
        {"yt_one_channel_large", 1024, 768}, {"roll", 800, 600},
        {"xy", 600, 600},                {"yt_tiny", 320, 240},
    };
}

SurfRaster *Compose(const Case &c, scope::TextRenderer &text) {
    static const std::vector<uint16_t> traces[4] = {Trace(SDK_ROLL_POINTS + 16, 0),
                                                    Trace(SDK_ROLL_POINTS + 16, 1),
                                                    Trace(SDK_ROLL_POINTS + 16, 2),
                                                    Trace(SDK_ROLL_POINTS + 16, 3)};
    scope::ScreenContent content;
    content.control.timeDiv = 10;
    content.control.hTriggerPos = 30;
    content.triggerLevelV = 0.25;
    content.triggerLevelCode = 150;
    for (int ch = 0; ch < 2; ++ch) {
        content.channels[ch].enabled = true;
        content.channels[ch].voltDiv = static_cast<uint16_t>(4 + ch);
        content.channels[ch].zeroLevel = static_cast<uint16_t>(100 + 40 * ch);
        content.display[ch] = traces[ch].data();
        content.roll[ch] = traces[ch + 2].data();
        content.xy[ch] = traces[ch == 0 ? 0 : 3].data();
        content.measured[ch].vpp = 1.98 + ch;
        content.measured[ch].frequencyHz = 1000.0 * (ch + 1);
    }
    // A name without a branch, such as yt_two_channels, is drawn with the base content; a renamed
    // case would silently do the same.
    if (c.name == "yt_dots_small") {
        content.drawStyle = scope::DrawStyle::Dot;
        content.sweep = scope::Sweep::Normal;
        content.slope = scope::Slope::Falling;
        content.triggerChannel = 1;
        content.measured[1].frequencyHz.reset();
    } else if (c.name == "yt_one_channel_large") {
        content.channels[1].enabled = false;
        content.channels[0].coupling = scope::Coupling::Ac;
        content.display[1] = traces[2].data();
        content.forced = true;
        content.longRecord = true;
        content.measured[0].clipped = true;
    } else if (c.name == "roll") {
        content.mode = scope::DisplayMode::Roll;
        content.rollPoints = 321;
    } else if (c.name == "xy") {
        content.mode = scope::DisplayMode::Xy;
    } else if (c.name == "yt_tiny") {
        content.display[0] = traces[2].data();
        content.interpolation = scope::Interpolation::Hold;
    }
    SurfRaster *raster = surfRasterCreate(c.width, c.height);
    if (raster == nullptr) return nullptr;
    if (!scope::ComposeScreen(raster, text, scope::LayoutFor(c.width, c.height), content)) {
        surfRasterDestroy(raster);
        return nullptr;
    }
    return raster;
}

}  // namespace screen_cases
