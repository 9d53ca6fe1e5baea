#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

class AutosetEndToEnd : public EndToEndTest {};

// Rising crossings of the 0 V line (with 8 codes of hysteresis) and the
// samples between the first and the last of them, per period.
double MeanPeriodInSamples(const GuardedBuffer &samples, size_t n) {
    std::vector<size_t> rising;
    bool low = samples[2] < kZeroLine;
    for (size_t k = 3; k < n; ++k) {
        if (low && samples[k] > kZeroLine + 8) {
            rising.push_back(k);
            low = false;
        } else if (!low && samples[k] < kZeroLine - 8) {
            low = true;
        }
    }
    if (rising.size() < 2) return 0.0;
    return static_cast<double>(rising.back() - rising.front()) / (rising.size() - 1);
}

TEST_F(AutosetEndToEnd, FindsTheSineOnCh1AndTurnsTheEmptyCh2Off) {
    // CH1: 1 kHz, 2 Vpp, 30 mV rms of noise. CH2: nothing (0 V, no noise).
    //
    // Volts/div: the search walks down from 5 V/div until a frame spans more
    // than 64 codes. At 2 V/div the sine spans 32 codes; at 1 V/div 64, and
    // its noise (about 1 code rms) takes the span above 64: index 6.
    // Time base: the capture at the next time base up must show one period
    // in 2000 to 5000 samples: time base 14, captured at 15 (2.5 MS/s),
    // 2500 samples a period. CH2 spans 0 codes even at 10 mV/div: no signal,
    // volts/div 6, time base 12, and its enable flag cleared.
    SetSignal(SIM_CH1,
              Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0, .noiseVrms = 0.03}));
    SetSignal(SIM_CH2, Dc(0.0));
    ChannelState channels{0xAAAA, 0, 0, 0, 0, 0, 0, 1, 1};
    ASSERT_EQ(sdAutoset(0, &control, &channels, &trigger, &levels, 0), 1);
    EXPECT_EQ(channels.ch1VoltDiv, 6);
    EXPECT_EQ(channels.ch1TimeDiv, 14);
    EXPECT_EQ(channels.ch1Enabled, 1);
    EXPECT_EQ(channels.ch2VoltDiv, 6);
    EXPECT_EQ(channels.ch2TimeDiv, 12);
    EXPECT_EQ(channels.ch2Enabled, 0);
    EXPECT_EQ(channels.reserved, 0xAAAA);
    EXPECT_EQ(levels.ch1ZeroLevel, 64);
    EXPECT_EQ(levels.ch2ZeroLevel, 192);
    // Every capture was forced: CH1's search of indices 8, 7, 6 (2 each),
    // CH2's of all nine (18), CH1's five time-base passes.
    EXPECT_EQ(Settings().forcedCaptures, 6u + 18u + 5u);

    // The choice holds up on a frame of our own: at volts/div 6 and time base
    // 15 the trace spans more than 64 codes and a period is 2500 samples.
    ch1VoltDiv = channels.ch1VoltDiv;
    control = {0, 2, static_cast<uint16_t>(channels.ch1TimeDiv + 1), 50, 10, 0};
    levels = {128, 128, 128, 128, 128};
    Configure();
    GuardedBuffer ch1(10240), ch2(10240);
    ASSERT_GT(PollForFrame(ch1, ch2, 3).polls, 0);
    const uint16_t *first = ch1.data() + 2, *last = ch1.data() + 10240;
    EXPECT_GT(*std::max_element(first, last) - *std::min_element(first, last), 64);
    const double period = MeanPeriodInSamples(ch1, 10240);
    EXPECT_NEAR(period, 2500.0, 5.0);
}

}  // namespace
}  // namespace e2e
