// What the framing autoset reports and leaves behind, on signals that show
// each of its outcomes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

#include <SDKVarnokDLL/sdk_session_framing.h>
#include "tests/libs/measure/framing_fixture.h"

namespace {

using meas_test::FramingTest;
using meas_test::Signal;

TEST_F(FramingTest, ASineIsFramedAndTheSettingsReachTheDevice) {
    const SimSignal sine = Signal(SIM_WAVE_SINE, 1000.0, 2.0);
    ASSERT_EQ(simSetSignal(0, SIM_CH1, &sine), 1);
    control.hTriggerPos = 30;
    ASSERT_EQ(Autoset(), MEAS_OK);
    const MeasFrameChannel &c = result.channel[0];
    EXPECT_EQ(c.outcome, MEAS_FRAME_FRAMED) << measFrameText(c.outcome);
    EXPECT_EQ(c.voltDiv, 5);  // 0.5 V/div: 4 divisions
    EXPECT_NEAR(c.divisionsTall, 4.0, 0.1);
    EXPECT_NEAR(c.frequency, 1000.0, 5.0);
    EXPECT_EQ(c.timeDiv, 15);  // 0.4 ms/div: 4 periods (0.2 ms shows 2, 1 ms 10)
    EXPECT_EQ(result.channel[1].outcome, MEAS_FRAME_DISABLED);
    // The records carry the choice; the caller's trigger position stays.
    EXPECT_EQ(channels.ch1VoltDiv, 5);
    EXPECT_EQ(channels.ch1Enabled, 1);
    EXPECT_EQ(control.timeDiv, c.timeDiv);
    EXPECT_EQ(control.hTriggerPos, 30);
    EXPECT_EQ(control.triggerSource, 0);
    EXPECT_EQ(levels.ch1ZeroLevel, c.zeroLevel);
    SimSettings s{};
    ASSERT_EQ(simGetSettings(0, &s), 1);
    EXPECT_EQ(s.ch1VoltDiv, 5u);
    EXPECT_EQ(s.timeDiv, c.timeDiv);
    EXPECT_EQ(s.hTriggerPos, 30u);
    EXPECT_EQ(s.levels[0], c.zeroLevel);
}

TEST_F(FramingTest, BothChannelsAreFramedEachOnItsOwnScaleTheTriggerOnTheFirst) {
    const SimSignal sine = Signal(SIM_WAVE_SINE, 10e3, 0.2);
    const SimSignal square = Signal(SIM_WAVE_SQUARE, 2e3, 8.0, 2.0);  // 8 Vpp on 2 V
    ASSERT_EQ(simSetSignal(0, SIM_CH1, &sine), 1);
    ASSERT_EQ(simSetSignal(0, SIM_CH2, &square), 1);
    channels.ch2Enabled = 1;
    ASSERT_EQ(Autoset(), MEAS_OK);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(result.channel[ch].outcome, MEAS_FRAME_FRAMED) << ch;
        EXPECT_GE(result.channel[ch].divisionsTall, 2.0) << ch;
        EXPECT_LE(result.channel[ch].divisionsTall, 7.0) << ch;
    }
    EXPECT_EQ(channels.ch1VoltDiv, 2);  // 50 mV/div: 4 divisions
    EXPECT_EQ(channels.ch2VoltDiv, 7);  // 2 V/div: 4 divisions, the 0 V line one below the middle
    EXPECT_EQ(result.triggerSource, 0);
    EXPECT_EQ(control.timeDiv, result.channel[0].timeDiv);
    ASSERT_TRUE(ReadFrame());
    const auto [lo, hi] = std::minmax_element(ch2.data() + 2, ch2.data() + SDK_SHORT_RECORD_SAMPLES);
    EXPECT_NEAR((*lo + *hi) / 2.0, 127.5, 4.0);
}

struct OutcomeCase {
    const char *what;
    SimSignal signal;
    uint16_t coupling;
    int32_t outcome;
    uint16_t enabledAfter;
};

// Named in test output by what they are (and not dumped byte by byte).
void PrintTo(const OutcomeCase &c, std::ostream *os) { *os << c.what; }

