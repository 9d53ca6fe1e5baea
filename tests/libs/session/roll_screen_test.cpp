// The screen draws a roll with peak detect as the envelope's (min, max)
// pairs: a pulse that only the envelope holds reaches the trace on screen.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_surfaces.h>
#include "screen/screen.h"
#include "screen/text_renderer.h"

namespace {

constexpr uint16_t kLow = 64, kHigh = 190, kGap = 300;

// The highest plot row (smallest y) in CH1's colour.
int TopOfTrace(const scope::ScreenContent &content, scope::TextRenderer &text) {
    const scope::ScreenLayout layout = scope::LayoutFor(800, 600);
    std::unique_ptr<SurfRaster, decltype(&surfRasterDestroy)> raster(surfRasterCreate(800, 600),
                                                                     surfRasterDestroy);
    EXPECT_TRUE(scope::ComposeScreen(raster.get(), text, layout, content));
    const scope::Rgb c = scope::kChannelColors[0];
    const uint32_t colour = c.r | (c.g << 8) | (static_cast<uint32_t>(c.b) << 16);
    for (int y = layout.plotTop; y < layout.plotTop + layout.plotHeight; ++y) {
        for (int x = layout.plotLeft; x < layout.plotLeft + layout.plotWidth; ++x) {
            if (surfRasterGetPixel(raster.get(), x, y) == colour) return y;
        }
    }
    return -1;
}

TEST(RollScreen, ThePeakDetectEnvelopeIsDrawnInPlaceOfThePoints) {
    const auto font = scope::FindDefaultFont();
    ASSERT_TRUE(font) << scope::MissingFontMessage();
    std::string error;
    const std::unique_ptr<scope::TextRenderer> text = scope::TextRenderer::Open(*font, error);
    ASSERT_TRUE(text) << error;

    // The points sit low; every second column's envelope holds the pulse.
    std::array<uint16_t, SDK_ROLL_POINTS> roll{};
    roll.fill(kLow);
    roll[0] = kGap;
    std::array<uint16_t, SDK_DISPLAY_POINTS> envelope{};
    for (size_t column = 0; column < envelope.size() / 2; ++column) {
        envelope[2 * column] = kLow;
        envelope[2 * column + 1] = column % 2 ? kHigh : kLow;
    }
    scope::ScreenContent content;
    content.mode = scope::DisplayMode::Roll;
    content.control.timeDiv = 22;
    content.channels[0] = scope::ScreenChannel{true, 5, scope::Coupling::Dc, 128};
    content.roll[0] = roll.data();
    content.rollPoints = 500;

    const int plain = TopOfTrace(content, *text);
    content.rollEnvelope[0] = envelope.data();
    const int peak = TopOfTrace(content, *text);
    ASSERT_GT(plain, 0);
    ASSERT_GT(peak, 0);
    // 126 codes apart: close to half the plot's 256 codes.
    const int plotHeight = scope::LayoutFor(800, 600).plotHeight;
    EXPECT_GT(plain - peak, plotHeight * 126 / 256 - 3);
}

}  // namespace
