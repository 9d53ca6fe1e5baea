#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

class SweepEndToEnd : public EndToEndTest {};

// 1 kHz at 5 MS/s (time base 14): 5000 samples a period.
constexpr double kSamplesPerPeriod = 5000.0;

class AutoSweepDeliversTheSine : public EndToEndTest,
                                 public ::testing::WithParamInterface<uint16_t> {};

TEST_P(AutoSweepDeliversTheSine, AtTheTriggerPositionWithinTheNoise) {
    // CH1: a 1 kHz 2 Vpp sine with 10 mV rms of noise, 64 codes peak at
    // 0.5 V/div and 0.64 codes rms of noise. Its rising crossing of 0 V sits at
    // hTriggerPos 50 %: sample 5120 of 10240, 16384 of 32768. Every sample
    // lies within 5 codes of the sine (8 noise sigmas plus the 1.5 codes that
    // rounding and the correction's truncation may add), the rms deviation
    // below 1 code. CH2 carries 0 V: its 0 V line, code 127, is a fixed point
    // of the correction, so every sample is exactly 127.
    control.bufferSize = GetParam();
    SetSignal(SIM_CH1,
              Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0, .noiseVrms = 0.01}));
    SetSignal(SIM_CH2, Dc(0.0));
    Configure();
    const uint32_t n = RecordLength(control);
    GuardedBuffer ch1(n), ch2(n);
    const PollOutcome outcome = PollForFrame(ch1, ch2, 3);
    ASSERT_EQ(outcome.polls, 1) << "instant timing: the armed capture is complete at once";
    const double rms = ExpectSine(ch1, n, TriggerIndex(control), kSamplesPerPeriod, 64.0, 5.0);
    EXPECT_LT(rms, 1.0);
    EXPECT_TRUE(ch2.AllEqual(127));
    EXPECT_EQ(control.bufferSize, GetParam());
}

INSTANTIATE_TEST_SUITE_P(BothRecordLengths, AutoSweepDeliversTheSine,
                         ::testing::Values(uint16_t{10}, uint16_t{0}));

TEST_F(SweepEndToEnd, AutoSweepForcesAFlatSignalAfterItsPollLimit) {
    // Time base 14 with the 10240-sample record: the limit is 5 polls. Polls 1
    // to 5 only enable the trigger, poll 6 forces it, poll 7 reads the frame.
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0}));
    Configure();
    GuardedBuffer ch1(10240), ch2(10240);
    ASSERT_EQ(PollForFrame(ch1, ch2, 3).polls, 1);  // a readout restarts the count

    SetSignal(SIM_CH1, Dc(0.5));
    for (int poll = 1; poll <= 5; ++poll) {
        Poll(ch1.data(), ch2.data());
        EXPECT_EQ(Settings().forcedCaptures, 0u) << "poll " << poll;
    }
    const uint32_t frames = FramesRead();
    Poll(ch1.data(), ch2.data());
    EXPECT_EQ(Settings().forcedCaptures, 1u);
    EXPECT_EQ(FramesRead(), frames);
    Poll(ch1.data(), ch2.data());
    EXPECT_EQ(FramesRead(), frames + 1);
    // 0.5 V: 32 codes up; the device sends 32 / 1.012 = 31.6, so 32, and the
    // correction gives trunc(127 + 32 x 1.012) = 159.
    EXPECT_TRUE(ch1.AllEqual(159));
}

TEST_F(SweepEndToEnd, NormalSweepWaitsForATriggerAndAFlatSignalNeverGivesOne) {
    // Normal sweep never forces: 50 polls on a flat 0.3 V give no frame and
    // leave the buffers as they were.
    trigger.triggerSweep = 1;
    SetSignal(SIM_CH1, Dc(0.3));
    Configure();
    GuardedBuffer ch1(10240), ch2(10240);
    for (int poll = 0; poll < 50; ++poll) EXPECT_EQ(Poll(ch1.data(), ch2.data()), 1);
    EXPECT_EQ(FramesRead(), 0u);
    EXPECT_EQ(Settings().forcedCaptures, 0u);
    EXPECT_TRUE(ch1.AllEqual(kSentinel));
    EXPECT_TRUE(ch2.AllEqual(kSentinel));
    EXPECT_EQ(Settings().captureStarts, 1u + 2 * 50) << "each poll restarts the capture twice";

    // Once the signal crosses the level, the capture armed last triggers.
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0}));
    ASSERT_EQ(PollForFrame(ch1, ch2, 3).polls, 1) << "the capture the last poll armed";
    ExpectSine(ch1, 10240, 5120, kSamplesPerPeriod, 64.0, 2.0);
}