class OutcomeTest : public FramingTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, SaysWhatItChoseAndWhy) {
    const OutcomeCase &c = GetParam();
    ASSERT_EQ(simSetSignal(0, SIM_CH1, &c.signal), 1);
    options.coupling[0] = c.coupling;
    ASSERT_EQ(Autoset(), MEAS_OK);
    EXPECT_EQ(result.channel[0].outcome, c.outcome) << c.what << ": " << measFrameText(result.channel[0].outcome);
    EXPECT_EQ(channels.ch1Enabled, c.enabledAfter) << c.what;
    ASSERT_TRUE(ReadFrame());
    const uint16_t *first = ch1.data() + 2, *last = ch1.data() + SDK_SHORT_RECORD_SAMPLES;
    const auto [lo, hi] = std::minmax_element(first, last);
    if (c.outcome == MEAS_FRAME_DC_ONLY) {
        // The level a few divisions from the 0 V line, on the screen.
        EXPECT_GT(*lo, 0) << c.what;
        EXPECT_LT(*hi, 255) << c.what;
        EXPECT_GE(std::abs((*lo + *hi) / 2 - (255 - levels.ch1ZeroLevel)), 16) << c.what;
    }
    if (c.outcome == MEAS_FRAME_OFF_CENTRE) {
        EXPECT_GT(*lo, 0) << c.what;
        EXPECT_LT(*hi, 255) << c.what;
        EXPECT_GE(*hi - *lo, 2 * 32 - 3) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Framing, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"0 V", Signal(SIM_WAVE_DC, 0, 0, 0.0), 0, MEAS_FRAME_NO_SIGNAL, 0},
        OutcomeCase{"2 V DC", Signal(SIM_WAVE_DC, 0, 0, 2.0), 0, MEAS_FRAME_DC_ONLY, 1},
        OutcomeCase{"60 Vpp, beyond the screen at 5 V/div", Signal(SIM_WAVE_SINE, 1000, 60.0), 0,
                    MEAS_FRAME_CLIPPED, 1},
        OutcomeCase{"noise alone", Signal(SIM_WAVE_NOISE, 0, 1.0), 0, MEAS_FRAME_NO_PERIOD, 1},
        // DC coupled, the 3 V offset is beyond the zero level's reach at any
        // volts/div that makes 1 Vpp 2 divisions tall: shown off centre.
        OutcomeCase{"1 Vpp on 3 V, DC", Signal(SIM_WAVE_SINE, 1000, 1.0, 3.0), 0, MEAS_FRAME_OFF_CENTRE, 1},
        OutcomeCase{"1 Vpp on 3 V, AC", Signal(SIM_WAVE_SINE, 1000, 1.0, 3.0), 1, MEAS_FRAME_FRAMED, 1}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// measAutosetCalibrated hands the call to the session library's
// sesFramingAutoset: the same records and result from either, and the same
// frames on the device.
TEST_F(FramingTest, TheMeasurementLibrarysEntryRunsTheSessionsFraming) {
    const SimSignal sine = Signal(SIM_WAVE_SINE, 2e3, 1.0, 0.3);
    const SimSignal square = Signal(SIM_WAVE_SQUARE, 50e3, 3.0);
    ASSERT_EQ(simSetSignal(0, SIM_CH1, &sine), 1);
    ASSERT_EQ(simSetSignal(0, SIM_CH2, &square), 1);
    channels.ch2Enabled = 1;
    ASSERT_EQ(Autoset(), MEAS_OK);
    const ControlData c1 = control;
    const ChannelState s1 = channels;
    const LevelData l1 = levels;
    const MeasFrameResult r1 = result;

    Restart();
    ASSERT_EQ(simSetSignal(0, SIM_CH1, &sine), 1);
    ASSERT_EQ(simSetSignal(0, SIM_CH2, &square), 1);
    channels.ch2Enabled = 1;
    ASSERT_EQ(sesFramingAutoset(0, &control, &channels, &trigger, &levels, 0, &options, gainWords, &result),
              MEAS_OK);
    EXPECT_EQ(std::memcmp(&c1, &control, sizeof control), 0);
    EXPECT_EQ(std::memcmp(&s1, &channels, sizeof channels), 0);
    EXPECT_EQ(std::memcmp(&l1, &levels, sizeof levels), 0);
    EXPECT_EQ(std::memcmp(&r1, &result, sizeof result), 0);
    EXPECT_EQ(r1.channel[0].outcome, MEAS_FRAME_FRAMED);
    EXPECT_EQ(r1.channel[1].outcome, MEAS_FRAME_FRAMED);
}

TEST_F(FramingTest, BadArgumentsChangeNothing) {
    SimSettings before{};
    ASSERT_EQ(simGetSettings(0, &before), 1);
    const ChannelState channelsBefore = channels;
    EXPECT_EQ(measAutoset(0, nullptr, &channels, &trigger, &levels, 0, nullptr, &result), MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measAutoset(0, &control, &channels, &trigger, nullptr, 0, nullptr, &result), MEAS_ERROR_NULL_POINTER);
    options.coupling[1] = 2;
    EXPECT_EQ(Autoset(), MEAS_ERROR_OPTION);
    options.coupling[1] = 0;
    options.useSdkSearch = 7;
    EXPECT_EQ(Autoset(), MEAS_ERROR_OPTION);
    SimSettings after{};
    ASSERT_EQ(simGetSettings(0, &after), 1);
    EXPECT_EQ(after.captureStarts, before.captureStarts);
    EXPECT_EQ(std::memcmp(&channels, &channelsBefore, sizeof channels), 0);
}

TEST_F(FramingTest, NoChannelEnabledTouchesNothingButReportsBothDisabled) {
    channels.ch1Enabled = 0;
    SimSettings before{};
    ASSERT_EQ(simGetSettings(0, &before), 1);
    ASSERT_EQ(Autoset(), MEAS_OK);
    EXPECT_EQ(result.channel[0].outcome, MEAS_FRAME_DISABLED);
    EXPECT_EQ(result.channel[1].outcome, MEAS_FRAME_DISABLED);
    SimSettings after{};
    ASSERT_EQ(simGetSettings(0, &after), 1);
    EXPECT_EQ(after.captureStarts, before.captureStarts);
    EXPECT_EQ(control.timeDiv, 10);
}

}  // namespace

