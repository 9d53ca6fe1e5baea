// The whole record's estimators: the period from the fundamental's phase
// along the record, with an uncertainty that holds; the record folded at it;
// and the measurements of noisy traces that they make valid, against the
// known truth, beside traces too noisy for any, which must not be valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "measure/period_fit.h"
#include "tests/libs/measure/synthetic_trace.h"

namespace {

using meas_test::MakeTrace;
using meas_test::TraceOf;
using meas_test::TraceShape;
using meas_test::Wave;

const char *Name(Wave w) {
    switch (w) {
        case Wave::kSine: return "sine";
        case Wave::kSquare: return "square";
        case Wave::kTriangle: return "triangle";
        case Wave::kPulse: return "pulse";
        default: return "other";
    }
}

TraceShape Shape(Wave wave, double period, double amplitude, double noise, uint32_t count = 10240,
                 double duty = 0.5) {
    TraceShape s;
    s.wave = wave;
    s.periodSamples = period;
    s.amplitudeCodes = amplitude;
    s.noiseCodes = noise;
    s.count = count;
    s.duty = duty;
    return s;
}

// The fit's rms is honest: over seeds, the error stays within 4 rms, and the
// fit finds the period from a trial 10 % off. Periods that are not whole
// samples, few and many periods, weak fundamentals (a 5 % pulse).
TEST(PeriodFit, FindsThePeriodWithinItsOwnUncertainty) {
    const struct {
        Wave wave;
        double period, noise;
        double duty;
    } cases[] = {
        {Wave::kSine, 317.3, 0.0, 0.5},     {Wave::kSine, 100.5, 20.0, 0.5},   {Wave::kSquare, 61.7, 16.0, 0.5},
        {Wave::kTriangle, 1317.3, 10.0, 0.5}, {Wave::kPulse, 211.1, 10.0, 0.05}, {Wave::kSine, 4.37, 5.0, 0.5},
        {Wave::kSine, 3000.0, 10.0, 0.5},   {Wave::kTriangle, 2500.0, 5.0, 0.5},
    };
    for (const auto &c : cases) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            TraceShape s = Shape(c.wave, c.period, 100.0, c.noise, 10240, c.duty);
            s.seed = seed;
            const std::vector<uint16_t> r = MakeTrace(s);
            for (const double off : {1.0, 0.9, 1.1}) {
                const meas::PeriodFit f = meas::FitPeriodByPhase(r.data(), s.count, c.period * off, std::max(c.noise, 0.29));
                const std::string what = std::string(Name(c.wave)) + " period " + std::to_string(c.period) +
                                         " noise " + std::to_string(c.noise) + " trial x" + std::to_string(off);
                ASSERT_TRUE(f.fitted) << what;
                EXPECT_LE(std::fabs(f.period - c.period), 4.0 * f.uncertainty + 1e-6 * c.period) << what;
                EXPECT_LT(3.0 * f.uncertainty, 0.0075 * c.period) << what;  // certain
            }
        }
    }
}

TEST(PeriodFit, UnderTwoPeriodsOrNoSignalLeaveNoCertainPeriod) {
    // Under two periods: no two segments.
    const std::vector<uint16_t> slow = MakeTrace(Shape(Wave::kSine, 4000.0, 100.0, 1.0, 7000));
    EXPECT_FALSE(meas::FitPeriodByPhase(slow.data(), 7000, 4000.0, 1.0).fitted);
    // Noise alone at a trial period: the phases scatter, the rms says so.
    const std::vector<uint16_t> noise = MakeTrace(Shape(Wave::kFlat, 100.0, 0.0, 10.0));
    const meas::PeriodFit f = meas::FitPeriodByPhase(noise.data(), 10240, 100.0, 10.0);
    EXPECT_TRUE(!f.fitted || 3.0 * f.uncertainty > 0.0075 * f.period);
    // A trial that is not a period at all.
    EXPECT_FALSE(meas::FitPeriodByPhase(noise.data(), 10240, 1.0, 10.0).fitted);
    EXPECT_FALSE(meas::FitPeriodByPhase(noise.data(), 10240, std::nan(""), 10.0).fitted);
}

