// The measurements of one trace and of two, on traces made as the converter
// delivers them, against the values the waveform was made with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <SDKVarnokDLL/sdk_measure.h>

#include "sdk/acquisition/sample_correction.h"
#include "tests/libs/measure/synthetic_trace.h"

namespace {

using meas_test::MakeTrace;
using meas_test::TraceOf;
using meas_test::TraceShape;
using meas_test::Wave;
constexpr double kQ = meas_test::kVoltsPerCode;
constexpr double kDt = meas_test::kInterval;

MeasResults Measure(const std::vector<uint16_t> &samples, const MeasOptions *options = nullptr) {
    const MeasTrace trace = TraceOf(samples);
    MeasResults r{};
    EXPECT_EQ(measWaveform(&trace, options, &r), MEAS_OK);
    return r;
}

const MeasValue &At(const MeasResults &r, int q) { return r.values[q]; }

// Periodic traces whose timing and levels are known from how they were made.
struct TimingCase {
    const char *what;
    TraceShape shape;
    double frequencyTolerance;  // relative
    uint32_t wholePeriods;
};

// Named in test output by what they are (and not dumped byte by byte).
void PrintTo(const TimingCase &c, std::ostream *os) { *os << c.what; }

class TimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingTest, FrequencyAndPeriodCountFromTheCrossings) {
    const TimingCase &c = GetParam();
    const MeasResults r = Measure(MakeTrace(c.shape));
    const double f = 1.0 / (c.shape.periodSamples * kDt);
    ASSERT_EQ(At(r, MEAS_FREQUENCY).status, MEAS_STATUS_VALID) << c.what;
    EXPECT_NEAR(At(r, MEAS_FREQUENCY).value, f, c.frequencyTolerance * f) << c.what;
    EXPECT_NEAR(At(r, MEAS_PERIOD).value, 1.0 / f, c.frequencyTolerance / f) << c.what;
    EXPECT_EQ(At(r, MEAS_PERIOD_COUNT).value, c.wholePeriods) << c.what;
}

