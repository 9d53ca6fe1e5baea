// The framing autoset against the simulated scope: the SDK library and the
// measurement library as an application uses them, the simulator's control
// interface for the "hardware".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/dso_simulator.h>
#include <SDKVarnokDLL/sdk_measure.h>

namespace meas_test {

constexpr uint16_t kUnread = 0xFFFF;

inline SimSignal Signal(int32_t waveform, double frequencyHz, double vpp, double offsetV = 0.0,
                        double noiseVrms = 0.0) {
    SimSignal s{};
    s.waveform = waveform;
    s.frequencyHz = frequencyHz;
    s.amplitudeVpp = vpp;
    s.offsetV = offsetV;
    s.dutyCycle = 0.5;
    s.noiseVrms = noiseVrms;
    return s;
}

class FramingTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }

    // The device after a reset, calibrated, and the records as an
    // application starts with them.
    void Restart() {
        simReset();
        ASSERT_EQ(sdSearchDevice(0), 1);
        uint16_t table[64];
        ASSERT_EQ(sdGetChannelLevel(0, table, 64), 1);
        gainWords[0] = table[40];
        gainWords[1] = table[41];
        measDefaultFrameOptions(&options);
        control = ControlData{0, 2, 10, 50, 10, 0};
        channels = ChannelState{0, 6, 6, 8, 8, 0, 0, 1, 0};
        trigger = TriggerData{0, 0, 0, 0, 0};
        levels = LevelData{128, 128, 128, 128, 128};
        result = MeasFrameResult{};
    }
    void TearDown() override { simReset(); }

    // The autoset as an application that read the calibration calls it.
    int32_t Autoset() {
        return measAutosetCalibrated(0, &control, &channels, &trigger, &levels, 0, &options, gainWords, &result);
    }

    // One triggered frame at the settings the autoset left, as the
    // application's acquisition loop reads it.
    bool ReadFrame() {
        ch1.assign(SDK_FRAME_BUFFER_WORDS, kUnread);
        ch2.assign(SDK_FRAME_BUFFER_WORDS, kUnread);
        for (int poll = 0; poll < 100; ++poll) {
            sdGetData(0, channels.ch1VoltDiv, channels.ch2VoltDiv, ch1.data(), ch2.data(), &control, &trigger,
                      &levels, 0, 0);
            if (ch1[2] != kUnread) return true;
        }
        return false;
    }

    MeasTrace Trace(const std::vector<uint16_t> &samples, uint16_t voltDiv, uint16_t zeroLevel,
                    uint16_t gainWord = 0) const {
        MeasTrace t{};
        t.samples = samples.data();
        t.count = SDK_SHORT_RECORD_SAMPLES;
        t.zeroLevel = zeroLevel;
        t.gainWord = gainWord;
        measVoltsPerDiv(voltDiv, &t.voltsPerDiv);
        measSampleInterval(&control, &t.sampleInterval, nullptr);
        return t;
    }

    ControlData control{0, 2, 10, 50, 10, 0};
    ChannelState channels{0, 6, 6, 8, 8, 0, 0, 1, 0};
    TriggerData trigger{0, 0, 0, 0, 0};  // auto sweep, rising slope
    LevelData levels{128, 128, 128, 128, 128};
    MeasFrameOptions options{};
    MeasFrameResult result{};
    uint16_t gainWords[2] = {0, 0};  // calibration words 40 and 41
    std::vector<uint16_t> ch1, ch2;
};

}  // namespace meas_test
