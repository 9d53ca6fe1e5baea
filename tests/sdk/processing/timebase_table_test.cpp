/*
 * Checks the time per division and the sample rate that sdDisplaySampling gives for a time-base
 * index. The first test walks a table with one channel on, and the second varies the channel flags
 * and the rate selector, which matter only for indices 0 to 9.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace {

struct Row {
    uint16_t timeDiv;
    double timePerDiv;
    double rate;  // with one channel on
};

// 6..9 and 15 follow the 1-2-4 series.
const Row kRows[] = {
    {0, 4e-9, 250},    {1, 1e-8, 250},    {2, 2e-8, 250},    {3, 4e-8, 250},
    {4, 1e-7, 250},    {5, 2e-7, 250},    {6, 4e-7, 250},    {7, 1e-6, 250},
    {8, 2e-6, 250},    {9, 4e-6, 250},    {10, 1e-5, 100},   {11, 2e-5, 50},
    {12, 4e-5, 25},    {13, 1e-4, 10},    {14, 2e-4, 5},     {15, 4e-4, 2.5},
    {16, 1e-3, 1},     {17, 2e-3, 0.5},   {18, 4e-3, 0.25},  {19, 0.01, 0.1},
    {20, 0.02, 0.05},  {21, 0.04, 0.025}, {22, 0.1, 0.01},   {23, 0.2, 0.005},
    {24, 0.4, 0.0025}, {25, 1.0, 20},     {65535, 1.0, 20},
};

// The literals are compared exactly, so a table value computed with a different rounding would
// fail. Index 65535 expects the same result as 25.
TEST(DisplaySampling, GivesTimePerDivisionAndRatePerTimeBase) {
    for (const Row &row : kRows) {
        double out[2] = {-1, -1};
        EXPECT_EQ(sdDisplaySampling(1, 0, 0, row.timeDiv, 0xFFFFFFFFu, out), row.rate)
            << row.timeDiv;
        EXPECT_EQ(out[0], row.timePerDiv) << row.timeDiv;
        EXPECT_EQ(out[1], -1) << "one double written";
        // From 10 to 24 a division spans 1000 samples.
        if (row.timeDiv >= 10 && row.timeDiv <= 24) {
            // The product is rounded, hence the tolerant comparison. For index 10 it is 1e-5 * 100
            // * 1e6 = 1000.
            EXPECT_DOUBLE_EQ(out[0] * row.rate * 1e6, 1000) << row.timeDiv;
        }
    }
}

// A channel counts as on when the low byte of its flag is nonzero: 0x101 is on, 0x100 is off.
// Selector 2 keeps 250 even with both on.
TEST(DisplaySampling, FastRateHalvesOnlyWithBothChannelsOn) {
    struct Case {
        const char *description;
        uint16_t ch1On, ch2On, rateSelector;
        double rate;
    };
    const Case cases[] = {
        {"both on", 1, 1, 0, 125},
        {"both on, other flag values", 0x101, 0xFF, 1, 125},
        {"selector 2 forces the full rate", 1, 1, 2, 250},
        {"CH1 off", 0, 1, 0, 250},
        {"CH2 off", 1, 0, 0, 250},
        {"only the low byte of CH1 counts", 0x100, 1, 0, 250},
        {"only the low byte of CH2 counts", 1, 0x200, 0, 250},
    };
    for (const Case &c : cases) {
        // 0 and 9 are the two ends of the range in which the rate can halve.
        for (uint16_t timeDiv : {0, 9}) {
            double timePerDiv = 0;
            EXPECT_EQ(sdDisplaySampling(c.ch1On, c.ch2On, c.rateSelector, timeDiv, 0, &timePerDiv),
                      c.rate)
                << c.description << " at " << timeDiv;
        }
    }
    double timePerDiv = 0;
    EXPECT_EQ(sdDisplaySampling(1, 1, 0, 10, 0, &timePerDiv), 100) << "flags count only to 9";
    EXPECT_EQ(timePerDiv, 1e-5);
}

}  // namespace
