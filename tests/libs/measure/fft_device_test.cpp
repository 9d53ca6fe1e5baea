// The simulated scope's converter figures: a clean sine through the SDK's
// readout as an application reads it, and the ENOB the spectrum gives it. The
// readout's gain correction truncates each corrected code (the SDK's
// arithmetic, kept as it is): that costs about half a bit of the 8.
#include <gtest/gtest.h>

#include <cstdio>

#include "session/framing_capture.h"
#include "tests/libs/measure/framing_fixture.h"

namespace {

using meas_test::FramingTest;
using meas_test::Signal;

class SimulatedConverterTest : public FramingTest {};

TEST_F(SimulatedConverterTest, EnobOfTheSimulatedDeviceIsAboutSevenAndAHalfBits) {
    constexpr uint16_t kOneVoltPerDiv = 6;
    constexpr uint16_t kTimeDiv = 12;
    const uint16_t coupling[2] = {0, 0};
    ses::FrameCapture capture(0, control, trigger, 0, coupling);
    const ses::ChannelSetting setting[2] = {{kOneVoltPerDiv, 128}, {kOneVoltPerDiv, 128}};
    // The readout's first two samples are copies: the spectrum takes the
    // longest accepted stretch after them.
    const uint32_t count = measSpectrumFitLength(SDK_SHORT_RECORD_SAMPLES - 2);
    ASSERT_EQ(count, 10000u);

    ControlData c = control;
    c.timeDiv = kTimeDiv;
    double interval = 0.0;
    ASSERT_EQ(measSampleInterval(&c, &interval, nullptr), MEAS_OK);
    // 7 divisions of the 8 (224 of the 256 codes), 97.3 periods in the record.
    const double frequency = 97.3 / (count * interval);
    for (int32_t channel : {SIM_CH1, SIM_CH2}) {
        const SimSignal sine = Signal(SIM_WAVE_SINE, frequency, 7.0);
        ASSERT_EQ(simSetSignal(0, channel, &sine), 1);
    }
    ASSERT_TRUE(capture.Take(setting, kTimeDiv));
    ASSERT_EQ(capture.SampleInterval(), interval);

    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch == 0 ? "CH1" : "CH2");
        MeasTrace trace{};
        trace.samples = capture.Samples(ch) + 2;
        trace.count = count;
        trace.zeroLevel = 128;
        ASSERT_EQ(measVoltsPerDiv(kOneVoltPerDiv, &trace.voltsPerDiv), MEAS_OK);
        trace.sampleInterval = interval;
        MeasSpectrumResult r{};
        ASSERT_EQ(measSpectrum(&trace, nullptr, nullptr, 0, nullptr, 0, &r), MEAS_OK);
        ASSERT_EQ(r.enob.status, MEAS_STATUS_VALID);
        std::printf("simulated %s: ENOB %.2f bits, SINAD %.2f dB, SNR %.2f dB, THD %.2f dBc, SFDR %.2f dBc\n",
                    ch == 0 ? "CH1" : "CH2", r.enob.value, r.sinad.value, r.snr.value, r.thd.value,
                    r.sfdr.value);
        EXPECT_NEAR(r.frequency.value, frequency, 0.05 * r.binWidth);
        EXPECT_GT(r.enob.value, 7.2);
        EXPECT_LT(r.enob.value, 7.8);
    }
}

// The device's own 1 kHz sine at 40 us/div: the screen's 0.4 ms and the whole
// record hold under a period, which sits in DC's lobe; the converter's small
// spurs past it are no fundamental.
TEST_F(SimulatedConverterTest, UnderAPeriodOfTheDevicesSineHasNoFigures) {
    constexpr uint16_t kTimeDiv = 12;
    const uint16_t coupling[2] = {0, 0};
    // Its 2 Vpp over 4 divisions (500 mV/div) and over 2 (1 V/div).
    for (const uint16_t voltDiv : {uint16_t{5}, uint16_t{6}}) {
        ses::FrameCapture capture(0, control, trigger, 0, coupling);
        const ses::ChannelSetting setting[2] = {{voltDiv, 128}, {voltDiv, 128}};
        ASSERT_TRUE(capture.Take(setting, kTimeDiv));
        const double interval = capture.SampleInterval();
        const uint32_t onScreen = measSpectrumFitLength(static_cast<uint32_t>(0.4e-3 / interval));
        const uint32_t whole = measSpectrumFitLength(SDK_SHORT_RECORD_SAMPLES - 2);
        ASSERT_GE(onScreen, 16u);
        ASSERT_LT(whole * interval * 1000.0, 1.0);  // under a period of 1 kHz

        for (const uint32_t count : {onScreen, whole}) {
            for (int32_t window = 0; window < MEAS_WINDOW_COUNT; ++window) {
                SCOPED_TRACE(testing::Message() << "volt div " << voltDiv << ", " << count
                                                << " samples, window " << window);
                MeasTrace trace{};
                trace.samples = capture.Samples(0) + 2;
                trace.count = count;
                trace.zeroLevel = 128;
                ASSERT_EQ(measVoltsPerDiv(voltDiv, &trace.voltsPerDiv), MEAS_OK);
                trace.sampleInterval = interval;
                MeasSpectrumOptions o;
                measDefaultSpectrumOptions(&o);
                o.window = window;
                MeasSpectrumResult r{};
                ASSERT_EQ(measSpectrum(&trace, &o, nullptr, 0, nullptr, 0, &r), MEAS_OK);
                EXPECT_EQ(r.frequency.status, MEAS_STATUS_TOO_FEW_PERIODS);
                EXPECT_EQ(r.thd.status, MEAS_STATUS_TOO_FEW_PERIODS);
                EXPECT_EQ(r.sinad.status, MEAS_STATUS_TOO_FEW_PERIODS);
                EXPECT_EQ(r.enob.status, MEAS_STATUS_TOO_FEW_PERIODS);
                EXPECT_EQ(r.sinad.value, 0.0);
            }
        }
    }
}

}  // namespace
