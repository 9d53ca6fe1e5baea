// Accuracy on the simulated scope with its front end at the device's
// bandwidth: the framing autoset frames each signal, and the measurements of
// the frame it leaves match the signal that was set.
//
// The table crosses each waveform with each decade from 10 Hz to 20 MHz
// once; amplitudes (20 mVpp to 30 Vpp), 10 % rms noise and DC offsets of half
// the swing either way rotate over the rows, so that the small, the large,
// the noisy and the offset signals each meet every waveform and most decades
// without near-copies. 30 Vpp rows carry no noise and at most 3 V of offset:
// only so does the signal fit the screen at 5 V/div.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/libs/measure/framing_fixture.h"

namespace {

using meas_test::FramingTest;
using meas_test::Signal;

struct AccuracyCase {
    int32_t waveform;
    double frequency;
    double vpp;
    double offset;      // volts
    double noiseRatio;  // rms noise / Vpp
    uint16_t callerZeroLevel = 128;
};

std::string Describe(const AccuracyCase &c) {
    const char *names[] = {"sine", "square", "triangle"};
    char text[160];
    std::snprintf(text, sizeof text, "%s %g Hz %g Vpp on %g V, noise %g %%, zero level %u", names[c.waveform],
                  c.frequency, c.vpp, c.offset, 100 * c.noiseRatio, c.callerZeroLevel);
    return text;
}

std::vector<AccuracyCase> Cases() {
    const int32_t waves[] = {SIM_WAVE_SINE, SIM_WAVE_SQUARE, SIM_WAVE_TRIANGLE};
    const double frequencies[] = {10, 100, 1e3, 10e3, 100e3, 1e6, 10e6, 20e6};
    const double amplitudes[] = {0.02, 0.2, 3.0, 30.0, 1.0};
    const double offsets[] = {0.0, 0.5, 0.0, -0.5};  // times Vpp
    std::vector<AccuracyCase> cases;
    int row = 0;
    for (double f : frequencies) {
        for (int32_t w : waves) {
            const double vpp = amplitudes[row % 5];
            const bool large = vpp > 10.0;
            const double offset = large ? (row % 2 ? 3.0 : 0.0) : offsets[(row / 2) % 4] * vpp;
            cases.push_back({w, f, vpp, offset, !large && row % 2 == 1 ? 0.1 : 0.0});
            ++row;
        }
    }
    // The reported faults: a noisy 3.3 kHz sine read as 3.3 MHz, and 30 Vpp
    // left clipped with the 0 V line at +1.5 divisions.
    cases.push_back({SIM_WAVE_SINE, 3.3e3, 0.2, 0.0, 0.1});
    cases.push_back({SIM_WAVE_SINE, 1e3, 30.0, 0.0, 0.0, 128 - 48});
    return cases;
}

class AccuracyTest : public FramingTest {
protected:
    // Frames one signal and checks what must hold in every case: no clipping,
    // the frequency, the levels and the edges. Returns whether the framing
    // rule holds as well.
    bool FrameAndMeasure(const AccuracyCase &c) {
        SCOPED_TRACE(Describe(c));
        Restart();
        EXPECT_EQ(simSetBandwidth(0, SIM_CH1, SIM_FRONT_END_BANDWIDTH_HZ), 1);
        const SimSignal signal = Signal(c.waveform, c.frequency, c.vpp, c.offset, c.noiseRatio * c.vpp);
        EXPECT_EQ(simSetSignal(0, SIM_CH1, &signal), 1);
        levels.ch1ZeroLevel = c.callerZeroLevel;
        EXPECT_EQ(Autoset(), MEAS_OK);
        const MeasFrameChannel &r = result.channel[0];
        if (!ReadFrame()) {
            ADD_FAILURE() << "no frame";
            return false;
        }
        const uint16_t *first = ch1.data() + 2, *last = ch1.data() + SDK_SHORT_RECORD_SAMPLES;
        const auto [lo, hi] = std::minmax_element(first, last);
        EXPECT_GT(*lo, 0) << "clipped";
        EXPECT_LT(*hi, 255) << "clipped";

        const MeasTrace trace = Trace(ch1, channels.ch1VoltDiv, levels.ch1ZeroLevel);
        MeasResults m{};
        EXPECT_EQ(measWaveform(&trace, nullptr, &m), MEAS_OK);
        const MeasValue &f = m.values[MEAS_FREQUENCY];
        EXPECT_EQ(f.status, MEAS_STATUS_VALID) << measStatusText(f.status);
        EXPECT_NEAR(f.value, c.frequency, (c.frequency > 10e6 ? 0.02 : 0.01) * c.frequency);

        // Levels against the signal where the front end leaves its shape: a
        // sine's Vpp (less the filter's loss), a triangle's Vpp and a square's
        // amplitude up to 1 MHz; within 3 % or 2 codes.
        const double codeVolts = trace.voltsPerDiv / 32.0;
        const double x = c.frequency / SIM_FRONT_END_BANDWIDTH_HZ;
        if (c.noiseRatio == 0.0 && (c.waveform == SIM_WAVE_SINE || c.frequency <= 1e6)) {
            const bool square = c.waveform == SIM_WAVE_SQUARE;
            const double expected = c.waveform == SIM_WAVE_SINE ? c.vpp / std::sqrt(1.0 + x * x * x * x) : c.vpp;
            const MeasValue &v = m.values[square ? MEAS_AMPLITUDE : MEAS_PEAK_TO_PEAK];
            EXPECT_EQ(v.status, MEAS_STATUS_VALID);
            EXPECT_NEAR(v.value, expected, std::max(0.03 * expected, 2.0 * codeVolts)) << (square ? "amplitude" : "Vpp");
        }
        // A square's edges against the front end's 10..90 % rise time
        // (5.7 ns): a value within 20 % of it, or, where the samples are too
        // far apart to resolve it, the resolution's bound above it.
        if (c.waveform == SIM_WAVE_SQUARE && c.noiseRatio == 0.0 && c.frequency <= 1e6) {
            const double edge = 0.3446 / SIM_FRONT_END_BANDWIDTH_HZ;
            const double dt = trace.sampleInterval;
            for (int q : {MEAS_RISE_TIME, MEAS_FALL_TIME}) {
                const MeasValue &v = m.values[q];
                if (v.status == MEAS_STATUS_VALID) {
                    EXPECT_NEAR(v.value, edge, 0.2 * edge) << measQuantityName(q);
                } else {
                    EXPECT_EQ(v.status, MEAS_STATUS_RESOLUTION) << measQuantityName(q);
                    EXPECT_DOUBLE_EQ(v.value, MEAS_RESOLVED_EDGE_SAMPLES * dt) << measQuantityName(q);
                    EXPECT_GT(v.value, edge) << measQuantityName(q);
                }
            }
        }

        // The framing rule: framed, 2..7 divisions tall (to the code: 20 mVpp
        // at 10 mV/div is exactly 2), centred within half a division, 2..5
        // periods across the ten divisions.
        const double tall = (*hi - *lo) / 32.0;
        double timePerDiv = 0.0;
        EXPECT_EQ(measTimePerDiv(control.timeDiv, &timePerDiv), MEAS_OK);
        const double periods = 10.0 * timePerDiv * c.frequency;
        const bool framed = r.outcome == MEAS_FRAME_FRAMED && tall >= 2.0 - 1.0 / 32 && tall <= 7.0 &&
                            std::fabs((*hi + *lo) / 2.0 - 127.5) <= 16.0 && periods >= 2.0 && periods <= 5.0;
        if (!framed) {
            std::printf("not framed: %s: %s, %.2f div tall, middle at code %.1f, %.2f periods\n", Describe(c).c_str(),
                        measFrameText(r.outcome), tall, (*hi + *lo) / 2.0, periods);
        }
        return framed;
    }
};

TEST_F(AccuracyTest, SignalsAreFramedAndMeasuredWithinTheirTolerances) {
    const std::vector<AccuracyCase> cases = Cases();
    int framed = 0;
    for (const AccuracyCase &c : cases) framed += FrameAndMeasure(c);
    // The framing rule holds in at least 95 % of the cases.
    EXPECT_GE(framed * 100, 95 * static_cast<int>(cases.size())) << framed << " of " << cases.size() << " framed";
    std::printf("framed %d of %zu\n", framed, cases.size());
}

}  // namespace