TraceShape Shape(Wave w, double period, double amplitude, double noise = 0.0, uint32_t seed = 1) {
    TraceShape s;
    s.wave = w;
    s.periodSamples = period;
    s.amplitudeCodes = amplitude;
    s.noiseCodes = noise;
    s.seed = seed;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Measure, TimingTest,
    ::testing::Values(
        TimingCase{"sine, 10 periods", Shape(Wave::kSine, 1000, 160), 1e-4, 9},
        TimingCase{"square, 2.5 periods", Shape(Wave::kSquare, 4000, 160), 1e-3, 2},
        TimingCase{"triangle, 5 periods", Shape(Wave::kTriangle, 2000, 100), 1e-4, 4},
        // 10 % rms noise on the swing: plain mid-level crossings counted
        // hundreds of noise crossings here and read a frequency far too high.
        TimingCase{"sine with 10 % noise, seed 1", Shape(Wave::kSine, 3000, 64, 6.4, 1), 0.01, 2},
        TimingCase{"sine with 10 % noise, seed 4", Shape(Wave::kSine, 3000, 64, 6.4, 4), 0.01, 2},
        TimingCase{"square with 10 % noise", Shape(Wave::kSquare, 2000, 100, 10.0, 2), 0.01, 4},
        TimingCase{"sine, 6.25 samples a period", Shape(Wave::kSine, 6.25, 160), 0.002, 1637},
        TimingCase{"small sine, 8 codes", Shape(Wave::kSine, 500, 8), 0.005, 19}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(Measure, LevelsOfASquareComeFromItsHistogramWithWidthsAndDuty) {
    TraceShape s = Shape(Wave::kPulse, 1000, 160);
    s.duty = 0.2;
    s.centreCode = 117.0;  // 0 V line at 127: high +70 codes... low -90 codes
    const MeasResults r = Measure(MakeTrace(s));
    EXPECT_NEAR(At(r, MEAS_HIGH).value, (197 - 127) * kQ, 1e-12);
    EXPECT_NEAR(At(r, MEAS_LOW).value, (37 - 127) * kQ, 1e-12);
    EXPECT_NEAR(At(r, MEAS_AMPLITUDE).value, 160 * kQ, 1e-12);
    EXPECT_NEAR(At(r, MEAS_PEAK_TO_PEAK).value, 160 * kQ, 1e-12);
    EXPECT_NEAR(At(r, MEAS_DUTY_CYCLE).value, 20.0, 0.1);
    EXPECT_NEAR(At(r, MEAS_POSITIVE_WIDTH).value, 200 * kDt, 1 * kDt);
    EXPECT_NEAR(At(r, MEAS_NEGATIVE_WIDTH).value, 800 * kDt, 1 * kDt);
    // An instant edge between two samples is below what the samples resolve:
    // no value, but the bound of two sample intervals.
    for (int q : {MEAS_RISE_TIME, MEAS_FALL_TIME}) {
        EXPECT_EQ(At(r, q).status, MEAS_STATUS_RESOLUTION) << measQuantityName(q);
        EXPECT_DOUBLE_EQ(At(r, q).value, MEAS_RESOLVED_EDGE_SAMPLES * kDt) << measQuantityName(q);
    }
    EXPECT_NEAR(At(r, MEAS_OVERSHOOT).value, 0.0, 1e-9);
    // Mean: 20 % at +70 codes, 80 % at -90 codes (over whole periods exactly).
    EXPECT_NEAR(At(r, MEAS_CYCLE_MEAN).value, (0.2 * 70 - 0.8 * 90) * kQ, 0.2 * kQ);
    for (int q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
        if (q == MEAS_RISE_TIME || q == MEAS_FALL_TIME) continue;
        EXPECT_EQ(At(r, q).status, MEAS_STATUS_VALID) << measQuantityName(q);
    }
}

TEST(Measure, StatisticsOfASineAboutItsZeroLine) {
    TraceShape s = Shape(Wave::kSine, 1024, 160);  // exactly 10 periods
    s.centreCode = 127.0 + 32.0;                     // 1 V above the 0 V line
    const MeasResults r = Measure(MakeTrace(s));
    const double a = 80 * kQ;  // volts peak
    EXPECT_NEAR(At(r, MEAS_MEAN).value, 1.0, 0.01);
    EXPECT_NEAR(At(r, MEAS_RMS_AC).value, a / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(At(r, MEAS_RMS).value, std::sqrt(1.0 + a * a / 2.0), 0.01);
    EXPECT_NEAR(At(r, MEAS_CYCLE_MEAN).value, 1.0, 0.01);
    EXPECT_NEAR(At(r, MEAS_CYCLE_RMS).value, std::sqrt(1.0 + a * a / 2.0), 0.01);
    EXPECT_NEAR(At(r, MEAS_PEAK_TO_PEAK).value, 160 * kQ, 1.01 * kQ);
    // Its histogram peaks at the extremes: the state levels are next to them.
    EXPECT_NEAR(At(r, MEAS_AMPLITUDE).value, 160 * kQ, 2 * kQ);
}

TEST(Measure, TriangleLevelsFallBackToTheExtremesAndItsEdgesAreTimed) {
    const MeasResults r = Measure(MakeTrace(Shape(Wave::kTriangle, 2000, 200)));
    EXPECT_NEAR(At(r, MEAS_AMPLITUDE).value, At(r, MEAS_PEAK_TO_PEAK).value, 1e-12);
    // 10 % to 90 % of a half period of 1000 samples.
    EXPECT_NEAR(At(r, MEAS_RISE_TIME).value, 800 * kDt, 5 * kDt);
    EXPECT_NEAR(At(r, MEAS_FALL_TIME).value, 800 * kDt, 5 * kDt);
}

TEST(Measure, RiseTimeOfALinearEdgeAndOvershootOfARingingOne) {
    // One period: low for 400 samples, a 50-sample ramp, high with a 10-code
    // bump after the edge, then an instant fall.
    std::vector<uint16_t> t;
    for (int period = 0; period < 8; ++period) {
        for (int i = 0; i < 400; ++i) t.push_back(47);
        for (int i = 0; i < 50; ++i) t.push_back(static_cast<uint16_t>(47 + (160 * i) / 50));
        for (int i = 0; i < 20; ++i) t.push_back(217);
        for (int i = 0; i < 530; ++i) t.push_back(207);
    }
    MeasOptions o{};
    measDefaultOptions(&o);
    const MeasResults r = Measure(t, &o);
    EXPECT_NEAR(At(r, MEAS_RISE_TIME).value, 40 * kDt, 1 * kDt);
    EXPECT_NEAR(At(r, MEAS_OVERSHOOT).value, 100.0 * 10 / 160, 0.5);
    EXPECT_NEAR(At(r, MEAS_UNDERSHOOT).value, 0.0, 1e-9);
    // By min/max the 10-code bump is the high level: no overshoot left.
    o.levelMethod = MEAS_LEVELS_MINMAX;
    const MeasResults m = Measure(t, &o);
    EXPECT_NEAR(At(m, MEAS_HIGH).value, (217 - 127) * kQ, 1e-12);
    EXPECT_NEAR(At(m, MEAS_OVERSHOOT).value, 0.0, 1e-9);
}

// What a number means when it can mean little: the status beside it.
struct StatusCase {
    const char *what;
    TraceShape shape;
    int32_t frequency, peakToPeak, maximum, minimum, mean, rise;
};

void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.what; }

class StatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTest, EachNumberSaysWhetherItMeansSomething) {
    const StatusCase &c = GetParam();
    const MeasResults r = Measure(MakeTrace(c.shape));
    EXPECT_EQ(At(r, MEAS_FREQUENCY).status, c.frequency) << c.what;
    EXPECT_EQ(At(r, MEAS_PEAK_TO_PEAK).status, c.peakToPeak) << c.what;
    EXPECT_EQ(At(r, MEAS_MAXIMUM).status, c.maximum) << c.what;
    EXPECT_EQ(At(r, MEAS_MINIMUM).status, c.minimum) << c.what;
    EXPECT_EQ(At(r, MEAS_MEAN).status, c.mean) << c.what;
    EXPECT_EQ(At(r, MEAS_RISE_TIME).status, c.rise) << c.what;
    if (c.frequency != MEAS_STATUS_VALID && c.frequency != MEAS_STATUS_CLIPPED) {
        EXPECT_EQ(At(r, MEAS_FREQUENCY).value, 0.0) << c.what;
    }
}

constexpr int32_t V = MEAS_STATUS_VALID, C = MEAS_STATUS_CLIPPED, F = MEAS_STATUS_TOO_FEW_PERIODS,
                  N = MEAS_STATUS_NO_SIGNAL;

TraceShape Clipped() {
    TraceShape s = Shape(Wave::kSine, 1000, 300);
    s.centreCode = 180;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Measure, StatusTest,
    ::testing::Values(StatusCase{"flat line", Shape(Wave::kFlat, 1000, 0), N, V, V, V, V, N},
                      StatusCase{"noise alone", Shape(Wave::kNoise, 1000, 40), N, V, V, V, V, N},
                      StatusCase{"a third of a period: one edge", Shape(Wave::kSine, 30000, 160), F, V, V, V, V, V},
                      StatusCase{"clipped at the top", Clipped(), V, C, C, V, C, C}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(Measure, NoiseOnASlowEdgeIsNoPeriod) {
    // A quarter period of a slow sine (64 codes peak to peak) with 6.4 codes
    // rms of noise, as a fast time base shows a 3.3 kHz sine with 10 %
    // noise: where the edge passes the mid level, noise crosses it back and
    // forth and can fake a period or two of a few hundred samples, which a
    // steady period would have repeated all through the record.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        TraceShape s = Shape(Wave::kSine, 37879, 64);
        s.noiseCodes = 6.4;
        s.phase = -0.135;  // the rising mid crossing in the middle, as a trigger puts it
        s.seed = seed;
        const MeasResults r = Measure(MakeTrace(s));
        EXPECT_NE(At(r, MEAS_FREQUENCY).status, MEAS_STATUS_VALID)
            << "seed " << seed << ": " << At(r, MEAS_FREQUENCY).value << " Hz";
        EXPECT_EQ(At(r, MEAS_FREQUENCY).value, 0.0) << "seed " << seed;
    }
}

TEST(Measure, CrossingsTheNoiseScattersAreTimedOnTheMovingMean) {
    // 20 % rms of the swing scatters the crossings in any band the samples
    // allow; their moving mean keeps the period. Over a few intervals the
    // mean period is no better than its scatter, and says so.
    struct Case {
        const char *what;
        Wave wave;
        double period, noise;
        int32_t status;
    };
    const Case cases[] = {
        {"sine, 10 periods, 20 % noise", Wave::kSine, 1000, 20.0, MEAS_STATUS_VALID},
        {"sine, 10 periods, 15 % noise", Wave::kSine, 1000, 15.0, MEAS_STATUS_VALID},
        {"sine, 51 periods, 20 % noise", Wave::kSine, 200, 20.0, MEAS_STATUS_VALID},
        {"triangle, 5 periods, 18 % noise", Wave::kTriangle, 2000, 18.0, MEAS_STATUS_VALID},
        // Over 4 periods the intervals alone leave the period uncertain; the
        // fundamental's phase over the whole record pins it.
        {"sine, 4 periods, 20 % noise", Wave::kSine, 2500, 20.0, MEAS_STATUS_VALID},
    };
    for (const Case &c : cases) {
        for (uint32_t seed : {3u, 4u, 5u}) {
            TraceShape s = Shape(c.wave, c.period, 100, c.noise, seed);
            const MeasResults r = Measure(MakeTrace(s));
            const double f = 1.0 / (c.period * kDt);
            EXPECT_EQ(At(r, MEAS_FREQUENCY).status, c.status) << c.what << ", seed " << seed;
            EXPECT_NEAR(At(r, MEAS_FREQUENCY).value, f, (c.status == MEAS_STATUS_VALID ? 0.005 : 0.03) * f)
                << c.what << ", seed " << seed;
        }
    }
}

TEST(Measure, APairOfCrossingsNoiseAddsNearAnotherIsNoValidPeriod) {
    // A noisy triangle of about four periods (94 codes, 13.4 codes rms of
    // noise, as a framing autoset shows a 1.9 kHz triangle with 13 % noise):
    // its slow edges linger in the band the noise cannot cross as a rule, and
    // now and then the noise adds a rising and a falling crossing just after
    // a falling one. The falling interval it cuts short is a few samples, the
    // rising one over half a period: the period over both directions then
    // reads up to a fifth short, and over three rising intervals the rule
    // against one cut short lets it pass. Such a period is no valid value.
    // Seeds whose noise adds such a pair, and a few whose noise does not.
    for (uint32_t seed : {1u, 2u, 3u, 195u, 330u, 520u, 551u, 960u, 1020u, 1030u, 1041u}) {
        TraceShape s = Shape(Wave::kTriangle, 2626, 94, 13.4, seed);
        s.centreCode = 126.4;
        s.phase = 0.1 * (seed % 10);
        const MeasResults r = Measure(MakeTrace(s));
        const double f = 1.0 / (2626 * kDt);
        if (At(r, MEAS_FREQUENCY).status == MEAS_STATUS_VALID) {
            EXPECT_NEAR(At(r, MEAS_FREQUENCY).value, f, 0.01 * f) << "seed " << seed;
        }
        if (At(r, MEAS_PERIOD).status == MEAS_STATUS_VALID) {
            EXPECT_NEAR(At(r, MEAS_PERIOD).value, 2626 * kDt, 0.01 * 2626 * kDt) << "seed " << seed;
        }
    }
}

TEST(Measure, BadArgumentsAreRefusedAndNothingIsWritten) {
    const std::vector<uint16_t> samples = MakeTrace(Shape(Wave::kSine, 100, 100));
    MeasResults r{};
    r.values[0].value = 42.0;
    MeasTrace t = TraceOf(samples);
    const MeasOptions badHysteresis{MEAS_LEVELS_HISTOGRAM, 0, 0.6};
    const MeasOptions badMethod{7, 0, 0.25};
    EXPECT_EQ(measWaveform(nullptr, nullptr, &r), MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measWaveform(&t, nullptr, nullptr), MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measWaveform(&t, &badHysteresis, &r), MEAS_ERROR_OPTION);
    EXPECT_EQ(measWaveform(&t, &badMethod, &r), MEAS_ERROR_OPTION);
    struct { const char *what; void (*spoil)(MeasTrace &); int32_t error; } cases[] = {
        {"no samples", [](MeasTrace &x) { x.samples = nullptr; }, MEAS_ERROR_NULL_POINTER},
        {"one sample", [](MeasTrace &x) { x.count = 1; }, MEAS_ERROR_SAMPLE_COUNT},
        {"too many", [](MeasTrace &x) { x.count = MEAS_MAX_SAMPLES + 1; }, MEAS_ERROR_SAMPLE_COUNT},
        {"zero volts/div", [](MeasTrace &x) { x.voltsPerDiv = 0.0; }, MEAS_ERROR_SCALE},
        {"NaN interval", [](MeasTrace &x) { x.sampleInterval = std::nan(""); }, MEAS_ERROR_SCALE},
        {"infinite volts/div", [](MeasTrace &x) { x.voltsPerDiv = INFINITY; }, MEAS_ERROR_SCALE},
    };
    for (const auto &c : cases) {
        MeasTrace bad = t;
        c.spoil(bad);
        EXPECT_EQ(measWaveform(&bad, nullptr, &r), c.error) << c.what;
        EXPECT_STRNE(measStatusText(c.error), "unknown status") << c.what;
    }
    EXPECT_EQ(r.values[0].value, 42.0);
}

TEST(Measure, ReconstructedTracesThatRingBelowZeroReadAsNegativeCodes) {
    std::vector<uint16_t> t = MakeTrace(Shape(Wave::kSine, 1000, 100));
    t[500] = 65535;  // -1, as sin(x)/x leaves a point below the bottom code
    const MeasResults r = Measure(t);
    EXPECT_NEAR(At(r, MEAS_MINIMUM).value, (-1 - 127) * kQ, 1e-12);
    EXPECT_EQ(At(r, MEAS_MINIMUM).status, MEAS_STATUS_CLIPPED);
}

// Phase of a second sine against the first.
TEST(Measure, PhaseAndDelayBetweenTwoTraces) {
    struct { double shiftPeriods; double degrees; } cases[] = {
        {0.125, 45.0}, {-0.25, -90.0}, {0.0, 0.0}, {0.49, 176.4}, {-0.49, -176.4}};
    const std::vector<uint16_t> reference = MakeTrace(Shape(Wave::kSine, 1000, 160));
    for (const auto &c : cases) {
        TraceShape s = Shape(Wave::kSine, 1000, 100);
        s.phase = -c.shiftPeriods;  // later by shift
        s.centreCode = 100;
        const std::vector<uint16_t> other = MakeTrace(s);
        const MeasTrace a = TraceOf(reference), b = TraceOf(other);
        MeasValue delay{}, phase{};
        ASSERT_EQ(measPhase(&a, &b, nullptr, &delay, &phase), MEAS_OK);
        ASSERT_EQ(phase.status, MEAS_STATUS_VALID) << c.degrees;
        EXPECT_NEAR(phase.value, c.degrees, 1.0);
        EXPECT_NEAR(delay.value, c.degrees / 360.0 * 1000 * kDt, 3 * kDt);
    }
    // Of one frequency, the fundamentals carry the phase where single
    // crossings cannot: a small trace, a noisy one. Over fewer periods the
    // same noise leaves more than a degree, and a trace of another frequency
    // drifts against the reference: said so.
    struct Hard {
        const char *what;
        double amplitude, noise, period;
        uint32_t count;
        int32_t status;
        double tolerance;
    };
    const Hard hard[] = {
        {"30 codes", 30.0, 0.0, 1000.0, 10240, MEAS_STATUS_VALID, 0.5},
        {"100 codes, 8 codes rms of noise", 100.0, 8.0, 1000.0, 10240, MEAS_STATUS_VALID, 0.5},
        {"60 codes, 8 of noise, 2 periods", 60.0, 8.0, 1000.0, 2200, MEAS_STATUS_NOISE, 5.0},
        {"1 % another frequency", 61.0, 0.0, 1010.0, 10240, MEAS_STATUS_NOISE, 25.0},
    };
    for (const Hard &c : hard) {
        TraceShape s = Shape(Wave::kSine, c.period, c.amplitude, c.noise, 3);
        s.phase = -0.125;
        s.count = c.count;
        const std::vector<uint16_t> other = MakeTrace(s);
        std::vector<uint16_t> ref = reference;
        ref.resize(c.count);
        const MeasTrace a = TraceOf(ref), b = TraceOf(other);
        MeasValue delay{}, phase{};
        ASSERT_EQ(measPhase(&a, &b, nullptr, &delay, &phase), MEAS_OK);
        EXPECT_EQ(phase.status, c.status) << c.what;
        EXPECT_EQ(delay.status, c.status) << c.what;
        EXPECT_NEAR(phase.value, 45.0, c.tolerance) << c.what;
    }
    const std::vector<uint16_t> flat(10240, 127);
    const MeasTrace a = TraceOf(reference), f = TraceOf(flat);
    MeasValue delay{}, phase{};
    ASSERT_EQ(measPhase(&a, &f, nullptr, &delay, &phase), MEAS_OK);
    EXPECT_EQ(phase.status, MEAS_STATUS_NO_SIGNAL);
    MeasTrace other = f;
    other.sampleInterval = 2 * kDt;
    EXPECT_EQ(measPhase(&a, &other, nullptr, &delay, &phase), MEAS_ERROR_MISMATCH);
}

// Squares over an odd number of whole periods: the halves the drift check
// takes hold 1.5 periods each, whose own means differ by a share of the swing;
// the phase must come from the whole window, not from the halves' sum.
TEST(Measure, PhaseOfSquaresOverAnOddNumberOfPeriods) {
    struct { double shiftPeriods; uint32_t count; } cases[] = {{0.4, 3860}, {0.4, 5860}, {-0.3, 3860}, {0.1, 3860}};
    for (const auto &c : cases) {
        TraceShape r = Shape(Wave::kSquare, 1000, 218);
        r.phase = -0.4;  // first rising at sample 400
        r.count = c.count;
        TraceShape o = Shape(Wave::kSquare, 1000, 139);
        o.centreCode = 110;
        o.phase = r.phase - c.shiftPeriods;
        o.count = c.count;
        const std::vector<uint16_t> ref = MakeTrace(r), other = MakeTrace(o);
        const MeasTrace a = TraceOf(ref), b = TraceOf(other);
        MeasValue delay{}, phase{};
        ASSERT_EQ(measPhase(&a, &b, nullptr, &delay, &phase), MEAS_OK);
        EXPECT_EQ(phase.status, MEAS_STATUS_VALID) << c.shiftPeriods << " " << c.count;
        EXPECT_NEAR(phase.value, 360.0 * c.shiftPeriods, 0.5) << c.shiftPeriods << " " << c.count;
    }
}

TEST(Measure, QuantityNamesRoundTripAndUnknownNamesAreRefused) {
    for (int q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
        ASSERT_NE(measQuantityName(q), nullptr);
        EXPECT_EQ(measQuantityByName(measQuantityName(q)), q);
        EXPECT_NE(measQuantityUnit(q), nullptr);
    }
    EXPECT_STREQ(measQuantityName(MEAS_PEAK_TO_PEAK), "vpp");
    EXPECT_STREQ(measQuantityUnit(MEAS_FREQUENCY), "Hz");
    EXPECT_EQ(measQuantityName(MEAS_QUANTITY_COUNT), nullptr);
    EXPECT_EQ(measQuantityByName("VPP"), MEAS_ERROR_INDEX);
    EXPECT_EQ(measQuantityByName(nullptr), MEAS_ERROR_NULL_POINTER);
}

TEST(Measure, ScalesOfTheDevice) {
    double v = 0.0;
    EXPECT_EQ(measVoltsPerDiv(0, &v), MEAS_OK);
    EXPECT_EQ(v, 0.01);
    EXPECT_EQ(measVoltsPerDiv(8, &v), MEAS_OK);
    EXPECT_EQ(v, 5.0);
    EXPECT_EQ(measVoltsPerDiv(9, &v), MEAS_ERROR_INDEX);
    EXPECT_EQ(measTimePerDiv(15, &v), MEAS_OK);
    EXPECT_EQ(v, 4e-4);
    EXPECT_EQ(measTimePerDiv(25, &v), MEAS_ERROR_INDEX);
    struct { uint16_t timeDiv, channels, source; double frame, trace; } cases[] = {
        {10, 2, 0, 1e-8, 1e-8},            // 100 MS/s, 1000 samples a division
        {24, 0, 0, 4e-4, 4e-4},
        {0, 2, 0, 8e-9, 8e-9 / 2000},      // both channels: 125 MS/s, factor 2000
        {9, 0, 0, 4e-9, 4e-9 / 1.25},      // one channel: 250 MS/s, factor 1.25
        {3, 2, 2, 8e-9, 8e-9 / 125},       // external source: the smaller factor
    };
    for (const auto &c : cases) {
        ControlData control{c.source, c.channels, c.timeDiv, 50, 10, 0};
        double frame = 0.0, trace = 0.0;
        ASSERT_EQ(measSampleInterval(&control, &frame, &trace), MEAS_OK);
        EXPECT_DOUBLE_EQ(frame, c.frame) << c.timeDiv;
        EXPECT_DOUBLE_EQ(trace, c.trace) << c.timeDiv;
    }
    ControlData bad{0, 2, 25, 50, 10, 0};
    EXPECT_EQ(measSampleInterval(&bad, &v, nullptr), MEAS_ERROR_INDEX);
}

}  // namespace

namespace rails_test {

// A channel's rails are where the SDK's own correction puts raw 0 and raw 255.
TEST(Rails, FollowTheSdkCorrectionOfTheConverterLimits) {
    struct Case {
        uint16_t zeroLevel, gainWord;
    };
    for (const Case c : {Case{128, 9880}, Case{128, 10120}, Case{40, 9880}, Case{215, 9880}, Case{128, 5000},
                         Case{0, 9880}, Case{255, 9880}, Case{128, 10000}}) {
        const float gain = static_cast<float>(c.gainWord * 0.0001);
        const int low = sdk::ClampSample(sdk::CorrectSample(0, c.zeroLevel, gain));
        const int high = sdk::ClampSample(sdk::CorrectSample(255, c.zeroLevel, gain));
        int32_t gotLow = -1, gotHigh = -1;
        ASSERT_EQ(measChannelRails(c.zeroLevel, c.gainWord, &gotLow, &gotHigh), MEAS_OK);
        EXPECT_EQ(gotLow, low) << c.zeroLevel << " " << c.gainWord;
        EXPECT_EQ(gotHigh, high) << c.zeroLevel << " " << c.gainWord;
    }
    // CH2's gain after a reset: the rails move inside the code range.
    int32_t low = 0, high = 0;
    ASSERT_EQ(measChannelRails(128, 9880, &low, &high), MEAS_OK);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 253);
    ASSERT_EQ(measChannelRails(40, 9880, &low, &high), MEAS_OK);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 254);
    // No gain given: the code range's ends, as before.
    ASSERT_EQ(measChannelRails(77, 0, &low, &high), MEAS_OK);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    EXPECT_EQ(measChannelRails(256, 9880, &low, &high), MEAS_ERROR_OPTION);
    EXPECT_EQ(measChannelRails(128, 9880, nullptr, &high), MEAS_ERROR_NULL_POINTER);
}

