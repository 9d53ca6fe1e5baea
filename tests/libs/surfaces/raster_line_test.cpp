/*
 * Compares the line rasterizer, which clips and advances step by step, with a plain version that
 * divides exactly at each step. Both yield the visible pixels in drawing order with their step
 * number, so a wrong position, order or count shows up as unequal lists. Random lines cover
 * ordinary and far coordinates in full. Lines between the ends of the int32 range are too long to
 * walk, so there the division is repeated only for the pixels that were drawn.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "surfaces/raster_line.h"

namespace {

using Pixel = std::tuple<int32_t, int32_t, int64_t>;

// The plain form: every step's minor coordinate from its own exact division.
std::vector<Pixel> PlainLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                             int32_t height) {
    std::vector<Pixel> pixels;
    // Widened first, because a difference of two int32 values can need 33 bits.
    const int64_t dx = static_cast<int64_t>(x1) - x0;
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    // On a tie x is the major axis, so exact diagonals step along x.
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t steps = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    const int64_t direction = (xMajor ? dx : dy) < 0 ? -1 : 1;
    // The end point is left out. A line of zero length has no steps, so the division below never
    // sees a zero divisor.
    for (int64_t k = 0; k < steps; ++k) {
        const int64_t major = (xMajor ? x0 : y0) + k * direction;
        // From (0, 0) to (5, 2), step 2 gives 4 / 5 = 0.8, rounded to 1, and step 4 gives 8 / 5 =
        // 1.6, rounded to 2. The product is formed in the wide type because two 32-bit spans
        // multiplied can exceed int64.
        const int64_t minor = (xMajor ? y0 : x0) +
                              surf::NearestQuotient(static_cast<surf::WideInt>(k) *
                                                        (xMajor ? dy : dx),
                                                    steps);
        const int64_t x = xMajor ? major : minor;
        const int64_t y = xMajor ? minor : major;
        // Pixels outside the image are dropped but still counted, so k stays the distance from the
        // line's true start.
        if (x >= 0 && x < width && y >= 0 && y < height) {
            pixels.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y), k);
        }
    }
    return pixels;
}

std::vector<Pixel> DrawnLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                             int32_t height) {
    // The callback is given visible pixels with their step number, so the list can be compared
    // directly with the plain one.
    std::vector<Pixel> pixels;
    surf::RasterizeLine(x0, y0, x1, y1, width, height,
                        [&](int32_t x, int32_t y, int64_t k) { pixels.emplace_back(x, y, k); });
    return pixels;
}

TEST(RasterLine, StepwiseErrorTermGivesThePixelsOfTheExactDivisionForEveryLine) {
    std::mt19937 random(20261222);
    constexpr int32_t kWidth = 97;
    constexpr int32_t kHeight = 61;
    // The near range reaches past the 97 x 61 image on all sides, so lines start, end or pass
    // inside and outside it. Every fourth line uses the far range, with up to 140000 steps.
    std::uniform_int_distribution<int32_t> near(-150, 250);
    std::uniform_int_distribution<int32_t> far(-70000, 70000);
    for (int line = 0; line < 20000; ++line) {
        auto &coordinate = line % 4 == 3 ? far : near;
        const int32_t x0 = coordinate(random), y0 = coordinate(random);
        const int32_t x1 = coordinate(random), y1 = coordinate(random);
        ASSERT_EQ(DrawnLine(x0, y0, x1, y1, kWidth, kHeight),
                  PlainLine(x0, y0, x1, y1, kWidth, kHeight))
            << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
    }
}

TEST(RasterLine, LinesBetweenExtremeCoordinatesKeepTheirExactPixels) {
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    const std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> lines = {
        {kMin, kMin, kMax, kMax}, {kMax, kMin, kMin, kMax}, {kMin, 5, kMax, 40},
        {3, kMax, 60, kMin},      {kMin, kMax, 10, 10},     {-1, -1, kMax, 20},
    };
    for (const auto &[x0, y0, x1, y1] : lines) {
        // A bounded oracle walk: only the visible pixels are compared.
        std::vector<Pixel> drawn = DrawnLine(x0, y0, x1, y1, 64, 48);
        for (const Pixel &p : drawn) {
            const auto [x, y, k] = p;
            const int64_t dx = static_cast<int64_t>(x1) - x0;
            const int64_t dy = static_cast<int64_t>(y1) - y0;
            const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
            const int64_t steps = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
            // Here k * dy can reach about 1.8e19, beyond int64, so this product needs the wide
            // type as well.
            const int64_t minor =
                (xMajor ? y0 : x0) +
                surf::NearestQuotient(static_cast<surf::WideInt>(k) * (xMajor ? dy : dx), steps);
            EXPECT_EQ(xMajor ? y : x, minor) << "step " << k;
        }
    }
}

}  // namespace
