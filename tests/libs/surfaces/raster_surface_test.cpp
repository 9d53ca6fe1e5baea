/*
 * Draws lines through the surface's pen and line functions and compares the exact set of changed
 * pixels with one worked out by hand or taken from a second raster. The tests share the rule that
 * a line sets its start but not its end, so joined lines meet without a gap. Rounding, the dot
 * pattern and clipping are each held to be independent of something else: the direction drawn, the
 * line's length or the image's edges. A pen has to be selected before drawing, or the stock black
 * one is used. The last test covers creation limits and the pixel memory itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "tests/libs/surfaces/raster.h"

namespace {

using rastertest::Pixel;
using rastertest::PixelSet;
using rastertest::Raster;

constexpr uint32_t kWhite = 0xFFFFFF;
// The low byte is red, so this is pure red and not blue.
constexpr uint32_t kRed = 0x0000FF;

TEST(RasterSurface, LinesInEveryOctantSetBresenhamsPixelsWithoutTheEndPoint) {
    // From (10, 10) by (5, 2) and (2, 5), mirrored into all eight octants:
    // no step falls midway between two pixels, so the pixels are exact.
    const std::vector<Pixel> shallow = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
    struct Row {
        const char *description;
        int sx, sy;
        bool steep;
    };
    const Row rows[] = {
        {"right, down, shallow", 1, 1, false}, {"right, down, steep", 1, 1, true},
        {"left, down, steep", -1, 1, true},    {"left, down, shallow", -1, 1, false},
        {"left, up, shallow", -1, -1, false},  {"left, up, steep", -1, -1, true},
        {"right, up, steep", 1, -1, true},     {"right, up, shallow", 1, -1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        // Turns a step of the shallow line into image coordinates for one octant. For left, up,
        // steep the step (2, 1) swaps its axes and becomes (10 - 1, 10 - 2) = (9, 8).
        const auto place = [&](int major, int minor) {
            return row.steep ? Pixel{10 + row.sx * minor, 10 + row.sy * major}
                             : Pixel{10 + row.sx * major, 10 + row.sy * minor};
        };
        PixelSet expected;
        for (const Pixel &p : shallow) expected.insert(place(p.first, p.second));
        const Pixel end = place(5, 2);

        Raster raster(21, 21);
        raster.UsePen(SDK_PS_SOLID, kWhite);
        raster.Line(10, 10, end.first, end.second);
        EXPECT_EQ(raster.Changed(), expected);
        // The changed set shows only that the start differs from the background; this checks that
        // it has the pen's colour.
        EXPECT_EQ(surfRasterGetPixel(raster.Surface(), 10, 10), kWhite);
    }
}

// The number of pixels is the larger of the two distances, so a line from (4, 0) to (0, 4) sets
// four and leaves (0, 4) alone.
TEST(RasterSurface, AxisAndDiagonalLinesAndTheMissingEndPixel) {
    struct Row {
        const char *description;
        int x0, y0, x1, y1;
        PixelSet expected;
    };
    const Row rows[] = {
        {"zero length sets nothing", 3, 3, 3, 3, {}},
        {"one step sets only the start", 3, 3, 3, 4, {{3, 3}}},
        {"one step left", 3, 3, 2, 3, {{3, 3}}},
        {"horizontal", 1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"vertical upwards", 6, 5, 6, 1, {{6, 5}, {6, 4}, {6, 3}, {6, 2}}},
        {"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"anti-diagonal", 4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        Raster raster(8, 8);
        raster.UsePen(SDK_PS_SOLID, kWhite);
        raster.Line(row.x0, row.y0, row.x1, row.y1);
        EXPECT_EQ(raster.Changed(), row.expected);
    }
}

// (4, 1) is missing from the first line and set as the start of the second. The last point, (4,
// 3), stays unset because nothing continues from it.
TEST(RasterSurface, ConsecutiveLineTosCloseEachOthersEndPixel) {
    Raster raster(8, 8);
    raster.UsePen(SDK_PS_SOLID, kWhite);
    raster.MoveTo(1, 1);
    raster.LineTo(4, 1);
    raster.LineTo(4, 3);
    EXPECT_EQ(raster.Changed(), (PixelSet{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}}));
}

// At x = 2 the exact y is 0.5. Rounding relative to the drawing direction would take one neighbour
// going and the other coming back, so the choice has to be tied to the image's axes.
TEST(RasterSurface, MidwayStepsDoNotDependOnTheDirectionDrawn) {
    // (0, 0) to (4, 1) passes midway at x = 2; drawn either way, the pixels
    // between the ends are the same.
    const int ends[][4] = {{0, 0, 4, 1}, {0, 0, 1, 4}, {0, 4, 4, 3}, {0, 0, 6, 3}, {1, 0, 0, 6}};
    for (const auto &e : ends) {
        SCOPED_TRACE(::testing::Message() << e[0] << "," << e[1] << " - " << e[2] << "," << e[3]);
        Raster forward(8, 8), backward(8, 8);
        forward.UsePen(SDK_PS_SOLID, kWhite);
        backward.UsePen(SDK_PS_SOLID, kWhite);
        forward.Line(e[0], e[1], e[2], e[3]);
        backward.Line(e[2], e[3], e[0], e[1]);
        PixelSet a = forward.Changed(), b = backward.Changed();
        // Each direction sets its own start and leaves out the other's, so the two sets can only
        // agree once those starts are removed.
        a.erase({e[0], e[1]});
        b.erase({e[2], e[3]});
        EXPECT_EQ(a, b);
        // The count keeps two equally empty or broken sets from passing: (0, 0) to (4, 1) must
        // leave 3 inner pixels.
        EXPECT_EQ(a.size(), static_cast<size_t>(std::max(std::abs(e[2] - e[0]),
                                                         std::abs(e[3] - e[1]))) - 1);
    }
}

TEST(RasterSurface, DotPenSetsThreeLeavesThreeAndRestartsAtEachLineTo) {
    // The red background tells gaps that were left alone from gaps painted black.
    Raster raster(32, 32, kRed);
    raster.UsePen(SDK_PS_DOT, kWhite);
    raster.Line(0, 0, 20, 0);          // along the major axis, from the first pixel
    raster.Line(30, 10, 30, 1);        // upwards
    raster.MoveTo(0, 5);
    raster.LineTo(4, 5);               // on, on, on, off
    raster.LineTo(11, 5);              // starts afresh at x 4
    raster.Line(0, 10, 8, 18);         // diagonal: steps, not length, count
    // Steps 0 to 2 of each six are drawn. The 20-step line therefore sets x 0-2, 6-8, 12-14 and
    // 18-19. The second joined line counts from 0 again at x 4, so it sets 4-6 and then 10, its
    // last step.
    PixelSet expected = {{0, 0},  {1, 0},  {2, 0},  {6, 0},  {7, 0},  {8, 0},
                         {12, 0}, {13, 0}, {14, 0}, {18, 0}, {19, 0},
                         {30, 10}, {30, 9}, {30, 8}, {30, 4}, {30, 3}, {30, 2},
                         {0, 5},  {1, 5},  {2, 5},  {4, 5},  {5, 5},  {6, 5}, {10, 5},
                         {0, 10}, {1, 11}, {2, 12}, {6, 16}, {7, 17}};
    EXPECT_EQ(raster.Changed(), expected);
    // The gaps keep what was there.
    EXPECT_EQ(surfRasterGetPixel(raster.Surface(), 3, 0), kRed);
}

TEST(RasterSurface, LinesAreClippedAtAndBeyondTheEdges) {
    struct Row {
        const char *description;
        int x0, y0, x1, y1;
        PixelSet expected;
    };
    // Columns 0 to 9 of row 3, the whole visible part of a line that crosses the image from side
    // to side.
    const auto row3 = [] {
        PixelSet s;
        for (int x = 0; x < 10; ++x) s.insert({x, 3});
        return s;
    };
    const auto diagonal = [] {
        PixelSet s;
        for (int i = 0; i < 10; ++i) s.insert({i, i});
        return s;
    };
    // Column 10 is just outside a 10 x 10 image, so a line starting there shows from x 9. The int
    // extremes lie 4294967295 apart, more than an int can hold. On the last row x + y is always
    // -1, so the line passes through (-1, 0) and (0, -1) and misses the corner pixel.
    const Row rows[] = {
        {"ends on the right edge", 7, 3, 10, 3, {{7, 3}, {8, 3}, {9, 3}}},
        {"starts on the right edge, leftwards", 10, 3, 7, 3, {{9, 3}, {8, 3}}},
        {"starts left of the image", -5, 3, 2, 3, {{0, 3}, {1, 3}}},
        {"crosses the whole image", -5, -5, 15, 15, diagonal()},
        {"wholly outside", -5, -5, -1, 20, {}},
        {"wholly below", 0, 10, 9, 30, {}},
        {"int extremes along a row", INT_MIN, 3, INT_MAX, 3, row3()},
        {"int extremes, backwards", INT_MAX, 3, INT_MIN, 3, row3()},
        {"int extremes along the diagonal", INT_MIN, INT_MIN, INT_MAX, INT_MAX, diagonal()},
        {"huge steep line through the image", 5, INT_MIN, 5, INT_MAX,
         {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}, {5, 9}}},
        {"huge anti-diagonal just outside the corner", INT_MIN, INT_MAX, INT_MAX, INT_MIN, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        Raster raster(10, 10);
        raster.UsePen(SDK_PS_SOLID, kWhite);
        raster.Line(row.x0, row.y0, row.x1, row.y1);
        EXPECT_EQ(raster.Changed(), row.expected);
    }
}

TEST(RasterSurface, ClippingLeavesTheVisiblePixelsOfEveryLineAsTheyAre) {
    // A 20 x 20 image shows the window (40..59, 40..59) of a 100 x 100 one:
    // the same lines, shifted, must set the same pixels in it.
    std::mt19937 random(20240611);
    // Shifted by 40, the coordinates run from 0 to 100. Few of those ends fall outside the large
    // image, and none of those that do lies in the window.
    std::uniform_int_distribution<int> coordinate(-40, 60);
    for (int line = 0; line < 400; ++line) {
        const int x0 = coordinate(random), y0 = coordinate(random);
        const int x1 = coordinate(random), y1 = coordinate(random);
        SCOPED_TRACE(::testing::Message() << x0 << "," << y0 << " - " << x1 << "," << y1);
        Raster small(20, 20), large(100, 100);
        // Dotted pens make the test stricter: the pattern must count from the line's true start,
        // not from the first visible pixel.
        small.UsePen(SDK_PS_DOT, kWhite);
        large.UsePen(SDK_PS_DOT, kWhite);
        small.Line(x0, y0, x1, y1);
        large.Line(x0 + 40, y0 + 40, x1 + 40, y1 + 40);
        PixelSet window;
        for (const Pixel &p : large.Changed()) {
            if (p.first >= 40 && p.first < 60 && p.second >= 40 && p.second < 60) {
                window.insert({p.first - 40, p.second - 40});
            }
        }
        // The first difference ends the test, and the trace names the line's coordinates.
        ASSERT_EQ(small.Changed(), window);
    }
}

TEST(RasterSurface, PensAreOnePixelSolidOrDottedOnly) {
    Raster raster(4, 4);
    SdkDrawSurface *dc = raster.Dc();
    // Width 0 is taken as one pixel, while width 2 and a dashed style are refused with 0.
    EXPECT_NE(dc->createPen(dc->context, SDK_PS_SOLID, 0, kWhite), 0u);
    EXPECT_NE(dc->createPen(dc->context, SDK_PS_DOT, 1, kWhite), 0u);
    EXPECT_EQ(dc->createPen(dc->context, 1 /* PS_DASH */, 1, kWhite), 0u);
    EXPECT_EQ(dc->createPen(dc->context, SDK_PS_SOLID, 2, kWhite), 0u);

    // The stock pen draws solid black.
    surfRasterClear(raster.Surface(), kWhite);
    raster.Line(0, 1, 4, 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(surfRasterGetPixel(raster.Surface(), x, 1), 0u);
}

