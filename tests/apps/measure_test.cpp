// Peak-to-peak and frequency of calibrated frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "measure.h"

namespace scope {
namespace {

constexpr size_t kFrame = 10240;
constexpr double kRate = 1e6;

// A frame of 8-bit codes from a waveform in codes, rounded and clamped as the
// converter does.
std::vector<uint16_t> Frame(const std::function<double(size_t)> &codeAt, size_t n = kFrame) {
    std::vector<uint16_t> frame(n);
    for (size_t i = 0; i < n; ++i) {
        frame[i] = static_cast<uint16_t>(std::clamp(std::round(codeAt(i)), 0.0, 255.0));
    }
    return frame;
}

std::function<double(size_t)> Sine(double period, double amplitude, double phase = 0.0) {
    return [=](size_t i) {
        return 127.0 + amplitude * std::sin(2 * std::numbers::pi * (i / period) + phase);
    };
}

TEST(MeasureFrequency, FindsThePeriodFromOneAndAHalfToManyPeriods) {
    struct Case {
        const char *what;
        std::function<double(size_t)> wave;
        double period;  // samples
    };
    const Case cases[] = {
        {"many periods", Sine(100.0, 60), 100.0},
        {"two periods", Sine(5000.0, 60), 5000.0},
        // One period with its rising crossing at the trigger (sample 5120):
        // only the falling crossings, 120 and 10120, frame a whole period,
        // the second one too close to the end to pass the hysteresis.
        {"one period about the trigger", Sine(10000.0, 60, -2 * std::numbers::pi * 0.512), 10000.0},
        {"square", [](size_t i) { return (i / 1500) % 2 ? 60.0 : 190.0; }, 3000.0},
        {"narrow pulse", [](size_t i) { return i % 2000 < 100 ? 200.0 : 50.0; }, 2000.0},
        {"small signal", Sine(700.0, 3), 700.0},
    };
    for (const Case &c : cases) {
        const std::optional<double> hz = MeasureFrequency(Frame(c.wave), kRate);
        ASSERT_TRUE(hz) << c.what;
        EXPECT_NEAR(*hz, kRate / c.period, kRate / c.period * 1e-3) << c.what;
    }
}

TEST(MeasureFrequency, NoiseOnASlowEdgeMakesNoExtraCrossing) {
    // +-4 codes of deterministic noise on a slow sine: without the hysteresis
    // each edge would cross the mid level several times.
    uint32_t state = 12345;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 24) / 255.0 * 8.0 - 4.0;
    };
    std::vector<double> noisy(kFrame);
    for (size_t i = 0; i < kFrame; ++i) noisy[i] = Sine(2500.0, 50)(i) + noise();
    const std::optional<double> hz =
        MeasureFrequency(Frame([&](size_t i) { return noisy[i]; }), kRate);
    ASSERT_TRUE(hz);
    EXPECT_NEAR(*hz, 400.0, 400.0 * 5e-3);
}

TEST(MeasureFrequency, NeedsAFullPeriodAndASpan) {
    EXPECT_FALSE(MeasureFrequency(Frame(Sine(40000.0, 60)), kRate)) << "a quarter period";
    EXPECT_FALSE(MeasureFrequency(Frame([](size_t) { return 127.0; }), kRate)) << "flat";
    EXPECT_FALSE(MeasureFrequency(Frame(Sine(100.0, 1.4)), kRate)) << "below the span";
    EXPECT_FALSE(MeasureFrequency(Frame(Sine(100.0, 60)), 0.0)) << "no rate";
}

TEST(MeasureChannel, PeakToPeakFromTheExtremeCodesLeavingOutTheCopiedSamples) {
    std::vector<uint16_t> frame = Frame(Sine(1000.0, 64));  // codes 63 .. 191
    frame[0] = 255;  // samples 0 and 1 are copies after a readout, never measured
    frame[1] = 0;
    const ChannelMeasurement m = MeasureChannel(frame, 0.5, kRate);
    EXPECT_EQ(m.minCode, 63);
    EXPECT_EQ(m.maxCode, 191);
    EXPECT_DOUBLE_EQ(m.vpp, 128 / 32.0 * 0.5);  // 4 divisions of 0.5 V
    EXPECT_FALSE(m.clipped);
    ASSERT_TRUE(m.frequencyHz);
    EXPECT_NEAR(*m.frequencyHz, 1000.0, 1.0);

    const ChannelMeasurement railed = MeasureChannel(Frame(Sine(1000.0, 200)), 1.0, kRate);
    EXPECT_TRUE(railed.clipped);
    EXPECT_DOUBLE_EQ(railed.vpp, 255 / 32.0);
}

TEST(MeasureChannel, VoltsAreTheDistanceFromTheChannelsZeroLine) {
    EXPECT_DOUBLE_EQ(CodeToVolts(175, 80, 1.0), 0.0);  // 255 - 80 is the 0 V line
    EXPECT_DOUBLE_EQ(CodeToVolts(207, 80, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(CodeToVolts(159, 80, 0.01), -0.005);
}

}  // namespace
}  // namespace scope
