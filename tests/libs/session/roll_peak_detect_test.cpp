// Roll with peak detect: each roll point carries the least and the largest
// sample the device saw over its interval, and the screen's roll trace is
// their (min, max) pairs, so that a pulse between two points stays on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_session.h>
#include "tests/support/sim_signal.h"

namespace {

using support::Signal;

constexpr uint32_t kPoints = 300;
constexpr double kSecondsPerDiv = 0.1;                   // a point every 2 ms
constexpr double kPointInterval = 0.02 * kSecondsPerDiv;
constexpr size_t kNewest = SES_ROLL_POINTS - 1;

class RollPeakDetectTest : public ::testing::Test {
protected:
    void SetUp() override { simReset(); }
    void TearDown() override {
        sesClose(session_, nullptr);
        simReset();
    }

    // Roll mode at 100 ms/div, 500 mV/div, the 0 V line in the middle.
    void OpenRoll(int32_t ch2Coupling = SES_COUPLING_DC) {
        SesOpenOptions open{sizeof(SesOpenOptions), 0, 0, SES_TIMING_DEVICE, 0};
        ASSERT_EQ(sesOpen(&open, &session_, &status_), SES_OK) << status_.message;
        SesSettings s{};
        s.size = sizeof s;
        sesGetSettings(session_, &s, nullptr);
        s.displayMode = SES_MODE_ROLL;
        s.secondsPerDiv = kSecondsPerDiv;
        for (auto &c : s.channels) {
            c.enabled = 1;
            c.voltsPerDiv = 0.5;
            c.positionDiv = 0.0;
        }
        s.channels[1].coupling = ch2Coupling;
        ASSERT_EQ(sesSetSettings(session_, &s, &status_), SES_OK) << status_.message;
    }

    SesRollState Roll(uint32_t points) {
        EXPECT_EQ(sesRoll(session_, points, &status_), SES_OK) << status_.message;
        SesRollState state{};
        state.size = sizeof state;
        EXPECT_EQ(sesRollInfo(session_, &state), SES_OK);
        return state;
    }

