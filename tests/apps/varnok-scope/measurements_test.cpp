// The command's view of the measurement library: what a frame's measurement
// keeps, and how each status reads in the summary and on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "screen/measurements.h"

namespace scope {
namespace {

TEST(MeasureChannel, LeavesTheReadoutsCopiesOutAndKeepsEveryQuantity) {
    // A 0 V centred sine of 100 samples a period at 1 MS/s, 1 V/div, whose
    // first two words are wild, as the copies of sample 2 after a readout
    // could never be: they must not reach the extremes nor the rail flag.
    std::vector<uint16_t> frame(10240);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint16_t>(std::lround(127.0 + 64.0 * std::sin(2 * std::numbers::pi * i / 100.0)));
    }
    frame[0] = 0;
    frame[1] = 255;
    const ChannelMeasurement m = MeasureChannel(frame, 128, 0, 1.0, 1e-6);
    EXPECT_FALSE(m.clipped);
    EXPECT_EQ(m.minCode, 63);
    EXPECT_EQ(m.maxCode, 191);
    EXPECT_DOUBLE_EQ(m.vpp, 4.0);
    ASSERT_TRUE(m.frequencyHz);
    EXPECT_NEAR(*m.frequencyHz, 10e3, 10.0);
    EXPECT_EQ(m.all.values[MEAS_FREQUENCY].status, MEAS_STATUS_VALID);
    EXPECT_NEAR(m.all.values[MEAS_MEAN].value, 0.0, 0.02);

    // A steady level has no frequency: none, not a number.
    std::vector<uint16_t> level(10240, 159);  // 32 codes above the 0 V line (127)
    const ChannelMeasurement dc = MeasureChannel(level, 128, 0, 1.0, 1e-6);
    EXPECT_FALSE(dc.frequencyHz);
    EXPECT_EQ(dc.all.values[MEAS_FREQUENCY].status, MEAS_STATUS_NO_SIGNAL);
    EXPECT_NEAR(dc.all.values[MEAS_MEAN].value, 1.0, 1e-9);
}

TEST(DescribeValue, SaysWhatEachStatusMeans) {
    struct Case {
        int32_t quantity;
        MeasValue value;
        const char *summary;
        const char *screen;
    };
    const Case cases[] = {
        {MEAS_FREQUENCY, {3300.0, MEAS_STATUS_VALID, 0}, "3.30 kHz", "3.30 kHz"},
        {MEAS_MAXIMUM, {1.5, MEAS_STATUS_CLIPPED, 0}, "1.50 V (clipped)", "1.50 V"},
        {MEAS_RISE_TIME, {0.0, MEAS_STATUS_TOO_FEW_PERIODS, 0},
         "not measurable (too few periods)", "--"},
        {MEAS_DUTY_CYCLE, {0.0, MEAS_STATUS_NO_SIGNAL, 0}, "not measurable (no signal)", "--"},
        {MEAS_DUTY_CYCLE, {25.04, MEAS_STATUS_VALID, 0}, "25 %", "25 %"},
        {MEAS_PERIOD_COUNT, {4.0, MEAS_STATUS_VALID, 0}, "4", "4"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DescribeValue(c.quantity, c.value), c.summary) << c.summary;
        EXPECT_EQ(ScreenValue(c.quantity, c.value), c.screen) << c.summary;
    }
    EXPECT_EQ(QuantityLabel(MEAS_PEAK_TO_PEAK), "Vpp");
    EXPECT_EQ(QuantityLabel(MEAS_FREQUENCY), "frequency");
    EXPECT_EQ(QuantityLabel(MEAS_RISE_TIME), "rise");
}

}  // namespace
}  // namespace scope