// Named in test output by what they are (and not dumped byte by byte).
void PrintTo(const SimSignal &s, std::ostream *os) {
    *os << "waveform " << s.waveform << " " << s.frequencyHz << " Hz " << s.amplitudeVpp << " Vpp on " << s.offsetV
        << " V, duty " << s.dutyCycle;
}

namespace ch2_rails {

// CH2's gain moves its rails inside the code range: a trace held there is
// clipped, and the framing steps up until none of it is, as on CH1.
class Ch2RailTest : public FramingTest, public ::testing::WithParamInterface<SimSignal> {};

TEST_P(Ch2RailTest, ATraceOnCh2sRailIsNotTakenForFramed) {
    const SimSignal signal = GetParam();
    ASSERT_EQ(simSetSignal(0, SIM_CH2, &signal), 1);
    channels.ch1Enabled = 0;
    channels.ch2Enabled = 1;
    ASSERT_EQ(Autoset(), MEAS_OK);
    const MeasFrameChannel &c = result.channel[1];
    EXPECT_EQ(c.outcome, MEAS_FRAME_FRAMED) << measFrameText(c.outcome);
    ASSERT_TRUE(ReadFrame());
    int32_t low = 0, high = 0;
    ASSERT_EQ(measChannelRails(levels.ch2ZeroLevel, gainWords[1], &low, &high), MEAS_OK);
    const auto [lo, hi] = std::minmax_element(ch2.data() + 2, ch2.data() + SDK_SHORT_RECORD_SAMPLES);
    EXPECT_GT(*lo, low);
    EXPECT_LT(*hi, high);
    const double tall = (*hi - *lo) / 32.0;
    EXPECT_GE(tall, 2.0 - 1.0 / 32);
    EXPECT_LE(tall, 7.0);
    const MeasTrace trace = Trace(ch2, channels.ch2VoltDiv, levels.ch2ZeroLevel, gainWords[1]);
    MeasResults m{};
    ASSERT_EQ(measWaveform(&trace, nullptr, &m), MEAS_OK);
    EXPECT_EQ(m.values[MEAS_PEAK_TO_PEAK].status, MEAS_STATUS_VALID);
    EXPECT_NEAR(m.values[MEAS_PEAK_TO_PEAK].value, signal.amplitudeVpp, 0.05 * signal.amplitudeVpp + 3 * trace.voltsPerDiv / 32);
}

SimSignal Pulse(double frequency, double vpp, double duty, double offset) {
    SimSignal s = Signal(SIM_WAVE_PULSE, frequency, vpp, offset);
    s.dutyCycle = duty;
    return s;
}

INSTANTIATE_TEST_SUITE_P(Signals, Ch2RailTest,
                         ::testing::Values(Signal(SIM_WAVE_TRIANGLE, 1e3, 1.63), Pulse(20e3, 1.53, 0.1, 0.4),
                                           Signal(SIM_WAVE_SINE, 300.0, 3.9, -1.0),
                                           Signal(SIM_WAVE_TRIANGLE, 50e3, 0.45, 0.2),
                                           Signal(SIM_WAVE_TRIANGLE, 1e3, 1.63, 1.5),
                                           Signal(SIM_WAVE_TRIANGLE, 1e3, 1.63, -1.5),
                                           Pulse(20e3, 1.53, 0.9, -1.2), Pulse(1e3, 1.53, 0.05, 1.5),
                                           Pulse(3e5, 1.53, 0.5, 1.0), Signal(SIM_WAVE_TRIANGLE, 100.0, 0.8, 0.8)));

}  // namespace ch2_rails

