// Renders a scope screen (graticule, two Y-T traces, an X-Y figure) through
// the SDK onto the raster surface and writes it as a PNG under the build
// folder, for a person to look at.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_surfaces.h>
#include "tests/libs/surfaces/png_read.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// 250 (min, max) pairs of a sine of the given cycles, amplitude and centre.
std::array<uint16_t, 500> SineEnvelope(double cycles, double amplitude, double centre) {
    std::array<uint16_t, 500> points{};
    for (int pair = 0; pair < 250; ++pair) {
        const double a = centre + amplitude * std::sin(2 * kPi * cycles * pair / 250.0);
        const double b = centre + amplitude * std::sin(2 * kPi * cycles * (pair + 1) / 250.0);
        points[2 * pair] = static_cast<uint16_t>(std::lround(std::min(a, b)));
        points[2 * pair + 1] = static_cast<uint16_t>(std::lround(std::max(a, b)));
    }
    return points;
}

// A square wave with a gap marker in a short stretch.
std::array<uint16_t, 500> SquareWithGap() {
    std::array<uint16_t, 500> points{};
    for (int i = 0; i < 500; ++i) points[i] = (i / 50) % 2 == 0 ? 60 : 100;
    for (int i = 440; i < 450; ++i) points[i] = 300;
    return points;
}

TEST(ExampleScreen, RendersGridTracesAndFigureToPng) {
    SurfRaster *raster = surfRasterCreate(520, 420);
    ASSERT_NE(raster, nullptr);
    surfRasterClear(raster, 0x000000);
    SdkDrawSurface *dc = surfRasterDrawSurface(raster);
    const PanelRect panel{520, 420, 10, 10, 10, 10};

    EXPECT_EQ(sdMainPanelDrawGrid(dc, &panel), 1);
    const auto ch1 = SineEnvelope(3, 70, 180);
    const PenColor yellow{255, 255, 0};
    EXPECT_EQ(sdDisplayData(dc, &panel, 1, ch1.data(), &yellow), 1);
    const auto ch2 = SquareWithGap();
    const PenColor green{0, 255, 0};
    EXPECT_EQ(sdDisplayData(dc, &panel, 1, ch2.data(), &green), 1);

    std::array<uint16_t, 501> x{}, y{};
    for (int k = 0; k < 501; ++k) {
        const double t = 2 * kPi * k / 500.0;
        x[k] = static_cast<uint16_t>(std::lround(128 + 50 * std::sin(3 * t)));
        y[k] = static_cast<uint16_t>(std::lround(128 + 50 * std::sin(2 * t)));
    }
    EXPECT_EQ(sdDisplayDataXYMode(dc, &panel, 1, x.data(), y.data()), 1);

    // Spot checks: a dotted grid pixel, a gap in its pattern, a tick.
    EXPECT_EQ(surfRasterGetPixel(raster, 10, 10), 0x646464u);
    EXPECT_EQ(surfRasterGetPixel(raster, 13, 10), 0u);
    EXPECT_EQ(surfRasterGetPixel(raster, 255, 20), 0x646464u);

    const std::filesystem::path path =
        std::filesystem::path(RENDER_OUTPUT_DIR) / "example_screen.png";
    ASSERT_EQ(surfRasterWritePng(raster, path.c_str()), 1);
    const pngtest::Image image = pngtest::ReadRgb(path);
    EXPECT_EQ(image.width, 520);
    EXPECT_EQ(image.height, 420);
    surfRasterDestroy(raster);
}

}  // namespace