    SesSession *session_ = nullptr;
    SesStatus status_{};
};

// A 0.2 ms pulse every 2 ms, half a point interval away from where the points
// sample: the plain roll never sees it high; the envelope of every point does.
TEST_F(RollPeakDetectTest, APulseBetweenThePointsIsKeptByTheEnvelope) {
    OpenRoll();
    const double frequency = 1.0 / kPointInterval;
    // Every point falls on the same phase of the pulse: the clock's at the
    // roll's start plus whole intervals. Put that phase in the low half.
    const double startPhase = std::fmod(frequency * simGetClock(), 1.0);
    const SimSignal pulse = Signal({.waveform = SIM_WAVE_PULSE, .hz = frequency, .vpp = 2.0,
                                    .phaseDegrees = 360.0 * (0.55 - startPhase),
                                    .dutyCycle = 0.1});
    simSetSignal(0, SIM_CH1, &pulse);
    const SesRollState state = Roll(kPoints);
    ASSERT_EQ(state.pointsTaken, kPoints);
    EXPECT_EQ(state.envelopeSamples, 21u) << "2 ms back at 10 kS/s, the newest sample included";

    // 0 V at code 127, 16 mV a code: the pulse's -1 V and +1 V at 63 and 191.
    constexpr int kLow = 127 - 63, kHigh = 127 + 63;
    for (size_t p = SES_ROLL_POINTS - kPoints; p < SES_ROLL_POINTS; ++p) {
        ASSERT_NEAR(state.codes[0][p], kLow, 3) << "the plain roll point " << p;
        ASSERT_NEAR(state.minimum[0][p], kLow, 3) << p;
        ASSERT_NEAR(state.maximum[0][p], kHigh, 3) << "the pulse in point " << p << "'s interval";
    }
    // Every column of the screen's trace that holds points spans the pulse.
    const size_t firstColumn = (SES_ROLL_POINTS - kPoints) / 2;
    for (size_t column = firstColumn; column < SES_ROLL_DISPLAY_POINTS / 2; ++column) {
        EXPECT_NEAR(state.display[0][2 * column], kLow, 3) << column;
        EXPECT_NEAR(state.display[0][2 * column + 1], kHigh, 3) << column;
    }
    // Columns before the first point are gaps, which sdDisplayData leaves out.
    EXPECT_EQ(state.display[0][0], 300);
    EXPECT_EQ(state.display[0][1], 300);
}

// The envelope spans one point interval, not the whole frame read for it: a
// slow sine moves less than a code in 2 ms though the frame spans a second.
// A grounded channel's envelope is its roll word.
TEST_F(RollPeakDetectTest, ASlowSignalsEnvelopeIsItsPointAndAGroundedChannelsItsWord) {
    OpenRoll(SES_COUPLING_GND);
    const SimSignal sine = Signal({.waveform = SIM_WAVE_SINE, .hz = 1.0, .vpp = 2.0});
    simSetSignal(0, SIM_CH1, &sine);
    simSetSignal(0, SIM_CH2, &sine);
    const SesRollState state = Roll(kPoints);
    int widest = 0;
    for (size_t p = SES_ROLL_POINTS - kPoints; p < SES_ROLL_POINTS; ++p) {
        ASSERT_LE(state.minimum[0][p], state.codes[0][p]) << p;
        ASSERT_GE(state.maximum[0][p], state.codes[0][p]) << p;
        widest = std::max(widest, state.maximum[0][p] - state.minimum[0][p]);
        EXPECT_EQ(state.minimum[1][p], state.codes[1][p]) << p;
        EXPECT_EQ(state.maximum[1][p], state.codes[1][p]) << p;
    }
    EXPECT_LE(widest, 2);
    const auto [lo, hi] = std::minmax_element(state.codes[0] + SES_ROLL_POINTS - kPoints,
                                              state.codes[0] + SES_ROLL_POINTS);
    EXPECT_GT(*hi - *lo, 60) << "the sine itself moves over the 0.6 s rolled";
}

// A 1 kHz sine rolled at 100 ms/div: its points alias it to a steady level,
// its envelope is the whole swing. The points are said not to hold it, and no
// number measured on them is valid; a slow sine's points hold.
TEST_F(RollPeakDetectTest, PointsThatAliasTheSignalAreSaidNotToHoldIt) {
    OpenRoll();
    const SimSignal fast = Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0});
    const SimSignal slow = Signal({.waveform = SIM_WAVE_SINE, .hz = 2.0, .vpp = 2.0});
    simSetSignal(0, SIM_CH1, &fast);
    simSetSignal(0, SIM_CH2, &slow);
    const SesRollState state = Roll(SES_ROLL_POINTS);
    EXPECT_EQ(state.pointsAlias[0], 1);
    EXPECT_EQ(state.pointsAlias[1], 0);
    const auto [lo, hi] = std::minmax_element(state.codes[0], state.codes[0] + SES_ROLL_POINTS);
    EXPECT_LE(*hi - *lo, 3) << "the points alias the sine to a steady level";
    EXPECT_GT(*std::max_element(state.maximum[0], state.maximum[0] + SES_ROLL_POINTS) -
                  *std::min_element(state.minimum[0], state.minimum[0] + SES_ROLL_POINTS),
              100)
        << "the envelope is the sine's swing";

    for (int ch = 0; ch < 2; ++ch) {
        SesMeasurement m{};
        m.size = sizeof m;
        ASSERT_EQ(sesMeasure(session_, ch, &m, &status_), SES_OK) << status_.message;
        int valid = 0, unresolved = 0;
        for (const SesValue &v : m.values) {
            valid += v.status == MEAS_STATUS_VALID;
            unresolved += v.status == MEAS_STATUS_RESOLUTION;
        }
        if (ch == 0) {
            EXPECT_EQ(valid, 0);
            EXPECT_GT(unresolved, 0);
        } else {
            EXPECT_EQ(m.values[MEAS_FREQUENCY].status, MEAS_STATUS_VALID);
            EXPECT_NEAR(m.values[MEAS_FREQUENCY].value, 2.0, 0.05);
        }
    }
}

// A caller of the first version's struct (2024 bytes) gets the roll words and
// nothing is written past its size; a smaller one is refused.
TEST_F(RollPeakDetectTest, AFirstVersionCallerGetsTheWordsAndNothingPastItsSize) {
    OpenRoll();
    Roll(10);
    constexpr uint32_t kFirstSize = 2024;
    std::vector<unsigned char> bytes(sizeof(SesRollState), 0xAB);
    SesRollState *old = reinterpret_cast<SesRollState *>(bytes.data());
    old->size = kFirstSize;
    ASSERT_EQ(sesRollInfo(session_, old), SES_OK);
    EXPECT_EQ(old->size, kFirstSize);
    EXPECT_EQ(old->pointsTaken, 10u);
    EXPECT_NE(old->codes[0][kNewest], 300);
    EXPECT_TRUE(std::all_of(bytes.begin() + kFirstSize, bytes.end(),
                            [](unsigned char b) { return b == 0xAB; }));
    old->size = kFirstSize - 8;
    EXPECT_EQ(sesRollInfo(session_, old), SES_ERR_ARGUMENT);
}

}  // namespace