// A square whose top sits on CH2's high rail: clipped there with its gain
// word, and as before (valid) without one.
TEST(Rails, ASampleOnTheChannelsRailIsClipped) {
    int32_t low = 0, high = 0;
    ASSERT_EQ(measChannelRails(meas_test::kZeroLevel, 9880, &low, &high), MEAS_OK);
    TraceShape s = Shape(Wave::kSquare, 1000, 200);
    s.centreCode = high - 100.0;  // top at the rail, bottom well inside
    const std::vector<uint16_t> samples = MakeTrace(s);
    MeasTrace trace = TraceOf(samples);
    MeasResults plain{}, railed{};
    ASSERT_EQ(measWaveform(&trace, nullptr, &plain), MEAS_OK);
    trace.gainWord = 9880;
    ASSERT_EQ(measWaveform(&trace, nullptr, &railed), MEAS_OK);
    for (int q : {MEAS_HIGH, MEAS_AMPLITUDE, MEAS_MAXIMUM, MEAS_PEAK_TO_PEAK, MEAS_MEAN, MEAS_RMS}) {
        EXPECT_EQ(plain.values[q].status, MEAS_STATUS_VALID) << measQuantityName(q);
        EXPECT_EQ(railed.values[q].status, MEAS_STATUS_CLIPPED) << measQuantityName(q);
        EXPECT_EQ(railed.values[q].value, plain.values[q].value) << measQuantityName(q);
    }
    // The low side and the timing do not depend on the top rail.
    for (int q : {MEAS_LOW, MEAS_MINIMUM, MEAS_FREQUENCY, MEAS_PERIOD})
        EXPECT_EQ(railed.values[q].status, MEAS_STATUS_VALID) << measQuantityName(q);

    // A trace held on the rail alone has no value to give but its bound.
    const std::vector<uint16_t> pinned(4096, static_cast<uint16_t>(high));
    MeasTrace flat = TraceOf(pinned);
    flat.gainWord = 9880;
    MeasResults r{};
    ASSERT_EQ(measWaveform(&flat, nullptr, &r), MEAS_OK);
    EXPECT_EQ(r.values[MEAS_PEAK_TO_PEAK].status, MEAS_STATUS_CLIPPED);
    EXPECT_EQ(r.values[MEAS_MAXIMUM].status, MEAS_STATUS_CLIPPED);

    // Phase against a trace on its rail is a bound too.
    MeasValue delay{}, phase{};
    const std::vector<uint16_t> other = MakeTrace(Shape(Wave::kSquare, 1000, 100));
    const MeasTrace reference = TraceOf(other);
    ASSERT_EQ(measPhase(&reference, &trace, nullptr, &delay, &phase), MEAS_OK);
    EXPECT_EQ(phase.status, MEAS_STATUS_CLIPPED);
}

}  // namespace rails_test

