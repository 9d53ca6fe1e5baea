// End-to-end set-up: the shipped SDK library driving the simulated scope, as
// an application would, through the sd... exports alone; the simulator's
// control interface sets up the "hardware" and reports what it received.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <SDKVarnokDLL/dso_simulator.h>
#include <SDKVarnokDLL/sdk_api.h>
#include "tests/support/guarded_buffer.h"
#include "tests/support/sim_signal.h"

namespace e2e {

using support::Dc;
using support::GuardedBuffer;
using support::kSentinel;
using support::Signal;

constexpr uint16_t kZeroLine = 127;  // zero level 128

inline uint32_t RecordLength(const ControlData &control) {
    return control.bufferSize == 10 ? SDK_SHORT_RECORD_SAMPLES : SDK_LONG_RECORD_SAMPLES;
}

inline uint32_t TriggerIndex(const ControlData &control) {
    return control.hTriggerPos * RecordLength(control) / 100;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        simReset();
        // Calibrate as an application does: the SDK keeps the gain words.
        ASSERT_EQ(sdSearchDevice(0), 1);
        ASSERT_EQ(sdInitLevelRange(0), 1);
        uint16_t table[64];
        ASSERT_EQ(sdGetChannelLevel(0, table, 64), 1);
        ASSERT_EQ(table[40], 10120);
        ASSERT_EQ(table[41], 9880);
    }
    void TearDown() override { simReset(); }

    static void SetSignal(int32_t channel, const SimSignal &signal) {
        ASSERT_EQ(simSetSignal(0, channel, &signal), 1);
    }

    // Sends every setting as an application does, then (if asked) starts a
    // capture and enables its trigger.
    void Configure(bool arm = true) {
        EXPECT_EQ(sdSetVoltageAndCoupling(0, ch1VoltDiv, ch2VoltDiv, 0, 0, control.triggerSource),
                  1);
        EXPECT_EQ(sdSetOffset(0, &levels, ch1VoltDiv, ch2VoltDiv, control.triggerSource, 0), 1);
        EXPECT_EQ(sdSetTriggerAndSampleRate(0, trigger.triggerSetting, &control, trigger.filt2), 1);
        EXPECT_EQ(sdSetFilt(0, &trigger), 1);
        if (!arm) return;
        EXPECT_EQ(sdCaptureStart(0), 1);
        EXPECT_EQ(sdTriggerEnabled(0), 1);
    }

    static SimSettings Settings() {
        SimSettings settings{};
        EXPECT_EQ(simGetSettings(0, &settings), 1);
        return settings;
    }
    static uint32_t FramesRead() { return Settings().framesRead; }

    uint16_t Poll(uint16_t *ch1, uint16_t *ch2, uint16_t singleArm = 0) {
        return sdGetData(0, ch1VoltDiv, ch2VoltDiv, ch1, ch2, &control, &trigger, &levels, 0,
                         singleArm);
    }

    // Polls sdGetData until the SDK has read a frame. Its result alone cannot
    // tell (after a frame it is the alternate-trigger toggle, which may be 1),
    // so the device's count of frames handed over decides.
    struct PollOutcome {
        int polls = -1;  // -1: no frame within the limit
        uint16_t result = 0;
    };
    PollOutcome PollForFrame(GuardedBuffer &ch1, GuardedBuffer &ch2, int maxPolls) {
        PollOutcome outcome;
        for (int i = 1; i <= maxPolls; ++i) {
            const uint32_t before = FramesRead();
            outcome.result = Poll(ch1.data(), ch2.data());
            if (FramesRead() > before) {
                outcome.polls = i;
                break;
            }
        }
        EXPECT_TRUE(ch1.GuardsIntact());
        EXPECT_TRUE(ch2.GuardsIntact());
        return outcome;
    }

    // Every sample from index 2 on against amplitude x sin(2 pi (k - trigger)
    // / period) about the 0 V line: a sine crossing the line rising at the
    // trigger sample. Returns the rms deviation.
    static double ExpectSine(const GuardedBuffer &samples, size_t n, uint32_t triggerIndex,
                             double samplesPerPeriod, double amplitudeCodes, double tolerance) {
        double squares = 0.0;
        int worst = 0;
        for (size_t k = 2; k < n; ++k) {
            const double phase =
                2.0 * std::numbers::pi * (static_cast<double>(k) - triggerIndex) / samplesPerPeriod;
            const double expected = kZeroLine + amplitudeCodes * std::sin(phase);
            const double error = samples[k] - expected;
            squares += error * error;
            if (std::fabs(error) > tolerance && worst++ < 5) {
                ADD_FAILURE() << "sample " << k << " is " << samples[k] << ", expected "
                              << expected;
            }
        }
        EXPECT_EQ(samples[0], samples[2]);
        EXPECT_EQ(samples[1], samples[2]);
        return std::sqrt(squares / static_cast<double>(n - 2));
    }

    uint16_t ch1VoltDiv = 5;  // 0.5 V/div: 64 codes per volt
    uint16_t ch2VoltDiv = 5;
    // CH1 trigger, both channels, 5 MS/s, trigger at the middle, 10240 samples.
    ControlData control{0, 2, 14, 50, 10, 0};
    TriggerData trigger{0, 0, 0, 0, 0};  // auto sweep, rising slope
    // Zero levels 128 (0 V at code 127); trigger levels on the 0 V line.
    LevelData levels{128, 128, 128, 128, 128};
};

}  // namespace e2e
