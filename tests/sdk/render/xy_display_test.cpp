/*
 * Checks how sdDisplayDataXYMode turns pairs of sample codes into drawing calls, using a recording
 * surface in place of a real one. Each test fills a Figure, Draw passes it to the call and checks
 * the one pen used, and Path or Pairs reduces the recorded calls to coordinates for comparison.
 * Codes 0..255 are valid on both axes. Mode 1 gives a connected line, the other modes tried give
 * short separate strokes.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "tests/libs/surfaces/recording.h"

namespace {

using rendertest::Panel;
using rendertest::Pairs;
using rendertest::PenUse;
using rendertest::Point;
using rendertest::Recording;
using rendertest::Segment;

constexpr uint16_t kInvalid = 256;
constexpr uint16_t kVector = 1;

using Codes = std::array<uint16_t, 501>;

// Every point starts out invalid, so a test sets just the points it needs and the rest must add
// nothing to the drawing. The call gets bare pointers with no length, so the arrays have to hold
// all 501 points.
struct Figure {
    Codes x;
    Codes y;
    Figure() {
        x.fill(kInvalid);
        y.fill(kInvalid);
    }
    Figure &At(size_t k, uint16_t xCode, uint16_t yCode) {
        x[k] = xCode;
        y[k] = yCode;
        return *this;
    }
};

// The drawing calls of one call, after the pen checks.
std::vector<SurfCall> Draw(const PanelRect &panel, uint16_t drawMode, const Figure &figure) {
    Recording recording;
    EXPECT_EQ(sdDisplayDataXYMode(recording.Dc(), &panel, drawMode, figure.x.data(),
                                  figure.y.data()),
              1);
    const std::vector<PenUse> uses = recording.PenUses();
    // The empty result alone would satisfy a test that expects no drawing; the recorded failure
    // still makes it fail.
    if (uses.size() != 1) {
        ADD_FAILURE() << "expected one pen, got " << uses.size();
        return {};
    }
    EXPECT_EQ(uses[0].style, SDK_PS_SOLID);
    EXPECT_EQ(uses[0].width, 1);
    EXPECT_EQ(uses[0].color, 0xFAFA64u);
    return uses[0].drawing;
}

// A vector figure: its MoveToEx point, then every LineTo point.
std::vector<Point> Path(const std::vector<SurfCall> &drawing) {
    std::vector<Point> points;
    for (size_t i = 0; i < drawing.size(); ++i) {
        EXPECT_EQ(drawing[i].op, i == 0 ? SURF_OP_MOVE_TO : SURF_OP_LINE_TO) << "call " << i;
        points.push_back({drawing[i].x, drawing[i].y});
    }
    return points;
}

const PanelRect kScreen = Panel(520, 420, 10, 10, 10, 10);

TEST(XyDisplay, MapsCodesOntoTheMiddleEightDivisions) {
    Figure figure;
    figure.At(0, 0, 255).At(1, 128, 128).At(2, 255, 0);
    // The plot is 500 by 400 and results are truncated: X 255 gives 10 + 287 * 500 / 320 = 458, Y
    // 128 gives 10 + 127 * 400 / 256 = 208.
    const std::vector<Point> expected = {{60, 10}, {260, 208}, {458, 408}};
    EXPECT_EQ(Path(Draw(kScreen, kVector, figure)), expected);
}

TEST(XyDisplay, UnevenMarginsKeepEachAxisOnItsOwnMargins) {
    // plotW 300, plotH 256: x = 20 + (X + 32) * 300 / 320, y = 5 + 255 - Y.
    Figure figure;
    figure.At(0, 0, 0).At(1, 255, 255).At(2, 1, 100);
    const std::vector<Point> expected = {{50, 260}, {289, 5}, {50, 160}};
    EXPECT_EQ(Path(Draw(Panel(350, 276, 20, 30, 5, 15), kVector, figure)), expected);
}

TEST(XyDisplay, VectorModeSkipsInvalidPointsWithoutBreakingTheFigure) {
    Figure figure;
    figure.At(0, 300, 100);  // invalid: the figure starts at 1
    for (size_t k = 1; k <= 4; ++k) figure.At(k, static_cast<uint16_t>(k), 100);
    // One bad coordinate is enough to drop a point, whichever axis it is on.
    figure.At(5, 100, 256).At(6, 256, 100).At(7, 0xFFFF, 0).At(8, 256, 256).At(9, 999, 1);
    figure.At(10, 10, 200);    // joined straight to point 4
    figure.At(500, 128, 128);  // the last point is read
    const std::vector<Point> path = Path(Draw(kScreen, kVector, figure));
    const std::vector<Point> expected = {{61, 252}, {63, 252}, {64, 252}, {66, 252},
                                         {75, 95},  {260, 208}};
    EXPECT_EQ(path, expected);
}

TEST(XyDisplay, DotModeSetsOnePixelRightOfEachValidPoint) {
    Figure figure;
    figure.At(0, 0, 0).At(1, 255, 255).At(2, 256, 10).At(500, 128, 128);
    // Point 0 maps to (60, 408), so its stroke runs from (61, 408) to (61, 409).
    const std::vector<Segment> expected = {
        {{61, 408}, {61, 409}},
        {{459, 10}, {459, 11}},
        {{261, 208}, {261, 209}},
    };
    for (uint16_t mode : {0, 2, 0xFFFF}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Pairs(Draw(kScreen, mode, figure)), expected);
    }
}

TEST(XyDisplay, NothingToDrawStillBalancesThePen) {
    Figure everyPointInvalid;
    Figure valid;
    valid.At(0, 1, 1).At(1, 2, 2);
    for (uint16_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(Draw(kScreen, mode, everyPointInvalid).empty());
        // Margins 60 + 41 exceed the 100 pixels, leaving a plot width of -1; the next panel does
        // the same to the height.
        EXPECT_TRUE(Draw(Panel(100, 100, 60, 41, 0, 0), mode, valid).empty());
        EXPECT_TRUE(Draw(Panel(100, 100, 0, 0, 60, 41), mode, valid).empty());
    }
}

}  // namespace