// A pulse one sample wide: its width, and the duty cycle with it, lie below
// what the samples resolve; its high level is no plateau, so the gap beside
// it, timed at the mid level, is an estimate as well.
TEST(Resolution, WidthsTheSamplesCannotCarryAreBoundsNotValues) {
    TraceShape s = Shape(Wave::kPulse, 1000, 160);
    s.duty = 0.0008;
    const MeasResults r = Measure(MakeTrace(s));
    EXPECT_EQ(At(r, MEAS_POSITIVE_WIDTH).status, MEAS_STATUS_RESOLUTION) << At(r, MEAS_POSITIVE_WIDTH).value;
    EXPECT_DOUBLE_EQ(At(r, MEAS_POSITIVE_WIDTH).value, MEAS_RESOLVED_WIDTH_SAMPLES * kDt);
    EXPECT_EQ(At(r, MEAS_DUTY_CYCLE).status, MEAS_STATUS_RESOLUTION);
    EXPECT_NEAR(At(r, MEAS_DUTY_CYCLE).value, 100.0 * MEAS_RESOLVED_WIDTH_SAMPLES / 1000, 0.01);
    EXPECT_EQ(At(r, MEAS_NEGATIVE_WIDTH).status, MEAS_STATUS_RESOLUTION);
    EXPECT_NEAR(At(r, MEAS_NEGATIVE_WIDTH).value, 999 * kDt, 1.5 * kDt);
    EXPECT_EQ(At(r, MEAS_HIGH).status, MEAS_STATUS_RESOLUTION);
    EXPECT_EQ(At(r, MEAS_FREQUENCY).status, MEAS_STATUS_VALID);
    EXPECT_STREQ(measStatusText(MEAS_STATUS_RESOLUTION), "below the time resolution");
}
