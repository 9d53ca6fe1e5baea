// The framing autoset's time base when the channels differ: each channel's
// result keeps the time base that frames it alone, and the screen shows that
// of a channel that framed itself, which then holds the trigger.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_session.h>
#include "tests/support/sim_signal.h"

namespace {

using support::Dc;
using support::Signal;

struct TimeBaseCase {
    const char *name;
    SimSignal ch1, ch2;
    int32_t triggerSource;    // set before autoset
    int expectedChannel;      // whose time base the screen shows, and the trigger's
};

std::ostream &operator<<(std::ostream &os, const TimeBaseCase &c) { return os << c.name; }

// A session on simulated device 0, closed after the test.
class FramingSession : public ::testing::Test {
protected:
    void SetUp() override { simReset(); }
    void TearDown() override {
        sesClose(session_, nullptr);
        simReset();
    }

    // The signals on the device, then the session with both channels on and
    // the trigger on triggerSource.
    void Open(const SimSignal &ch1, const SimSignal &ch2, int32_t triggerSource) {
        simSetSignal(0, SIM_CH1, &ch1);
        simSetSignal(0, SIM_CH2, &ch2);
        SesOpenOptions open{sizeof(SesOpenOptions), 0, 0, SES_TIMING_DEVICE, 0};
        ASSERT_EQ(sesOpen(&open, &session_, &status_), SES_OK) << status_.message;
        SesSettings s{};
        s.size = sizeof s;
        sesGetSettings(session_, &s, nullptr);
        s.channels[0].enabled = s.channels[1].enabled = 1;
        s.triggerSource = triggerSource;
        ASSERT_EQ(sesSetSettings(session_, &s, &status_), SES_OK) << status_.message;
    }

    SesSession *session_ = nullptr;
    SesStatus status_{};
};

class FramingTimeBaseTest : public FramingSession,
                            public ::testing::WithParamInterface<TimeBaseCase> {};

TEST_P(FramingTimeBaseTest, TheScreenTakesTheTimeBaseOfAChannelThatFramedItself) {
    const TimeBaseCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.ch1, c.ch2, c.triggerSource));

    SesAutosetResult result{};
    result.size = sizeof result;
    ASSERT_EQ(sesAutoset(session_, SES_AUTOSET_FIT, 0, &result, &status_), SES_OK)
        << status_.message;
    const SesAutosetChannel &shown = result.channel[c.expectedChannel];
    EXPECT_EQ(shown.outcome, 0) << "framed";
    EXPECT_EQ(result.timeDiv, shown.timeDiv);
    EXPECT_GE(shown.periodsOnScreen, 2.0);
    EXPECT_LE(shown.periodsOnScreen, 5.0);
    // Each channel's periods are counted on the screen that is shown.
    for (int ch = 0; ch < 2; ++ch) {
        const SesAutosetChannel &r = result.channel[ch];
        EXPECT_DOUBLE_EQ(r.periodsOnScreen, 10.0 * result.secondsPerDiv * r.frequency) << ch;
    }

    SesSettings chosen{};
    chosen.size = sizeof chosen;
    SesRecords records{};
    records.size = sizeof records;
    sesGetSettings(session_, &chosen, &records);
    EXPECT_EQ(chosen.triggerSource, c.expectedChannel);
    EXPECT_EQ(records.control.triggerSource, c.expectedChannel);
    EXPECT_EQ(records.timeDiv, shown.timeDiv);
    EXPECT_EQ(result.triggerLevelChosen, 1);

    // The frame at those settings shows the framed channel's periods.
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    SesMeasurement m{};
    m.size = sizeof m;
    ASSERT_EQ(sesMeasure(session_, c.expectedChannel, &m, &status_), SES_OK) << status_.message;
    EXPECT_EQ(m.values[MEAS_FREQUENCY].status, MEAS_STATUS_VALID);
}

