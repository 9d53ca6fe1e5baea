/*
 * Exercises the simulated oscilloscope's triggering and its signal generator through the capture
 * interface. A test sets signals, vertical scale, levels and time base through the fixture, takes
 * a frame and compares raw codes at samples whose value can be worked out by hand. Settings come
 * before the frame is taken, since they decide which sample becomes the trigger sample. The sums
 * share one scale: 0.5 V/div at 32 codes per division gives 64 codes per volt, and the 0 V line
 * lies at code 127. Tests that need no crossing force the trigger instead of waiting for one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/libs/simulator/sim_fixture.h"

namespace simtest {
namespace {

class TriggerTest : public SimulatorTest {};

// Falling is bit 0 of the trigger setting; the 0xFFFE row below, with that bit clear, still counts
// as rising.
constexpr uint16_t kFalling = 1;

// Changing between the two levels of a square in a single sample makes an error of one position
// visible. At 1 Vpp the levels are 32 codes either side of 127, which gives 159 and 95.
TEST_F(TriggerTest, CrossingSitsAtTheTriggerPositionWithTheSamplesBeforeItBeforeIt) {
    // A 1 MHz square at 100 MS/s: an edge every 50 samples, so the sample just
    // before the trigger sample shows the other level.
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SQUARE, .hz = 1e6, .vpp = 1.0}));
    // Record code 3 selects the long record and code 0 the short one, so the percentage is checked
    // against two lengths.
    for (uint16_t recordCode : {0, 3}) {
        const uint32_t n = recordCode == 3 ? kLong : kShort;
        for (uint16_t slope : {0, 1}) {
            for (uint16_t position : {0, 1, 37, 50, 99, 100}) {
                SCOPED_TRACE(::testing::Message() << "record " << n << ", slope " << slope
                                                  << ", position " << position);
                SetHorizontal({.hTriggerPos = position,
                               .recordCode = recordCode,
                               .triggerSetting = slope});
                const Frame frame = TriggeredFrame();
                // The position is a percentage of the record, rounded down by the integer
                // division. At 100 the product gives n, one past the end, and so the last sample
                // is expected instead.
                const uint32_t index = std::min(position * n / 100, n - 1);
                // The trigger sample already shows the level after the edge: high for a rising
                // slope, low for a falling one.
                const uint16_t after = slope == 0 ? 159 : 95;
                const uint16_t before = slope == 0 ? 95 : 159;
                EXPECT_EQ(frame.ch1[index], after);
                // Position 0 puts the trigger on the first sample, which has no predecessor to
                // look at.
                if (index > 0) {
                    EXPECT_EQ(frame.ch1[index - 1], before);
                }
            }
        }
    }
}

// A level word w stands for code 255 - w, so a larger word means a lower voltage. Word 176 gives
// 79, which is 48 codes below 127, or -0.75 V. The third word belongs to CH1 and the fourth to
// CH2; the CH2 rows leave the third at 0 to show that it has no effect there.
TEST_F(TriggerTest, LevelWordAndSlopeOfTheSourceChannel) {
    // 100 kHz sines at 100 MS/s, 1000 samples a period; the trigger sample
    // carries the level's code, and the signal around it moves the slope's way.
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 2.0}));
    SetSignal(SIM_CH2, Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 1.0}));
    struct Case {
        const char *description;
        uint16_t source;
        uint16_t slope;
        uint16_t level2;
        uint16_t level3;
        uint16_t code;
    };
    const Case cases[] = {
        {"CH1 rising at +0.5 V: code 255 - 96", 0, 0, 96, 0, 159},
        {"CH1 falling at +0.5 V", 0, kFalling, 96, 0, 159},
        {"CH1 rising at -0.75 V", 0, 0, 176, 0, 79},
        {"CH2 rising at -0.25 V: code 255 - 144; level2 unused", 1, 0, 0, 144, 111},
        {"CH2 falling at 0 V", 1, kFalling, 0, 128, 127},
        {"only bit 0 is the slope", 0, 0xFFFE, 128, 0, 127},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        SetHorizontal({.triggerSource = c.source, .triggerSetting = c.slope});
        SetLevels({128, 128, c.level2, c.level3, 128});
        const Frame frame = TriggeredFrame();
        // Both arms are members of the frame, so the reference stays valid for the rest of the
        // pass and nothing is copied.
        const GuardedBuffer &samples = c.source == 0 ? frame.ch1 : frame.ch2;
        EXPECT_EQ(samples[5120], c.code);
        // Only bit 0 is tested here, as in the simulator, so that 0xFFFE expects a rising signal.
        const bool falling = (c.slope & 1) != 0;
        if (falling) {
            // Fifty samples are a twentieth of a period, or 18 degrees. Even the -0.75 V crossing
            // lies about 41 degrees from the trough, so both probes stay on the same flank and
            // their order shows the slope.
            EXPECT_LT(samples[5120 + 50], samples[5120 - 50]);
        } else {
            EXPECT_GT(samples[5120 + 50], samples[5120 - 50]);
        }
    }
}

TEST_F(TriggerTest, OnlyASignalThatCrossesTheLevelTriggers) {
    // The DC level is about code 146 and the trigger word 119 means code 136. The gap of 10 codes
    // is less than the noise's 12.8 codes rms, so a comparator that saw the noise would trigger.
    SimSignal noisyDc = Dc(0.3);
    noisyDc.noiseVrms = 0.2;  // the comparator ignores the added noise
    const SimSignal sine = Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 2.0});
    const SimSignal noise = Signal({.waveform = SIM_WAVE_NOISE, .vpp = 2.0});
    struct Case {
        const char *description;
        SimSignal signal;
        uint16_t coupling;
        uint16_t source;
        uint16_t level2;
        bool triggers;
    };
    // DC-coupled, this sine runs from 1.5 to 2.5 V and never meets 0 V. AC coupling takes the 2 V
    // offset away and leaves +-0.5 V, which crosses it.
    const SimSignal raisedSine =
        Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 1.0, .offsetV = 2.0});
    // Words 60 and 40 mean codes 195 and 215, both above the 191 that a 2 Vpp signal peaks at.
    const Case cases[] = {
        {"a sine through 0 V", sine, 0, 0, 128, true},
        {"a DC level", Dc(0.0), 0, 0, 128, false},
        {"a DC level under heavy noise", noisyDc, 0, 0, 119, false},
        {"a sine, input grounded", sine, 2, 0, 128, false},
        {"a level above the sine's peak", sine, 0, 0, 60, false},
        {"the external source", sine, 0, 2, 128, false},
        {"a sine that reaches the level only when AC-coupled", raisedSine, 1, 0, 128, true},
        {"the same sine DC-coupled", raisedSine, 0, 0, 128, false},
        {"noise, level inside its swing", noise, 0, 0, 128, true},
        {"noise, level outside it", noise, 0, 0, 40, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        SetSignal(SIM_CH1, c.signal);
        SetLevels({128, 128, c.level2, 128, 128});
        SetVertical(5, 5, c.coupling, 0, c.source);
        // The capture is started and the trigger enabled by hand, because the state has to be
        // looked at before anything forces completion.
        ASSERT_EQ(drvCaptureStart(0), 1);
        ASSERT_EQ(drvTriggerEnabled(0), 1);
        if (c.triggers) {
            EXPECT_EQ(State(), 2);
        } else {
            // State 0 means still waiting and 2 complete. Asking several times shows that polling
            // alone doesn't bring a capture to its end.
            for (int i = 0; i < 5; ++i) EXPECT_EQ(State(), 0);
            ASSERT_EQ(drvForceTrigger(0), 1);  // force always completes it
            EXPECT_EQ(State(), 2);
        }
        // Both branches end in a completed capture, so the frame can be read before the next row
        // starts its own.
        Read();
    }
}

TEST_F(TriggerTest, WaveformShapesAfterARisingCrossingOfZeroVolts) {
    // 100 kHz, 2 Vpp at 0.5 V/div: +-64 codes about 127, 1000 samples a period.
    SimSignal pulse = Signal({.waveform = SIM_WAVE_PULSE, .hz = 1e5, .vpp = 2.0});
    // A quarter of the 1000-sample period is high: samples 0 to 249 after the trigger. Offset 125
    // is therefore high, 375 low, and 1125 high again one period later.
    pulse.dutyCycle = 0.25;
    struct Probe {
        int offset;  // samples after the trigger sample
        uint16_t code;
    };
    struct Case {
        const char *description;
        SimSignal signal;
        std::vector<Probe> probes;
    };
    // 100 kHz, +-1 V.
    auto wave = [](int32_t waveform) {
        return Signal({.waveform = waveform, .hz = 1e5, .vpp = 2.0});
    };
    // The sine at offset 125 is at 45 degrees: 64 * 0.707 = 45 codes, giving 172. The sawtooth
    // climbs 128 codes in 1000 samples, so 125 samples add 16 and give 143. Its jump at offset 500
    // is probed one sample to either side, not on the jump itself.
    const Case cases[] = {
        {"sine", wave(SIM_WAVE_SINE), {{125, 172}, {250, 191}, {500, 127}, {750, 63}}},
        {"triangle: straight flanks", wave(SIM_WAVE_TRIANGLE),
         {{125, 159}, {250, 191}, {625, 95}, {750, 63}}},
        {"sawtooth: crosses 0 V mid-ramp, drops at the top", wave(SIM_WAVE_SAWTOOTH),
         {{125, 143}, {250, 159}, {499, 191}, {501, 63}}},
        {"square", wave(SIM_WAVE_SQUARE), {{-1, 63}, {250, 191}, {750, 63}}},
        {"pulse, duty 0.25", pulse, {{-1, 63}, {125, 191}, {375, 63}, {1125, 191}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        SetSignal(SIM_CH1, c.signal);
        const Frame frame = TriggeredFrame();
        for (const Probe &p : c.probes) {
            // The trigger sample sits at index 5120 of this record; an offset of -1 reads the last
            // sample before the crossing.
            EXPECT_EQ(frame.ch1[5120 + p.offset], p.code) << "at trigger + " << p.offset;
        }
    }
}

TEST_F(TriggerTest, PhaseShiftsOneInputAgainstTheOther) {
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 2.0}));
    SimSignal cosine = Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 2.0});
    cosine.phaseDegrees = 90.0;
    SetSignal(SIM_CH2, cosine);
    Frame frame = TriggeredFrame();
    EXPECT_EQ(frame.ch2[5120], 191);  // CH2 peaks where CH1 crosses rising
    EXPECT_EQ(frame.ch2[5120 + 250], 127);

    // At the trigger sample a shift of -180 degrees gives 0 V, just as no shift would. A quarter
    // period later the two differ, 63 against 191, which is why only that sample is checked.
    cosine.phaseDegrees = -180.0;
    SetSignal(SIM_CH2, cosine);
    frame = TriggeredFrame();
    EXPECT_EQ(frame.ch2[5120 + 250], 63);
}

TEST_F(TriggerTest, NoiseWaveformSpreadsEvenlyOverItsSwing) {
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_NOISE, .vpp = 2.0}));  // +-1 V: codes 63..191
    // The distribution doesn't depend on where the trigger falls, so a forced frame will do.
    const Frame frame = ForcedFrame();
    const uint16_t *first = frame.ch1.data(), *last = first + kShort;
    EXPECT_GE(*std::min_element(first, last), 63);
    EXPECT_LE(*std::min_element(first, last), 65);
    EXPECT_LE(*std::max_element(first, last), 191);
    EXPECT_GE(*std::max_element(first, last), 189);
    // Code 95 is a quarter of the way from 63 to 191. With rounding to the nearest code, codes 63
    // to 94 cover 31.5 of the 128 steps, a share of 0.246 and well inside the tolerance.
    const auto inLowerQuarter = std::count_if(first, last, [](uint16_t w) { return w < 95; });
    EXPECT_NEAR(inLowerQuarter / double(kShort), 0.25, 0.02);
}

}  // namespace
}  // namespace simtest
