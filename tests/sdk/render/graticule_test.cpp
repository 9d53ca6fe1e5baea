/*
 * Draws the graticule onto a recording surface and compares the recorded pen uses and line
 * segments with expected coordinates. DrawGrid makes the export call, checks both pens and hands
 * back the segments of each in drawing order. The tests then index into those lists, so they
 * depend on the order as well as on the positions.
 */
#include <gtest/gtest.h>

#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "tests/libs/surfaces/recording.h"

namespace {

using rendertest::Panel;
using rendertest::Pairs;
using rendertest::PenUse;
using rendertest::Recording;
using rendertest::Segment;

constexpr uint32_t kGrey = 0x646464;

// `dotted` holds 9 horizontal lines from top to bottom, then 11 vertical ones from left to right.
// `solid` holds 40 ticks along the vertical centre line, then 50 along the horizontal one.
struct Grid {
    std::vector<Segment> dotted;
    std::vector<Segment> solid;
};

Grid DrawGrid(Recording &recording, const PanelRect &panel) {
    EXPECT_EQ(sdMainPanelDrawGrid(recording.Dc(), &panel), 1);
    const std::vector<PenUse> uses = recording.PenUses();
    // An empty grid is returned on a wrong pen count, so callers check the list sizes before they
    // index.
    if (uses.size() != 2) {
        ADD_FAILURE() << "expected two pens, got " << uses.size();
        return {};
    }
    EXPECT_EQ(uses[0].style, SDK_PS_DOT);
    EXPECT_EQ(uses[1].style, SDK_PS_SOLID);
    for (const PenUse &use : uses) {
        EXPECT_EQ(use.width, 1);
        EXPECT_EQ(use.color, kGrey);
    }
    return {Pairs(uses[0].drawing), Pairs(uses[1].drawing)};
}

TEST(Graticule, WorkedExampleDrawsEveryPairInOrder) {
    Recording recording;
    const Grid grid = DrawGrid(recording, Panel(520, 420, 10, 10, 10, 10));

    std::vector<Segment> dotted;
    for (int y = 10; y <= 410; y += 50) dotted.push_back({{10, y}, {510, y}});
    for (int x = 10; x <= 510; x += 50) dotted.push_back({{x, 10}, {x, 410}});
    std::vector<Segment> solid;
    // The ticks stop one step short of the far edge: 40 of them from 10 to 400, with none at 410.
    // They reach 5 to each side of the centre x 260, from 500 / 100.
    for (int y = 10; y <= 400; y += 10) solid.push_back({{255, y}, {265, y}});
    for (int x = 10; x <= 500; x += 10) solid.push_back({{x, 205}, {x, 215}});

    EXPECT_EQ(grid.dotted, dotted);
    EXPECT_EQ(grid.solid, solid);

    // 2 CreatePen + 4 SelectObject + 2 DeleteObject + 110 pairs, nothing else.
    const std::vector<SurfCall> calls = recording.Calls();
    // Each pair is two calls, a move and a line; the pairs are 9 + 11 + 40 + 50 = 110.
    EXPECT_EQ(calls.size(), 2u + 4u + 2u + 2u * 110u);
}

TEST(Graticule, UnevenMarginsPlaceEdgesCentreAndTicks) {
    // plotW 250, plotH 180: left and right, top and bottom all differ, so a
    // swapped margin moves an edge.
    Recording recording;
    // Panel takes width, height, then the left, right, top and bottom margins, so the plot spans x
    // 20..270 and y 5..185.
    const Grid grid = DrawGrid(recording, Panel(300, 200, 20, 30, 5, 15));
    ASSERT_EQ(grid.dotted.size(), 20u);
    ASSERT_EQ(grid.solid.size(), 90u);

    EXPECT_EQ(grid.dotted[0], (Segment{{20, 5}, {270, 5}}));
    EXPECT_EQ(grid.dotted[1], (Segment{{20, 27}, {270, 27}}));  // 5 + 180 / 8, truncated
    EXPECT_EQ(grid.dotted[8], (Segment{{20, 185}, {270, 185}}));
    EXPECT_EQ(grid.dotted[9], (Segment{{20, 5}, {20, 185}}));
    EXPECT_EQ(grid.dotted[19], (Segment{{270, 5}, {270, 185}}));
    // centre (145, 95), tickX 250 / 100 = 2, tickY 180 / 80 = 2.
    EXPECT_EQ(grid.solid[0], (Segment{{143, 5}, {147, 5}}));
    EXPECT_EQ(grid.solid[39], (Segment{{143, 180}, {147, 180}}));  // 5 + 39 * 180 / 40
    EXPECT_EQ(grid.solid[40], (Segment{{20, 93}, {20, 97}}));
    EXPECT_EQ(grid.solid[89], (Segment{{265, 93}, {265, 97}}));  // 20 + 49 * 250 / 50
}

// The half length is plotW / 100 across and plotH / 80 down, both truncated. 99 / 100 gives 0, so
// the tick is a point but still recorded as a pair; 239 / 80 gives 2.
TEST(Graticule, TickHalfLengthIsATenthOfADivision) {
    struct Row {
        const char *description;
        uint16_t plotW, plotH;
        int tickX, tickY;
    };
    const Row rows[] = {
        {"100 x 80: one pixel each side", 100, 80, 1, 1},
        {"99 x 79: ticks collapse to points", 99, 79, 0, 0},
        {"250 x 239: widths differ per axis", 250, 239, 2, 2},
        {"1000 x 160", 1000, 160, 10, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        Recording recording;
        const uint16_t left = 3, top = 4;
        const Grid grid = DrawGrid(
            recording, Panel(left + row.plotW + 5, top + row.plotH + 6, left, 5, top, 6));
        ASSERT_EQ(grid.solid.size(), 90u);
        // The centre is the truncated mean of the two edges: for plotW 99 it is (3 + 102) / 2 =
        // 52.
        const int centreX = (left + left + row.plotW) / 2;
        const int centreY = (top + top + row.plotH) / 2;
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(grid.solid[i].from.x, centreX - row.tickX);
            EXPECT_EQ(grid.solid[i].to.x, centreX + row.tickX);
        }
        for (int i = 40; i < 90; ++i) {
            EXPECT_EQ(grid.solid[i].from.y, centreY - row.tickY);
            EXPECT_EQ(grid.solid[i].to.y, centreY + row.tickY);
        }
    }
}

TEST(Graticule, PlotWidth503SpacesVerticalLinesByTruncation) {
    Recording recording;
    const Grid grid = DrawGrid(recording, Panel(7 + 503 + 2, 100, 7, 2, 0, 0));
    ASSERT_EQ(grid.dotted.size(), 20u);
    const int offsets[] = {0, 50, 100, 150, 201, 251, 301, 352, 402, 452, 503};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(grid.dotted[9 + i].from.x, 7 + offsets[i]) << "line " << i;
        EXPECT_EQ(grid.dotted[9 + i].to.x, 7 + offsets[i]) << "line " << i;
    }
}

// 100 - 60 - 41 leaves a width of -1 and draws nothing, while a width and height of exactly 0
// still give all 110 pairs. DrawGrid expects both pens in either case.
TEST(Graticule, MarginsWiderThanThePanelDrawNothingButBalanceBothPens) {
    struct Row {
        const char *description;
        PanelRect panel;
        bool draws;
    };
    const Row rows[] = {
        {"negative width", Panel(100, 100, 60, 41, 10, 10), false},
        {"negative height", Panel(100, 100, 10, 10, 50, 51), false},
        {"both negative", Panel(0, 0, 1, 1, 1, 1), false},
        {"zero-sized plot still draws", Panel(100, 100, 50, 50, 50, 50), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        Recording recording;
        const Grid grid = DrawGrid(recording, row.panel);
        EXPECT_EQ(grid.dotted.size(), row.draws ? 20u : 0u);
        EXPECT_EQ(grid.solid.size(), row.draws ? 90u : 0u);
    }
}

}  // namespace
