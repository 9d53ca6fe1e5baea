#include "autoset/signal_measures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kSamples = 10240;

// A trace of `value` everywhere, with stretches [first, last] set to other values.
struct Stretch {
    uint32_t first;
    uint32_t last;
    uint16_t value;
};

std::vector<uint16_t> Trace(uint16_t value, std::vector<Stretch> stretches,
                            uint32_t length = kSamples) {
    std::vector<uint16_t> trace(length, value);
    for (const Stretch &stretch : stretches) {
        for (uint32_t i = stretch.first; i <= stretch.last; ++i) trace[i] = stretch.value;
    }
    return trace;
}

TEST(MeasurePeakToPeakTest, SpansTheWindowOnly) {
    struct Case {
        const char *description;
        std::vector<uint16_t> trace;
        uint16_t expected;
    };
    const std::vector<Case> cases = {
        {"flat line", Trace(128, {}), 0},
        {"flat line at the bottom code", Trace(0, {}), 0},
        {"extremes on the window's first and last samples",
         Trace(128, {{100, 100, 200}, {9899, 9899, 50}}), 150},
        {"extremes just outside the window never count",
         Trace(128, {{0, 99, 255}, {9900, kSamples - 1, 0}}), 0},
        {"full code range", Trace(0, {{5000, 5000, 255}}), 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(sdk::MeasurePeakToPeak(c.trace.data()), c.expected);
    }
}

// Low 100, high 157: the mid level is 257 / 2 rounded down, 128, so a sample
// counts as high above 134 and as low below 122.
constexpr uint16_t kLow = 100;
constexpr uint16_t kHigh = 157;

// Low until 999, high 1000..2999, low 3000..4999, high 5000..6999, low from
// 7000 on: falling crossings at 3000 and 7000 with a rise between them.
std::vector<Stretch> TwoPeriodStretches() { return {{1000, 2999, kHigh}, {5000, 6999, kHigh}}; }

TEST(MeasurePeriodTest, DistanceBetweenFallingCrossingsWithHysteresis) {
    struct Case {
        const char *description;
        std::vector<Stretch> extraStretches;
        uint16_t expected;
    };
    const std::vector<Case> cases = {
        {"plain square wave", {}, 4000},
        {"blip to mid + 6 in a low stretch stays low", {{4000, 4000, 134}}, 4000},
        {"blip to mid + 7 in a low stretch is a rise", {{4000, 4000, 135}}, 1001},
        {"dip to mid - 6 in a high stretch stays high", {{6000, 6000, 122}}, 4000},
        {"dip to mid - 7 in a high stretch is a fall", {{6000, 6000, 121}}, 3000},
        {"a stretch inside the band puts the fall on the first sample below it",
         {{2000, 3499, 128}},
         3500},
        {"spike after the result outside the window leaves the mid level",
         {{9950, 9950, 255}},
         4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        std::vector<Stretch> stretches = TwoPeriodStretches();
        stretches.insert(stretches.end(), c.extraStretches.begin(), c.extraStretches.end());
        // Sample 0 high: the detector starts low, so the low samples from 101
        // on make no crossing.
        stretches.push_back({0, 0, kHigh});
        const std::vector<uint16_t> trace = Trace(kLow, stretches);
        EXPECT_EQ(sdk::MeasurePeriod(trace.data()), c.expected);
    }
}

TEST(MeasurePeriodTest, StartStateIsTheReverseOfSampleZero) {
    // Both cases are low from 101 to 999; only sample 0 differs.
    struct Case {
        const char *description;
        uint16_t sample0;
        uint16_t expected;
    };
    const std::vector<Case> cases = {
        {"sample 0 below the mid level: starts high, the count starts at 101", kLow, 2899},
        {"sample 0 at the mid level: starts high as well", 128, 2899},
        {"sample 0 above the mid level: starts low, a rise must come first", 129, 4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        std::vector<Stretch> stretches = TwoPeriodStretches();
        stretches.push_back({0, 0, c.sample0});
        const std::vector<uint16_t> trace = Trace(kLow, stretches);
        EXPECT_EQ(sdk::MeasurePeriod(trace.data()), c.expected);
    }
}

TEST(MeasurePeriodTest, NoWholePeriodGives10240) {
    struct Case {
        const char *description;
        std::vector<Stretch> stretches;
        uint16_t expected;
    };
    // Every case starts with sample 0 high (detector low) and low samples; the
    // word after the scan is low, which would be a fall if it were scanned.
    const std::vector<Case> cases = {
        {"flat line", {}, 10240},
        {"one falling crossing", {{1000, 2999, kHigh}}, 10240},
        {"a fall and a rise, no second fall within the scan",
         {{1000, 2999, kHigh}, {5000, 10239, kHigh}},
         10240},
        {"second fall on the scan's last sample counts",
         {{1000, 2999, kHigh}, {5000, 10238, kHigh}},
         7239},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        std::vector<Stretch> stretches = c.stretches;
        stretches.push_back({0, 0, kHigh});
        const std::vector<uint16_t> trace = Trace(kLow, stretches, kSamples + 1);
        EXPECT_EQ(sdk::MeasurePeriod(trace.data()), c.expected);
    }
}

}  // namespace
