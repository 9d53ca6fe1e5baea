#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

class RollModeEndToEnd : public EndToEndTest {};

TEST_F(RollModeEndToEnd, ScrollsASlowSinePointByPoint) {
    // Time base 22 (0.1 s/div): a point every fiftieth of a division, 2 ms.
    // The application's clock and the simulated one advance together, so
    // point j shows the 1 Hz 2 Vpp sine at the simulated time of its read:
    // 127 + 64 sin(2 pi t), within 2 codes (rounding and the correction's
    // truncation). 500 points span one period. No capture is started: roll
    // mode reads the live signal, newest sample first.
    constexpr double kDivTime = 0.1;
    constexpr double kInterval = 0.02 * kDivTime;
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1.0, .vpp = 2.0}));
    SetSignal(SIM_CH2, Dc(0.0));
    control.timeDiv = 22;
    Configure(/*arm=*/false);

    GuardedBuffer ch1(10240), ch2(10240), ch1Roll(501, 0), ch2Roll(501, 0);
    RollTiming timing{simGetClock(), kDivTime, 0.0, 0.0};
    auto scroll = [&] {
        return sdGetScrollData(0, &control, &levels, &timing, 0, 0, ch1.data(), ch2.data(),
                               ch1Roll.data(), ch2Roll.data(), 0, 0, 0);
    };
    ASSERT_EQ(scroll(), 1);  // starts the roll clock, takes no point
    ASSERT_EQ(timing.started, 1.0);

    std::vector<double> pointTimes;
    const double start = timing.now;
    for (int j = 1; j <= 500; ++j) {
        ASSERT_EQ(simAdvanceClock(kInterval), 1);
        // Half an interval past the due time: exactly one point per call.
        timing.now = start + (j + 0.5) * kInterval;
        pointTimes.push_back(simGetClock());
        ASSERT_EQ(scroll(), 1);
    }
    EXPECT_EQ(Settings().liveReads, 500u);
    for (int j = 1; j <= 500; ++j) {
        const double expected = 127.0 + 64.0 * std::sin(2.0 * std::numbers::pi * pointTimes[j - 1]);
        EXPECT_NEAR(ch1Roll[j], expected, 2.0) << "point " << j;
        EXPECT_EQ(ch2Roll[j], 127) << "point " << j;
    }
    EXPECT_EQ(ch1Roll[0], 0) << "the buffer's old first word is not yet pushed out";
    const uint16_t *points = ch1Roll.data() + 1;
    EXPECT_LE(*std::min_element(points, points + 500), 64);
    EXPECT_GE(*std::max_element(points, points + 500), 189);

    // One more point: everything moves one word to the left.
    const std::vector<uint16_t> before(ch1Roll.data(), ch1Roll.data() + 501);
    ASSERT_EQ(simAdvanceClock(kInterval), 1);
    timing.now = start + 501.5 * kInterval;
    ASSERT_EQ(scroll(), 1);
    EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), ch1Roll.data()));
    EXPECT_TRUE(ch1Roll.GuardsIntact());
    EXPECT_TRUE(ch2Roll.GuardsIntact());
}

}  // namespace
}  // namespace e2e