TEST(RasterSurface, ImageAccessors) {
    // Both sides must be at least 1 and at most the maximum; anything else gives no surface.
    EXPECT_EQ(surfRasterCreate(0, 10), nullptr);
    EXPECT_EQ(surfRasterCreate(10, -1), nullptr);
    EXPECT_EQ(surfRasterCreate(SURF_RASTER_MAX_SIDE + 1, 1), nullptr);

    Raster raster(5, 3, 0x030201);
    SurfRaster *surface = raster.Surface();
    EXPECT_EQ(surfRasterWidth(surface), 5);
    EXPECT_EQ(surfRasterHeight(surface), 3);
    // Rows follow each other without padding: 5 pixels of 3 bytes.
    EXPECT_EQ(surfRasterStride(surface), 15);

    surfRasterSetPixel(surface, 4, 2, 0xC0B0A0);
    // Without a range check, x = 5 in row 0 would land on byte 15, which is pixel (0, 1). The
    // changed set at the end would show it.
    surfRasterSetPixel(surface, 5, 0, kWhite);   // outside: ignored
    surfRasterSetPixel(surface, -1, 0, kWhite);  // outside: ignored
    EXPECT_EQ(surfRasterGetPixel(surface, 4, 2), 0xC0B0A0u);
    // Reading outside the image gives 0, not the background colour.
    EXPECT_EQ(surfRasterGetPixel(surface, 0, 3), 0u);

    // Rows of red, green, blue bytes, stride apart.
    const uint8_t *pixels = surfRasterPixels(surface);
    const uint8_t last[3] = {0xA0, 0xB0, 0xC0};
    // Pixel (4, 2) starts at byte 30 + 12 = 42, the last three of the 45. Its colour 0xC0B0A0 is
    // stored from the low byte up: red A0, green B0, blue C0.
    EXPECT_EQ(std::memcmp(pixels + 2 * 15 + 4 * 3, last, 3), 0);
    EXPECT_EQ(pixels[0], 1);
    EXPECT_EQ(pixels[1], 2);
    EXPECT_EQ(pixels[2], 3);
    EXPECT_EQ(raster.Changed(), (PixelSet{{4, 2}}));
}

}  // namespace
