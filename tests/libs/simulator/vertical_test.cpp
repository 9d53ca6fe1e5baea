/*
 * Checks how the simulator turns volts into raw sample codes: scale, position of the 0 V line,
 * coupling, gain error and added noise. A test gives the inputs a signal with a known result,
 * usually a DC level, forces a frame, and compares single samples or the record's extremes.
 * Forcing matters because a constant signal never crosses a trigger level. Across the tests the
 * code is the 0 V line plus volts / (volts per division) * 32, rounded to the nearest code and
 * held within 0 to 255.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tests/libs/simulator/sim_fixture.h"

namespace simtest {
namespace {

class VerticalTest : public SimulatorTest {};

// For index 3, 0.25 / 0.1 * 32 = 80 codes, so CH1 reads 207 and CH2 47. At 5 V/div the 1.6 codes
// give 128.6 and 125.4, which round to 129 and 125. An index past the table is accepted and acts
// as the last entry.
TEST_F(VerticalTest, VoltsPerDivisionAt32CodesPerDivisionClampedToTheCodeRange) {
    // +0.25 V on CH1 and -0.25 V on CH2 about the 0 V line at 127.
    SetSignal(SIM_CH1, Dc(0.25));
    SetSignal(SIM_CH2, Dc(-0.25));
    struct Case {
        uint16_t voltDiv;
        uint16_t ch1;
        uint16_t ch2;
    };
    const Case cases[] = {
        {0, 255, 0},    // 10 mV/div: 800 codes, clamped
        {1, 255, 0},    // 20 mV: 400
        {2, 255, 0},    // 50 mV: 160
        {3, 207, 47},   // 0.1 V: 80
        {4, 167, 87},   // 0.2 V: 40
        {5, 143, 111},  // 0.5 V: 16
        {6, 135, 119},  // 1 V: 8
        {7, 131, 123},  // 2 V: 4
        {8, 129, 125},  // 5 V: 1.6, rounded
        {9, 129, 125},  // beyond the table: as 5 V/div
        {65535, 129, 125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "volts/div index " << c.voltDiv);
        SetVertical(c.voltDiv, c.voltDiv);
        const Frame frame = ForcedFrame();
        // A DC level must fill the whole record, so the first, last and a middle sample are looked
        // at.
        EXPECT_EQ(frame.ch1[0], c.ch1);
        EXPECT_EQ(frame.ch1[kShort - 1], c.ch1);
        EXPECT_EQ(frame.ch2[5000], c.ch2);
    }
}

TEST_F(VerticalTest, ZeroVoltLineAt255MinusTheZeroLevelOfTheRead) {
    SetSignal(SIM_CH1, Dc(0.0));
    SetSignal(SIM_CH2, Dc(0.5));  // 32 codes above its line
    // drvSetOffset sends other levels; those handed to the read decide.
    SetLevels({100, 100, 128, 128, 128});
    struct Case {
        uint16_t ch1Zero;
        uint16_t ch2Zero;
        uint16_t ch1;
        uint16_t ch2;
    };
    // CH2 adds its 32 codes to its own line: word 64 puts the line at 191 and the sample at 223,
    // while word 240 gives 15 + 32 = 47.
    const Case cases[] = {
        {128, 128, 127, 159},
        {0, 64, 255, 223},
        {255, 255, 0, 32},
        {64, 240, 191, 47},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "zero levels " << c.ch1Zero << ", " << c.ch2Zero);
        ASSERT_EQ(drvCaptureStart(0), 1);
        ASSERT_EQ(drvForceTrigger(0), 1);
        // The levels are changed directly, after the capture has completed and just before the
        // read. Going through the fixture's setter would send them to the driver too and hide
        // which of the two counts.
        levels_ = {c.ch1Zero, c.ch2Zero, 128, 128, 128};
        const Frame frame = Read();
        EXPECT_EQ(frame.ch1[3000], c.ch1);
        EXPECT_EQ(frame.ch2[3000], c.ch2);
        EXPECT_EQ(Settings().levels[0], c.ch1Zero);
    }
}

TEST_F(VerticalTest, CouplingDcAcAndGround) {
    // 100 kHz at 100 MS/s: ten periods in the record, so its extremes are in it.
    struct Case {
        const char *description;
        SimSignal signal;
        uint16_t coupling;
        uint16_t low;
        uint16_t high;
    };
    // High at 0.5 V for a quarter of the time and low at -0.5 V for the rest: 0.125 - 0.375 =
    // -0.25 V. Taking that mean away moves the extremes to -0.25 and 0.75 V, codes 111 and 175.
    // Removing the midpoint instead of the mean would leave them at 95 and 159.
    SimSignal pulse = Signal({.waveform = SIM_WAVE_PULSE, .hz = 1e5, .vpp = 1.0});
    pulse.dutyCycle = 0.25;  // mean -0.25 V
    // 0 V +- 0.5 V about a 1 V offset.
    const SimSignal square =
        Signal({.waveform = SIM_WAVE_SQUARE, .hz = 1e5, .vpp = 1.0, .offsetV = 1.0});
    const Case cases[] = {
        {"DC keeps the offset: 0.5 and 1.5 V", square, 0, 159, 223},
        {"AC removes it: -0.5 and 0.5 V", square, 1, 95, 159},
        {"ground: the 0 V line", square, 2, 127, 127},
        {"an unknown word counts as DC", square, 7, 159, 223},
        {"AC removes a pulse's own mean: -0.25 and 0.75 V", pulse, 1, 111, 175},
        {"AC on a DC level leaves 0 V", Dc(1.0), 1, 127, 127},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        SetSignal(SIM_CH1, c.signal);
        SetVertical(5, 5, c.coupling, 0);
        const Frame frame = ForcedFrame();
        // The pointers span the full short record, so a stray sample anywhere in it would move an
        // extreme and fail the row.
        const uint16_t *first = frame.ch1.data(), *last = first + kShort;
        EXPECT_EQ(*std::min_element(first, last), c.low);
        EXPECT_EQ(*std::max_element(first, last), c.high);
    }
}

// A gain word is the gain times 10000. Only the distance from the 0 V line is divided, not the
// whole code: with 10120 and -1 V, 127 - 63.2 = 63.8 gives 64. A word of 0 is accepted and leaves
// the code as a gain of 1 would.
TEST_F(VerticalTest, RawDeviationIsTheTrueOneDividedByTheGain) {
    // 1 V at 0.5 V/div is 64 codes from the 0 V line at 127.
    struct Case {
        uint16_t gainWord;
        double volts;
        uint16_t raw;
    };
    const Case cases[] = {
        {10000, 1.0, 191},
        {10120, 1.0, 190},   // 64 / 1.012 = 63.2
        {9880, 1.0, 192},    // 64 / 0.988 = 64.8
        {12800, 1.0, 177},   // 64 / 1.28 = 50
        {10120, -1.0, 64},   // the line is the pivot on both sides
        {0, 1.0, 191},       // no gain to divide by: no error
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "gain word " << c.gainWord << ", " << c.volts << " V");
        ASSERT_EQ(simSetGainWords(0, c.gainWord, 10000), 1);
        SetSignal(SIM_CH1, Dc(c.volts));
        SetSignal(SIM_CH2, Dc(c.volts));
        const Frame frame = ForcedFrame();
        EXPECT_EQ(frame.ch1[2000], c.raw);
        // CH2 keeps the word 10000 in each row, so its codes must not move when CH1's word does.
        EXPECT_EQ(frame.ch2[2000], c.volts > 0 ? 191 : 63);  // CH2 has its own word
    }
}

TEST_F(VerticalTest, AddedNoiseIsGaussianOfTheGivenRmsAndRepeatsWithTheSeed) {
    // 1 mV rms at 10 mV/div: 3.2 codes rms about the 0 V line.
    SimSignal quiet = Dc(0.0);
    quiet.noiseVrms = 0.001;
    SetSignal(SIM_CH1, quiet);
    SetVertical(0, 0);
    // The long record gives the mean and rms more samples, which is what allows tolerances this
    // narrow.
    SetHorizontal({.timeDiv = 10, .recordCode = 3});
    const Frame first = ForcedFrame();
    const uint16_t *begin = first.ch1.data(), *end = begin + kLong;
    const double mean = std::accumulate(begin, end, 0.0) / kLong;
    double squares = 0.0;
    for (const uint16_t *p = begin; p != end; ++p) squares += (*p - mean) * (*p - mean);
    EXPECT_NEAR(mean, 127.0, 0.1);
    // Rounding to whole codes adds a variance of about 1/12, which raises 3.2 to some 3.21, far
    // less than the tolerance.
    EXPECT_NEAR(std::sqrt(squares / kLong), 3.2, 0.16);

    // The reset starts the noise sequence over, but the signal and the scales have to be set
    // again, in the same way, before the frames can be compared.
    simReset();
    ASSERT_EQ(simSetGainWords(0, 10000, 10000), 1);
    SetSignal(SIM_CH1, quiet);
    SetVertical(0, 0);
    SetHorizontal({.timeDiv = 10, .recordCode = 3});
    const Frame again = ForcedFrame();
    // begin and end still point into the first frame, which therefore has to live until the last
    // comparison.
    EXPECT_TRUE(std::equal(begin, end, again.ch1.data())) << "same seed, same calls";
    const Frame next = ForcedFrame();
    EXPECT_FALSE(std::equal(begin, end, next.ch1.data())) << "each frame draws its own noise";

    simReset();
    // The seed is set after the reset, because the reset brings back the seed the first frame was
    // drawn with.
    simSetSeed(2);
    ASSERT_EQ(simSetGainWords(0, 10000, 10000), 1);
    SetSignal(SIM_CH1, quiet);
    SetVertical(0, 0);
    SetHorizontal({.timeDiv = 10, .recordCode = 3});
    const Frame otherSeed = ForcedFrame();
    EXPECT_FALSE(std::equal(begin, end, otherSeed.ch1.data()));
}

}  // namespace
}  // namespace simtest
