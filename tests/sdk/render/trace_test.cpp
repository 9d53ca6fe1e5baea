/*
 * Draws 500-sample traces onto a recording surface and compares the recorded segments with
 * expected pixels. Leading builds the samples, and Draw makes the export call, checks that exactly
 * one solid pen of width 1 was used and returns its segments. The tests cover the mapping to
 * pixels, the pen colour, the rules by which vector mode joins neighbours, and dot mode.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "tests/libs/surfaces/recording.h"

namespace {

using rendertest::Panel;
using rendertest::Pairs;
using rendertest::PenUse;
using rendertest::Recording;
using rendertest::Segment;

// The lowest code that breaks the trace; 256..299 still join, clamped to the top edge.
constexpr uint16_t kGap = 300;
// Only 1 is expected to join samples; 0, 2 and 0xFFFF give dots.
constexpr uint16_t kVector = 1;

using Samples = std::array<uint16_t, 500>;

// The given codes first, gap markers after them, so only they can draw.
Samples Leading(std::initializer_list<uint16_t> codes, uint16_t fill = kGap) {
    // `codes` may hold at most 500 entries, as the copy below does not check the index.
    Samples samples;
    samples.fill(fill);
    size_t i = 0;
    for (uint16_t code : codes) samples[i++] = code;
    return samples;
}

struct Trace {
    PenUse pen;
    std::vector<Segment> segments;
};

// The pen is checked even when no segment is expected, so an empty result still proves that one
// pen was selected.
Trace Draw(const PanelRect &panel, uint16_t drawMode, const Samples &samples,
           PenColor color = {255, 255, 0}) {
    Recording recording;
    EXPECT_EQ(sdDisplayData(recording.Dc(), &panel, drawMode, samples.data(), &color), 1);
    const std::vector<PenUse> uses = recording.PenUses();
    if (uses.size() != 1) {
        ADD_FAILURE() << "expected one pen, got " << uses.size();
        return {};
    }
    EXPECT_EQ(uses[0].style, SDK_PS_SOLID);
    EXPECT_EQ(uses[0].width, 1);
    return {uses[0], Pairs(uses[0].drawing)};
}

// Panel 520 x 420, margins 10: sample i at x 10 + i, code v at 10 + (255 - v) * 400 / 256.
const PanelRect kScreen = Panel(520, 420, 10, 10, 10, 10);

// Divisions truncate: code 128 gives 10 + 127 * 400 / 256 = 208, and code 0 gives 10 + 398 = 408.
// The gap marker after the fourth code ends the trace.
TEST(Trace, MapsSamplesAndCodesOntoThePlotArea) {
    const Trace trace = Draw(kScreen, kVector, Leading({128, 0, 255, 128}));
    const std::vector<Segment> expected = {
        {{10, 208}, {11, 408}},
        {{11, 408}, {12, 10}},
        {{12, 10}, {13, 208}},
    };
    EXPECT_EQ(trace.segments, expected);
}

TEST(Trace, UnevenMarginsAndTheDoubleRoundedStep) {
    // plotW 145 (xStep just below 0.29) and plotH 256 (one pixel a code); all
    // four margins differ.
    Samples samples = Leading({});
    // The two pairs are neighbours with gaps around them, so each gives exactly one segment.
    samples[99] = 40;
    samples[100] = 41;
    samples[498] = 254;
    samples[499] = 1;
    const Trace trace = Draw(Panel(5 + 145 + 7, 20 + 256 + 24, 5, 7, 20, 24), kVector, samples);
    const std::vector<Segment> expected = {
        // x(99) = trunc(28.71); x(100) = trunc(100 * 0.29 rounded) = 28, not 29.
        {{5 + 28, 20 + 215}, {5 + 28, 20 + 214}},
        // x(498) = trunc(144.42), x(499) = trunc(144.71): just short of the right edge.
        {{5 + 144, 20 + 1}, {5 + 144, 20 + 254}},
    };
    EXPECT_EQ(trace.segments, expected);
}

TEST(Trace, PenColourTakesTheLowEightBitsOfEachWord) {
    struct Row {
        const char *description;
        PenColor color;
        uint32_t colorRef;
    };
    // 300 is 0x12C and keeps 0x2C, or 44. Red sits in the lowest byte, so {1, 2, 3} becomes
    // 0x030201.
    const Row rows[] = {
        {"300 red is 44", {300, 0, 0}, 0x00002C},
        {"components in COLORREF order", {1, 2, 3}, 0x030201},
        {"high bytes dropped", {0x1234, 0xAB56, 0xFF78}, 0x785634},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(Draw(kScreen, kVector, Leading({}), row.color).pen.color, row.colorRef);
    }
}

TEST(Trace, VectorModeJoinsPairsByTheirCodes) {
    // The first row that matches a pair decides; x(i) = 10 + i, top edge y = 10.
    const int y100 = 10 + 155 * 400 / 256;  // 252
    // Same formula as y100: code 254 is 1 * 400 / 256 = 1 below the top, and code 1 is 254 * 400 /
    // 256 = 396 below it.
    const int y0 = 408, y255 = 10, y254 = 11, y1 = 406;
    struct Row {
        const char *description;
        Samples samples;
        std::vector<Segment> segments;
    };
    // A pair is skipped if either code is 300 or more, if both are 0, if both are 255 or if both
    // lie above 255. The mixed pair 255 and 256 is drawn, although both ends are on the top edge.
    const Row rows[] = {
        {"a gap marker on either side breaks the trace", Leading({100, 320, 100}), {}},
        {"300 is already a gap", Leading({300, 100}), {}},
        {"299 next to a code joins on the top edge", Leading({299, 100}),
         {{{10, 10}, {11, y100}}}},
        {"up to the top edge, nothing along it, back down", Leading({100, 260, 260, 100}),
         {{{10, y100}, {11, 10}}, {{12, 10}, {13, y100}}}},
        {"255 next to 256 runs along the top edge", Leading({255, 256}), {{{10, 10}, {11, 10}}}},
        {"bottom rail run not drawn, leaving it is", Leading({0, 0, 1}), {{{11, y0}, {12, y1}}}},
        {"top rail run not drawn, leaving it is", Leading({255, 255, 254}),
         {{{11, y255}, {12, y254}}}},
        {"rail to rail is drawn", Leading({0, 255}), {{{10, y0}, {11, y255}}}},
        {"all 255 draws nothing", Leading({}, 255), {}},
        {"all 0 draws nothing", Leading({}, 0), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(Draw(kScreen, kVector, row.samples).segments, row.segments);
    }
}

// Equal neighbours away from the rails are not merged: 500 samples give 499 segments of one pixel
// each.
TEST(Trace, VectorModeFlatTraceIsOneSegmentPerPair) {
    const Trace trace = Draw(kScreen, kVector, Leading({}, 100));
    ASSERT_EQ(trace.segments.size(), 499u);
    for (int i = 1; i < 500; ++i) {
        EXPECT_EQ(trace.segments[i - 1], (Segment{{10 + i - 1, 252}, {10 + i, 252}}));
    }
}

TEST(Trace, DotModeSetsOnePixelRightOfEachOnScreenSample) {
    // Codes 1..254 only, never sample 0; each dot is MoveToEx(x + 1, y),
    // LineTo(x + 1, y + 1).
    const Samples samples = Leading({100, 1, 254, 0, 255, 256, 128, 320}, 0);
    // Samples 1, 2 and 6 qualify. Sample 6 has code 128 and x 16, so its dot is at 17, 208. Sample
    // 0 has a valid code, 100, and still gives no dot.
    const std::vector<Segment> expected = {
        {{12, 406}, {12, 407}},
        {{13, 11}, {13, 12}},
        {{17, 208}, {17, 209}},
    };
    for (uint16_t mode : {0, 2, 0xFFFF}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Draw(kScreen, mode, samples).segments, expected);
    }
}

TEST(Trace, MarginsWiderThanThePanelDrawNothingButBalanceThePen) {
    const Samples samples = Leading({}, 100);
    for (uint16_t mode : {0, 1}) {
        // The plot width is 100 - 60 - 41 = -1 here, and the next line does the same to the
        // height. Draw still expects its one pen.
        EXPECT_TRUE(Draw(Panel(100, 100, 60, 41, 0, 0), mode, samples).segments.empty());
        EXPECT_TRUE(Draw(Panel(100, 100, 0, 0, 60, 41), mode, samples).segments.empty());
    }
}

}  // namespace
