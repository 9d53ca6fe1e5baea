#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

class CalibrationEndToEnd : public EndToEndTest {};

TEST_F(CalibrationEndToEnd, SearchFindsThePluggedInDevicesOnly) {
    EXPECT_EQ(sdSearchDevice(0), 1);
    EXPECT_EQ(sdSearchDevice(1), 0);
    EXPECT_EQ(sdSearchDevice(4), 0);
    ASSERT_EQ(simSetDevicePresent(1, 1), 1);
    EXPECT_EQ(sdSearchDevice(1), 1);
}

TEST_F(CalibrationEndToEnd, GainWordsReadBackAndCorrectTheFrames) {
    // A gain error large enough to see: CH1 reads 1.1 times too small, CH2
    // 0.9 times.
    ASSERT_EQ(simSetGainWords(0, 11000, 9000), 1);
    GuardedBuffer table(64, 0xFFFF);
    ASSERT_EQ(sdGetChannelLevel(0, table.data(), 64), 1);
    EXPECT_TRUE(table.GuardsIntact());
    EXPECT_EQ(table[40], 11000);
    EXPECT_EQ(table[41], 9000);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[63], 0);

    // +1 V on CH1 and -1 V on CH2 at 0.5 V/div: 64 codes either side of 127.
    // The device delivers 58 codes above (64 / 1.1) and 71 below (64 / 0.9);
    // the SDK's correction gives trunc(127 + 58 x 1.1) = 190 and
    // trunc(127 - 71 x 0.9) = 63, where the raw codes are 185 and 56. A flat
    // level never triggers: auto sweep forces the capture.
    SetSignal(SIM_CH1, Dc(1.0));
    SetSignal(SIM_CH2, Dc(-1.0));
    Configure();
    GuardedBuffer ch1(10240), ch2(10240);
    ASSERT_GT(PollForFrame(ch1, ch2, 20).polls, 0);
    EXPECT_EQ(Settings().forcedCaptures, 1u);
    EXPECT_TRUE(ch1.AllEqual(190));
    EXPECT_TRUE(ch2.AllEqual(63));
}

}  // namespace
}  // namespace e2e