const TimeBaseCase kCases[] = {
    // CH1's noise has no period: CH2's time base and trigger, not CH1's
    // fallback of a few ns/div that shows CH2 flat.
    {"ch1 noise, ch2 framed",
     Signal({.waveform = SIM_WAVE_NOISE, .noiseVrms = 0.5}),
     Signal({.waveform = SIM_WAVE_SINE, .hz = 10e3, .vpp = 1.0}), SES_SOURCE_CH1, 1},
    {"ch1 a DC level, ch2 framed", Dc(1.5),
     Signal({.waveform = SIM_WAVE_TRIANGLE, .hz = 300.0, .vpp = 3.0}), SES_SOURCE_CH1, 1},
    {"ch1 clipped, ch2 framed", Signal({.waveform = SIM_WAVE_SINE, .hz = 1e3, .vpp = 40.0}),
     Signal({.waveform = SIM_WAVE_SINE, .hz = 2e3, .vpp = 0.5}), SES_SOURCE_CH1, 1},
    {"ch2 noise, ch1 framed", Signal({.waveform = SIM_WAVE_SINE, .hz = 5e3, .vpp = 2.0}),
     Signal({.waveform = SIM_WAVE_NOISE, .noiseVrms = 0.5}), SES_SOURCE_CH2, 0},
    // Both framed at different frequencies: the trigger channel's.
    {"both framed, trigger ch1", Signal({.waveform = SIM_WAVE_SINE, .hz = 1e3, .vpp = 2.0}),
     Signal({.waveform = SIM_WAVE_SQUARE, .hz = 7e3, .vpp = 1.0}), SES_SOURCE_CH1, 0},
    {"both framed, trigger ch2", Signal({.waveform = SIM_WAVE_SINE, .hz = 1e3, .vpp = 2.0}),
     Signal({.waveform = SIM_WAVE_SQUARE, .hz = 7e3, .vpp = 1.0}), SES_SOURCE_CH2, 1},
};

INSTANTIATE_TEST_SUITE_P(Signals, FramingTimeBaseTest, ::testing::ValuesIn(kCases));

using FramingTimeBase = FramingSession;

// With different frequencies, each channel's own time base is in its result.
TEST_F(FramingTimeBase, EachChannelReportsTheTimeBaseThatFramesIt) {
    ASSERT_NO_FATAL_FAILURE(Open(Signal({.waveform = SIM_WAVE_SINE, .hz = 1e3, .vpp = 2.0}),
                                 Signal({.waveform = SIM_WAVE_SINE, .hz = 100e3, .vpp = 2.0}),
                                 SES_SOURCE_CH1));
    SesAutosetResult result{};
    result.size = sizeof result;
    ASSERT_EQ(sesAutoset(session_, SES_AUTOSET_FIT, 0, &result, &status_), SES_OK) << status_.message;
    EXPECT_EQ(result.channel[0].timeDiv, 15);  // 0.4 ms/div: 4 periods of 1 kHz
    EXPECT_EQ(result.channel[1].timeDiv, 9);   // 4 us/div: 4 periods of 100 kHz
    EXPECT_EQ(result.timeDiv, result.channel[0].timeDiv);
}

using FramingFailure = FramingSession;

// A device that goes away during the framing: an error that says so, and
// the settings stay as they were (the captures so far are no framing).
TEST_F(FramingFailure, ADeviceGoneDuringTheFramingIsAnErrorAndChangesNoSetting) {
    const SimSignal sine = Signal({.waveform = SIM_WAVE_SINE, .hz = 1e3, .vpp = 2.0});
    simSetSignal(0, SIM_CH1, &sine);
    SesOpenOptions open{sizeof(SesOpenOptions), 0, 0, SES_TIMING_DEVICE, 0};
    ASSERT_EQ(sesOpen(&open, &session_, &status_), SES_OK) << status_.message;
    SesSettings before{};
    before.size = sizeof before;
    sesGetSettings(session_, &before, nullptr);
    ASSERT_EQ(simSetFault(0, SIM_FAULT_UNPLUGGED, 1), 1);
    SesAutosetResult result{};
    result.size = sizeof result;
    EXPECT_EQ(sesAutoset(session_, SES_AUTOSET_FIT, 0, &result, &status_), SES_ERR_DEVICE_GONE);
    EXPECT_NE(std::string(status_.message).find("during autoset"), std::string::npos)
        << status_.message;
    EXPECT_EQ(status_.detail, MEAS_ERROR_NO_FRAME);
    SesSettings after{};
    after.size = sizeof after;
    sesGetSettings(session_, &after, nullptr);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    SesAutosetResult none{};
    none.size = sizeof none;
    EXPECT_EQ(sesAutosetInfo(session_, &none), SES_ERR_STATE) << "no autoset ran";
}

}  // namespace