// The fold of a clean sine is the sine, bins finer than a sample where the
// periods dither the phases; an integer period leaves bins empty, which take
// the line between their neighbours.
TEST(FoldRecord, AveragesThePeriodsAtEachPhase) {
    for (const double period : {317.3, 64.0}) {
        const std::vector<uint16_t> r = MakeTrace(Shape(Wave::kSine, period, 160.0, 0.0));
        meas::FoldedPeriod fold;
        ASSERT_TRUE(meas::FoldRecord(r.data(), 0, 10240, period, fold));
        const size_t bins = fold.mean.size();
        const double folded = std::floor(10240 / period) * period;
        EXPECT_EQ(bins, static_cast<size_t>(std::min(std::floor(period * meas::kFoldOversampling),
                                                     std::floor(std::floor(folded) / meas::kLeastSamplesPerBin))));
        EXPECT_EQ(fold.periods, static_cast<uint32_t>(10240 / period));
        EXPECT_LT(fold.scatter, 0.6);  // a code's rounding and the bins' width
        for (size_t b = 0; b < bins; ++b) {
            const double phase = (static_cast<double>(b) + 0.5) / static_cast<double>(bins);
            const double expected = 127.5 + 80.0 * std::sin(2.0 * std::numbers::pi * phase);
            // Within a code's rounding and the slope over half a bin.
            const double binSamples = period / static_cast<double>(bins);
            EXPECT_NEAR(fold.mean[b], expected, 0.5 + 80.0 * 2.0 * std::numbers::pi / period * 0.5 * binSamples)
                << "period " << period << " bin " << b;
        }
    }
    meas::FoldedPeriod fold;
    const std::vector<uint16_t> r = MakeTrace(Shape(Wave::kSine, 100.0, 160.0, 0.0));
    EXPECT_FALSE(meas::FoldRecord(r.data(), 0, 50, 100.0, fold));  // not one whole period
    EXPECT_FALSE(meas::FoldRecord(r.data(), 0, 10240, 1.0, fold));
}

struct Truth {
    const char *what;
    TraceShape shape;
    double period;     // samples
    double amplitude;  // codes, high - low
    double edge;       // samples, 10 % .. 90 %; 0: not checked
    double duty;       // %; 0: not checked
};

MeasResults Measure(const std::vector<uint16_t> &r) {
    const MeasTrace t = TraceOf(r);
    MeasResults results{};
    EXPECT_EQ(measWaveform(&t, nullptr, &results), MEAS_OK);
    return results;
}