namespace claimed_rails {

// The framing's clipping check follows the rails that the gain words place,
// not the code range: with a gain word that draws CH2's rails well inside
// 0..255, traces that the plain range would let stand 7 divisions tall must
// be framed clear of them. (With the rails ignored, these come out at a
// volts/div whose trace crosses them.)
class ClaimedRailsTest : public FramingTest, public ::testing::WithParamInterface<SimSignal> {};

TEST_P(ClaimedRailsTest, TheTraceIsFramedInsideTheRailsItsGainWordPlaces) {
    constexpr uint16_t kNarrowGain = 8000;  // 0.8: rails about 0.8 x 127 codes from the 0 V line
    const SimSignal signal = GetParam();
    ASSERT_EQ(simSetSignal(0, SIM_CH2, &signal), 1);
    channels.ch1Enabled = 0;
    channels.ch2Enabled = 1;
    gainWords[1] = kNarrowGain;
    ASSERT_EQ(Autoset(), MEAS_OK);
    EXPECT_EQ(result.channel[1].outcome, MEAS_FRAME_FRAMED) << measFrameText(result.channel[1].outcome);
    ASSERT_TRUE(ReadFrame());
    int32_t low = 0, high = 0;
    ASSERT_EQ(measChannelRails(levels.ch2ZeroLevel, kNarrowGain, &low, &high), MEAS_OK);
    const auto [lo, hi] = std::minmax_element(ch2.data() + 2, ch2.data() + SDK_SHORT_RECORD_SAMPLES);
    EXPECT_GT(*lo, low);
    EXPECT_LT(*hi, high);
}

INSTANTIATE_TEST_SUITE_P(Signals, ClaimedRailsTest,
                         ::testing::Values(Signal(SIM_WAVE_TRIANGLE, 1e3, 0.66, -1.0),
                                           Signal(SIM_WAVE_TRIANGLE, 1e3, 0.66, 1.0),
                                           Signal(SIM_WAVE_TRIANGLE, 1e3, 0.86, -1.0),
                                           Signal(SIM_WAVE_TRIANGLE, 1e3, 0.86, 1.0)));

}  // namespace claimed_rails
