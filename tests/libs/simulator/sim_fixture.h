// Shared set-up of the simulator's unit tests: a fresh simulator per test,
// driver calls with the record fields filled in, and guarded buffers that
// catch a write one word past either end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/dso_simulator.h>
#include "driver/dso_driver.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/sim_signal.h"

namespace simtest {

using support::Dc;
using support::GuardedBuffer;
using support::kSentinel;
using support::Signal;

constexpr uint32_t kShort = 10240;
constexpr uint32_t kLong = 32768;

struct Horizontal {
    uint16_t timeDiv = 10;
    uint16_t captureChannels = 2;
    uint16_t hTriggerPos = 50;
    uint16_t recordCode = 0;
    uint16_t triggerSource = 0;
    uint16_t triggerSetting = 0;  // bit 0: falling slope
};

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        simReset();
        // Most tests look at true codes: no gain error unless they ask for one.
        ASSERT_EQ(simSetGainWords(0, 10000, 10000), 1);
        SetHorizontal(Horizontal{});
        SetVertical(5, 5);  // 0.5 V/div: 64 codes per volt
    }
    void TearDown() override { simReset(); }

    static void SetSignal(int32_t channel, const SimSignal &signal, int32_t device = 0) {
        ASSERT_EQ(simSetSignal(device, channel, &signal), 1);
    }

    void SetHorizontal(const Horizontal &h) {
        horizontal_ = h;
        ControlData control{h.triggerSource, h.captureChannels, h.timeDiv,
                            h.hTriggerPos,   h.recordCode,      0};
        ASSERT_EQ(drvSetTriggerAndRate(0, h.triggerSetting, &control), 1);
    }

    static void SetVertical(uint16_t ch1VoltDiv, uint16_t ch2VoltDiv, uint16_t ch1Coupling = 0,
                            uint16_t ch2Coupling = 0, uint16_t triggerSource = 0) {
        ASSERT_EQ(drvSetVoltageAndCoupling(0, ch1VoltDiv, ch2VoltDiv, ch1Coupling, ch2Coupling,
                                           triggerSource),
                  1);
    }

    // Zero levels 128 (0 V line at code 127) and both trigger levels on it.
    void SetLevels(const LevelData &levels) {
        levels_ = levels;
        ASSERT_EQ(drvSetOffset(0, &levels_, 0, 0, horizontal_.triggerSource, 0), 1);
    }

    static uint16_t State() {
        uint32_t state = 0xFFFF;
        const uint16_t result = drvGetCaptureState(0, &state);
        EXPECT_EQ(state, result);
        return result;
    }

    // One drvReadData of the record the horizontal settings name.
    struct Frame {
        GuardedBuffer ch1;
        GuardedBuffer ch2;
    };
    Frame Read(uint16_t recordCode) {
        const uint32_t n = recordCode == 3 ? kLong : kShort;
        Frame frame{GuardedBuffer(n), GuardedBuffer(n)};
        ControlData control{horizontal_.triggerSource, horizontal_.captureChannels,
                            horizontal_.timeDiv,       horizontal_.hTriggerPos,
                            recordCode,                0};
        EXPECT_EQ(drvReadData(0, frame.ch1.data(), frame.ch2.data(), &control, &levels_, 2, 0, 0),
                  1);
        EXPECT_TRUE(frame.ch1.GuardsIntact());
        EXPECT_TRUE(frame.ch2.GuardsIntact());
        return frame;
    }
    Frame Read() { return Read(horizontal_.recordCode); }

    // A capture that triggers on its own, then its frame.
    Frame TriggeredFrame() {
        EXPECT_EQ(drvCaptureStart(0), 1);
        EXPECT_EQ(drvTriggerEnabled(0), 1);
        EXPECT_EQ(State(), 2);
        return Read();
    }

    // A capture completed by force, then its frame.
    Frame ForcedFrame() {
        EXPECT_EQ(drvCaptureStart(0), 1);
        EXPECT_EQ(drvForceTrigger(0), 1);
        EXPECT_EQ(State(), 2);
        return Read();
    }

    static SimSettings Settings(int32_t device = 0) {
        SimSettings settings{};
        EXPECT_EQ(simGetSettings(device, &settings), 1);
        return settings;
    }

    Horizontal horizontal_;
    LevelData levels_{128, 128, 128, 128, 128};
};

}  // namespace simtest
