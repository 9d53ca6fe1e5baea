#include <gtest/gtest.h>

#include "tests/libs/simulator/sim_fixture.h"

namespace simtest {
namespace {

class CalibrationTest : public SimulatorTest {
protected:
    void SetUp() override { simReset(); }  // keeps the default gain words
};

TEST_F(CalibrationTest, GainWordsAt40And41HighByteFirst) {
    // 42 words as the SDK asks for them: 84 byte values.
    GuardedBuffer bytes(84);
    ASSERT_EQ(drvReadChannelLevel(0, bytes.data(), 84), 1);
    EXPECT_TRUE(bytes.GuardsIntact());
    // 10120 = 0x2788, 9880 = 0x2698.
    EXPECT_EQ(bytes[80], 0x27);
    EXPECT_EQ(bytes[81], 0x88);
    EXPECT_EQ(bytes[82], 0x26);
    EXPECT_EQ(bytes[83], 0x98);
    for (size_t i = 0; i < 80; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;

    ASSERT_EQ(simSetGainWords(0, 0x1234, 0xABCD), 1);
    ASSERT_EQ(drvReadChannelLevel(0, bytes.data(), 84), 1);
    EXPECT_EQ(bytes[80], 0x12);
    EXPECT_EQ(bytes[81], 0x34);
    EXPECT_EQ(bytes[82], 0xAB);
    EXPECT_EQ(bytes[83], 0xCD);
}

TEST_F(CalibrationTest, WritesExactlyTheLengthAsked) {
    // An odd length ends on the high byte of word 40; nothing beyond.
    GuardedBuffer bytes(81);
    ASSERT_EQ(drvReadChannelLevel(0, bytes.data(), 81), 1);
    EXPECT_TRUE(bytes.GuardsIntact());
    EXPECT_EQ(bytes[80], 0x27);

    GuardedBuffer shortRead(10);
    ASSERT_EQ(drvReadChannelLevel(0, shortRead.data(), 10), 1);
    EXPECT_TRUE(shortRead.GuardsIntact());
}

TEST_F(CalibrationTest, FailingReadAnswers0AndWritesNothing) {
    ASSERT_EQ(simSetFault(0, SIM_FAULT_CALIBRATION_FAILS, 1), 1);
    GuardedBuffer bytes(84);
    EXPECT_EQ(drvReadChannelLevel(0, bytes.data(), 84), 0);
    EXPECT_TRUE(bytes.Untouched());
    // Only the calibration read fails.
    EXPECT_EQ(drvSearchDevice(0), 1);

    simClearFaults();
    EXPECT_EQ(drvReadChannelLevel(0, bytes.data(), 84), 1);
    EXPECT_EQ(bytes[80], 0x27);
}

}  // namespace
}  // namespace simtest
