#include <gtest/gtest.h>

#include "tests/libs/simulator/sim_fixture.h"

namespace simtest {
namespace {

class HorizontalTest : public SimulatorTest {};

constexpr uint16_t kHigh = 127 + 32;  // +0.5 V at 0.5 V/div
constexpr uint16_t kLow = 127 - 32;

TEST_F(HorizontalTest, SampleRateFollowsTheTimeBaseAndTheChannelsCaptured) {
    struct Case {
        uint16_t timeDiv;
        uint16_t captureChannels;
        double rate;
    };
    const Case cases[] = {
        {0, 2, 125e6},  {0, 0, 250e6},  {9, 3, 250e6}, {9, 1, 125e6},  {10, 2, 100e6},
        {11, 0, 50e6},  {12, 2, 25e6},  {13, 2, 10e6}, {14, 2, 5e6},   {15, 2, 2.5e6},
        {16, 2, 1e6},   {17, 2, 0.5e6}, {18, 2, 2.5e5}, {19, 2, 1e5},  {20, 2, 5e4},
        {21, 2, 2.5e4}, {22, 2, 1e4},   {23, 2, 5e3},  {24, 2, 2.5e3}, {25, 2, 20e6},
        {65535, 2, 20e6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "time base " << c.timeDiv << ", channels "
                                          << c.captureChannels);
        // A square of 100 samples a period at the expected rate, triggered on
        // its rising edge at the record's middle: high for 50 samples, low for
        // 50. Any other rate puts some of the probes on the wrong level.
        const int32_t channel = c.captureChannels == 3 ? SIM_CH2 : SIM_CH1;
        SetSignal(channel, Signal({.waveform = SIM_WAVE_SQUARE, .hz = c.rate / 100.0, .vpp = 1.0}));
        SetHorizontal({.timeDiv = c.timeDiv,
                       .captureChannels = c.captureChannels,
                       .triggerSource = static_cast<uint16_t>(channel)});
        const Frame frame = TriggeredFrame();
        const GuardedBuffer &samples = channel == SIM_CH1 ? frame.ch1 : frame.ch2;
        EXPECT_EQ(samples[5120 + 30], kHigh);
        EXPECT_EQ(samples[5120 + 70], kLow);
        EXPECT_EQ(samples[5120 + 130], kHigh);
        EXPECT_EQ(samples[5120 + 170], kLow);
        EXPECT_EQ(samples[5120 - 30], kLow);
    }
}

TEST_F(HorizontalTest, ReadWritesTheRecordOfItsCodeIntoTheChannelsCaptured) {
    struct Case {
        uint16_t recordCode;
        uint16_t captureChannels;
        uint32_t length;
        bool ch1;
        bool ch2;
    };
    const Case cases[] = {
        {0, 2, kShort, true, true},  {3, 2, kLong, true, true},  {1, 2, kShort, true, true},
        {10, 2, kShort, true, true}, {0, 0, kShort, true, false}, {3, 3, kLong, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "record code " << c.recordCode << ", channels "
                                          << c.captureChannels);
        SetHorizontal({.captureChannels = c.captureChannels, .recordCode = c.recordCode});
        ASSERT_EQ(drvCaptureStart(0), 1);
        ASSERT_EQ(drvForceTrigger(0), 1);
        // The largest buffer either code could need, so that a longer write shows.
        Frame frame{GuardedBuffer(kLong + 16), GuardedBuffer(kLong + 16)};
        ControlData control{0, c.captureChannels, 10, 50, c.recordCode, 0};
        ASSERT_EQ(drvReadData(0, frame.ch1.data(), frame.ch2.data(), &control, &levels_, 2, 0, 0),
                  1);
        for (int ch = 0; ch < 2; ++ch) {
            const GuardedBuffer &b = ch == 0 ? frame.ch1 : frame.ch2;
            const bool captured = ch == 0 ? c.ch1 : c.ch2;
            SCOPED_TRACE(::testing::Message() << "CH" << ch + 1);
            if (!captured) {
                EXPECT_TRUE(b.Untouched());
                continue;
            }
            EXPECT_LE(b[0], 255);
            EXPECT_LE(b[c.length - 1], 255);
            EXPECT_EQ(b[c.length], kSentinel);
        }
        EXPECT_EQ(control.bufferSize, c.recordCode);
    }
}

TEST_F(HorizontalTest, LiveReadHasTheNewestSampleAtIndexOne) {
    // A 0.1 Hz sawtooth of 4 Vpp at 1 V/div rises 12.8 codes a second from
    // code 63 at t = 0; at 2500 samples a second the record spans 4.1 s.
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SAWTOOTH, .hz = 0.1, .vpp = 4.0}));
    SetVertical(6, 6);
    SetHorizontal({.timeDiv = 24});
    ASSERT_EQ(simAdvanceClock(2.5), 1);
    Frame live = Read();
    EXPECT_EQ(live.ch1[1], 95);     // t = 2.5 s: 63 + 32
    EXPECT_EQ(live.ch1[0], 95);     // index 0 repeats the newest
    EXPECT_EQ(live.ch1[2501], 82);  // 1 s earlier: 63 + 19.2
    EXPECT_EQ(live.ch1[6001], 64);  // t = 0.1 s: 63 + 1.28
    EXPECT_EQ(Settings().liveReads, 1u);

    ASSERT_EQ(simAdvanceClock(1.0), 1);
    live = Read();
    EXPECT_EQ(live.ch1[1], 108);  // t = 3.5 s: 63 + 44.8
    EXPECT_EQ(live.ch1[2501], 95);
}

}  // namespace
}  // namespace simtest