// Noisy traces whose single crossings and extremes leave period, levels,
// edges or duty uncertain: over the whole record they are valid, and within
// the tolerances (period 1 %, amplitude 3 %, edges 20 %, duty 2 points).
TEST(NoisyTraces, WholeRecordEstimatesAreValidAndWithinTolerance) {
    const Truth cases[] = {
        // A sine's 10..90 % passage is 0.2952 of its period, a triangle's 0.4.
        {"sine, 10 % noise", Shape(Wave::kSine, 500.0, 100.0, 10.0), 500.0, 100.0, 0.2952 * 500.0, 0.0},
        {"sine, clean, 50 codes", Shape(Wave::kSine, 200.0, 50.0, 0.3), 200.0, 50.0, 0.2952 * 200.0, 0.0},
        {"triangle, 3 % noise", Shape(Wave::kTriangle, 1000.0, 100.0, 3.0), 1000.0, 100.0, 400.0, 0.0},
        {"triangle, 5 % noise, 100 samples a period", Shape(Wave::kTriangle, 100.0, 100.0, 5.0), 100.0, 100.0,
         40.0, 0.0},
        {"triangle, clean", Shape(Wave::kTriangle, 317.3, 100.0, 0.3), 317.3, 100.0, 0.4 * 317.3, 0.0},
        {"triangle, 10 % noise, 5 periods", Shape(Wave::kTriangle, 2000.0, 60.0, 6.0), 2000.0, 60.0, 800.0, 0.0},
        {"pulse 10 %, 15 % noise", Shape(Wave::kPulse, 300.0, 100.0, 15.0, 10240, 0.1), 300.0, 100.0, 0.0, 10.0},
        {"square, 20 % noise", Shape(Wave::kSquare, 500.0, 80.0, 16.0), 500.0, 80.0, 0.0, 50.0},
    };
    for (const Truth &c : cases) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            TraceShape s = c.shape;
            s.seed = seed;
            const std::vector<uint16_t> r = MakeTrace(s);
            const MeasResults m = Measure(r);
            const std::string what = std::string(c.what) + " seed " + std::to_string(seed);
            const MeasValue &period = m.values[MEAS_PERIOD];
            EXPECT_EQ(period.status, MEAS_STATUS_VALID) << what;
            EXPECT_NEAR(period.value / meas_test::kInterval, c.period, 0.01 * c.period) << what;
            const MeasValue &amplitude = m.values[MEAS_AMPLITUDE];
            EXPECT_EQ(amplitude.status, MEAS_STATUS_VALID) << what;
            EXPECT_NEAR(amplitude.value / meas_test::kVoltsPerCode, c.amplitude, 0.03 * c.amplitude) << what;
            if (c.edge > 0.0) {
                for (const int q : {MEAS_RISE_TIME, MEAS_FALL_TIME}) {
                    EXPECT_EQ(m.values[q].status, MEAS_STATUS_VALID) << what << " edge " << q;
                    EXPECT_NEAR(m.values[q].value / meas_test::kInterval, c.edge, 0.2 * c.edge) << what;
                }
            }
            if (c.duty > 0.0) {
                EXPECT_EQ(m.values[MEAS_DUTY_CYCLE].status, MEAS_STATUS_VALID) << what;
                EXPECT_NEAR(m.values[MEAS_DUTY_CYCLE].value, c.duty, 2.0) << what;
            }
        }
    }
}

// Too much noise for what the record holds: whatever comes back is not a
// valid value (noisy, or no regular period at all).
TEST(NoisyTraces, NoiseBeyondWhatTheRecordCarriesIsNotValid) {
    const struct {
        const char *what;
        TraceShape shape;
        int quantities[4];
    } cases[] = {
        // Three periods of a sine under noise as large as its swing.
        {"sine, 100 % noise, 3 periods", Shape(Wave::kSine, 3000.0, 40.0, 40.0, 9000),
         {MEAS_PERIOD, MEAS_AMPLITUDE, MEAS_RISE_TIME, MEAS_DUTY_CYCLE}},
        // A triangle over five periods under noise of half its swing: its
        // corners' harmonics are lost in the noise.
        {"triangle, 50 % noise, 5 periods", Shape(Wave::kTriangle, 2000.0, 60.0, 30.0),
         {MEAS_AMPLITUDE, MEAS_RISE_TIME, MEAS_FALL_TIME, MEAS_DUTY_CYCLE}},
        // A clean 9-code sine: its fold is the codes' staircase, whose steps
        // move the 10 % and 90 % passages (no noise dithers them).
        {"clean 9-code sine", Shape(Wave::kSine, 348.8, 9.0, 0.0),
         {MEAS_RISE_TIME, MEAS_FALL_TIME, MEAS_RISE_TIME, MEAS_FALL_TIME}},
        // A 10-code sine under 10 codes of noise, 4 periods.
        {"small sine, 100 % noise", Shape(Wave::kSine, 2500.0, 10.0, 10.0),
         {MEAS_AMPLITUDE, MEAS_RISE_TIME, MEAS_FALL_TIME, MEAS_DUTY_CYCLE}},
    };
    for (const auto &c : cases) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            TraceShape s = c.shape;
            s.seed = seed;
            const MeasResults m = Measure(MakeTrace(s));
            for (const int q : c.quantities) {
                EXPECT_NE(m.values[q].status, MEAS_STATUS_VALID)
                    << c.what << " seed " << seed << " quantity " << measQuantityName(q) << " = "
                    << m.values[q].value;
            }
        }
    }
}

}  // namespace