TEST_F(SweepEndToEnd, SingleSweepTakesAFrameOnlyOnceArmed) {
    // A capture started but not armed never triggers, and single sweep arms
    // it only when asked: 20 polls without singleArm give nothing, one with it
    // arms the trigger, and the poll after reads the frame.
    trigger.triggerSweep = 2;
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0}));
    Configure(/*arm=*/false);
    ASSERT_EQ(sdCaptureStart(0), 1);
    GuardedBuffer ch1(10240), ch2(10240);
    for (int poll = 0; poll < 20; ++poll) EXPECT_EQ(Poll(ch1.data(), ch2.data()), 1);
    EXPECT_EQ(FramesRead(), 0u);
    EXPECT_TRUE(ch1.AllEqual(kSentinel));

    EXPECT_EQ(Poll(ch1.data(), ch2.data(), /*singleArm=*/1), 1);
    EXPECT_EQ(FramesRead(), 0u);
    Poll(ch1.data(), ch2.data());
    EXPECT_EQ(FramesRead(), 1u);
    ExpectSine(ch1, 10240, 5120, kSamplesPerPeriod, 64.0, 2.0);
}

TEST_F(SweepEndToEnd, AlternateTriggerDeliversEachChannelInTurn) {
    // Time base 10 (100 MS/s): each capture takes one channel, the one it
    // triggers on. CH1: 100 kHz 2 Vpp sine (1000 samples a period, 64 codes
    // peak); CH2: 50 kHz 1 Vpp square (+-32 codes). The device leaves the
    // other channel's buffer as it was, so it keeps its fill of 77.
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 2.0}));
    SetSignal(SIM_CH2, Signal({.waveform = SIM_WAVE_SQUARE, .hz = 5e4, .vpp = 1.0}));
    control = {1, 3, 10, 50, 10, 1};
    Configure();
    GuardedBuffer ch1(10240, 77), ch2(10240, 77);
    // The first frame brings the SDK's toggle and the device into step.
    PollOutcome outcome = PollForFrame(ch1, ch2, 3);
    ASSERT_GT(outcome.polls, 0);

    uint16_t previous = outcome.result;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        ch1.Fill(77);
        ch2.Fill(77);
        outcome = PollForFrame(ch1, ch2, 3);
        ASSERT_EQ(outcome.polls, 1);
        EXPECT_EQ(outcome.result, 1 - previous) << "the channels take turns";
        previous = outcome.result;
        if (outcome.result == 0) {
            // CH1's frame: its sine crosses 0 V rising at sample 5120.
            ExpectSine(ch1, 10240, 5120, 1000.0, 64.0, 2.0);
            EXPECT_TRUE(ch2.AllEqual(77));
        } else {
            // CH2's frame: the square's rising edge at sample 5120. The device
            // sends 32 / 0.988 = 32.4 codes, so 32; corrected, 127 -+ 31.6.
            EXPECT_EQ(ch2[5119], 95);
            EXPECT_EQ(ch2[5120], 158);
            EXPECT_EQ(ch2[5120 + 999], 158);
            EXPECT_EQ(ch2[5120 + 1001], 95);
            EXPECT_TRUE(ch1.AllEqual(77));
        }
        // The next capture is set up on the other channel.
        const SimSettings next = Settings();
        EXPECT_EQ(next.triggerSource, outcome.result == 0 ? 1u : 0u);
        EXPECT_EQ(next.captureChannels, outcome.result == 0 ? 3u : 0u);
    }
}

}  // namespace
}  // namespace e2e
