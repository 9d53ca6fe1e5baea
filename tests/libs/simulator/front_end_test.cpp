// The front end's bandwidth limit: its setting, a square's edge (rise time
// and ringing), sines at and below the -3 dB frequency, a triangle's corners.
#include <algorithm>
#include <cmath>

#include "tests/libs/simulator/sim_fixture.h"

namespace simtest {
namespace {

class FrontEndTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        SetHorizontal(Horizontal{5, 2, 50, 0, 0, 0});  // 125 MS/s: 8 ns a sample
        SetLevels(levels_);
    }
    static constexpr uint32_t kTrigger = 5120;
    static constexpr double kSampleNs = 8.0;
};

TEST_F(FrontEndTest, BandwidthIsSetPerChannelCheckedAndClearedByAReset) {
    double f = -1.0;
    ASSERT_EQ(simGetBandwidth(0, SIM_CH1, &f), 1);
    EXPECT_EQ(f, 0.0);
    ASSERT_EQ(simSetBandwidth(0, SIM_CH2, SIM_FRONT_END_BANDWIDTH_HZ), 1);
    for (double bad : {-1.0, std::nan(""), HUGE_VAL}) EXPECT_EQ(simSetBandwidth(0, SIM_CH2, bad), 0) << bad;
    EXPECT_EQ(simSetBandwidth(0, 2, 1e6), 0);
    EXPECT_EQ(simSetBandwidth(4, SIM_CH1, 1e6), 0);
    EXPECT_EQ(simGetBandwidth(0, SIM_CH2, nullptr), 0);
    ASSERT_EQ(simGetBandwidth(0, SIM_CH2, &f), 1);
    EXPECT_EQ(f, 60e6);
    ASSERT_EQ(simGetBandwidth(0, SIM_CH1, &f), 1);
    EXPECT_EQ(f, 0.0);
    simReset();
    ASSERT_EQ(simGetBandwidth(0, SIM_CH2, &f), 1);
    EXPECT_EQ(f, 0.0);
}

// Time (in samples) where the frame first reaches `level` rising from `from` on.
double RisingAt(const GuardedBuffer &s, uint32_t from, double level) {
    for (uint32_t i = from; i + 1 < s.size(); ++i) {
        if (s[i] < level && s[i + 1] >= level) return i + (level - s[i]) / (s[i + 1] - s[i]);
    }
    return -1.0;
}

TEST_F(FrontEndTest, ASquaresEdgeRisesInTheFiltersTimeRingsAndSettles) {
    // 500 kHz, 2 Vpp: 250 samples a period, codes 63 and 191 when settled.
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SQUARE, .hz = 500e3, .vpp = 2.0}));
    const double bandwidth = 5e6;  // 10..90 % in 68.9 ns, 8.6 samples
    ASSERT_EQ(simSetBandwidth(0, SIM_CH1, bandwidth), 1);
    const Frame f = TriggeredFrame();
    const double low = 63.0, high = 191.0, swing = high - low;
    const uint32_t from = kTrigger - 60;
    const double t10 = RisingAt(f.ch1, from, low + 0.1 * swing);
    const double t50 = RisingAt(f.ch1, from, low + 0.5 * swing);
    const double t90 = RisingAt(f.ch1, from, low + 0.9 * swing);
    EXPECT_NEAR((t90 - t10) * kSampleNs, 0.3446 / bandwidth * 1e9, kSampleNs / 2);
    // The delay is taken out: the edge's middle stays on the trigger sample.
    EXPECT_NEAR(t50, kTrigger, 1.0);
    const auto peak = *std::max_element(f.ch1.data() + kTrigger, f.ch1.data() + kTrigger + 125);
    EXPECT_NEAR(peak - high, 0.043 * swing, 1.0);  // 4.3 % overshoot
    // Settled before the next edge; the delay taken out, an edge begins to
    // show about 1 / (2 pi bandwidth / sqrt 2) = 45 ns (5.6 samples) early.
    EXPECT_EQ(f.ch1[kTrigger + 110], high);
    EXPECT_EQ(f.ch1[kTrigger - 15], low);
    // CH2 has no limit: its square (500 Hz) steps between two codes.
    for (uint32_t i = 2; i < f.ch2.size(); ++i) ASSERT_TRUE(f.ch2[i] == 95 || f.ch2[i] == 159) << i;
}

TEST_F(FrontEndTest, ASineLosesAThirdAtTheMinus3dBFrequencyAndKeepsItsPhaseWellBelow) {
    struct {
        double frequency, amplitudeCodes;
    } cases[] = {
        {5e6, 128.0 / std::sqrt(2.0)},                               // 25 samples a period
        {5e6 / 3, 128.0 / std::sqrt(1.0 + 1.0 / 81.0)},              // 75 samples a period
    };
    ASSERT_EQ(simSetBandwidth(0, SIM_CH1, 5e6), 1);
    for (const auto &c : cases) {
        SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = c.frequency, .vpp = 2.0}));
        const Frame f = TriggeredFrame();
        const auto [lo, hi] = std::minmax_element(f.ch1.data() + 2, f.ch1.data() + f.ch1.size());
        EXPECT_NEAR(*hi - *lo, c.amplitudeCodes, 2.0) << c.frequency;
        if (c.frequency < 5e6) {
            // Rising through the 0 V line (code 127) at the trigger sample:
            // within 1 degree, a third of the bandwidth down.
            EXPECT_NEAR(f.ch1[kTrigger], 127.0, 1.0);
            EXPECT_LT(f.ch1[kTrigger - 1], f.ch1[kTrigger + 1]);
        }
    }
}

TEST_F(FrontEndTest, ATriangleKeepsItsSlopesAndRoundsItsCorners) {
    // 50 kHz triangle, 2 Vpp: 2500 samples a period, the slope far inside
    // the bandwidth, the corners rounded over a few samples only.
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_TRIANGLE, .hz = 50e3, .vpp = 2.0}));
    const Frame unlimited = TriggeredFrame();
    ASSERT_EQ(simSetBandwidth(0, SIM_CH1, 5e6), 1);
    const Frame limited = TriggeredFrame();
    int differing = 0;
    for (uint32_t i = 2; i < limited.ch1.size(); ++i) {
        ASSERT_LE(std::abs(limited.ch1[i] - unlimited.ch1[i]), 2) << i;
        differing += limited.ch1[i] != unlimited.ch1[i];
    }
    EXPECT_LT(differing, 200);
}

}  // namespace
}  // namespace simtest
