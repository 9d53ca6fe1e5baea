// Statistics over frames against a plain two-pass computation over the same
// frames' measurements, and the refusals that leave the record as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <SDKVarnokDLL/sdk_measure.h>

#include "tests/libs/measure/synthetic_trace.h"

namespace {

using meas_test::MakeTrace;
using meas_test::TraceOf;
using meas_test::TraceShape;
using meas_test::Wave;

// Frames of one setting whose quantities change from frame to frame and
// whose statuses do too: noisy sines of several heights, some cut by the
// rails (vpp, levels and mean clipped there), one flat (no period).
std::vector<std::vector<uint16_t>> Frames() {
    std::vector<std::vector<uint16_t>> frames;
    for (uint32_t k = 0; k < 12; ++k) {
        TraceShape s;
        // Only frame 7 is flat. UnitWave gives 0 for it, so its amplitude of 300 has no effect and
        // the trace is the centre code 127.5 plus noise.
        s.wave = k == 7 ? Wave::kFlat : Wave::kSine;
        // Periods run from 800 to 943 samples, so each 10240-sample sine holds more than ten
        // cycles.
        s.periodSamples = 800.0 + 13.0 * k;
        // Frames 3, 7 and 11 take 300 codes. Around 127.5 a sine then spans -22.5 to 277.5, which
        // MakeTrace clamps to 0..255. The other heights, 100 to 150, stay well inside the rails.
        s.amplitudeCodes = k % 4 == 3 ? 300.0 : 100.0 + 5.0 * k;
        s.noiseCodes = 1.0 + 0.2 * k;
        // A different seed for each frame keeps the noise from repeating, while every run still
        // gets the same traces.
        s.seed = 10 + k;
        frames.push_back(MakeTrace(s));
    }
    return frames;
}

TEST(StatisticsTest, MatchesATwoPassComputationOverTheValidValues) {
    const auto frames = Frames();
    MeasStatistics stats;
    // The record is declared without an initialiser, so the reset has to come before the first
    // add.
    ASSERT_EQ(measStatisticsReset(&stats), MEAS_OK);
    std::vector<MeasResults> each;
    for (const auto &f : frames) {
        // TraceOf stores a pointer to the samples without copying them; f refers into frames,
        // which outlives both calls.
        const MeasTrace t = TraceOf(f);
        MeasResults r{}, direct{};
        ASSERT_EQ(measStatisticsAdd(&stats, &t, nullptr, &r), MEAS_OK);
        ASSERT_EQ(measWaveform(&t, nullptr, &direct), MEAS_OK);
        // Comparing bytes also covers values that == would miss, such as a NaN, which never equals
        // itself.
        ASSERT_EQ(std::memcmp(&r, &direct, sizeof r), 0) << "results written as measWaveform writes them";
        each.push_back(r);
    }
    EXPECT_EQ(stats.frames, frames.size());
    bool someMixed = false;
    for (int q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
        SCOPED_TRACE(measQuantityName(q));
        std::vector<double> valid;
        // Indexed directly by status code, so each status must be below MEAS_STATUS_SLOTS.
        uint32_t statuses[MEAS_STATUS_SLOTS] = {};
        for (const MeasResults &r : each) {
            ++statuses[r.values[q].status];
            if (r.values[q].status == MEAS_STATUS_VALID) valid.push_back(r.values[q].value);
        }
        const MeasStatistic &s = stats.values[q];
        // True once some quantity is valid in at least one frame but not in all twelve.
        someMixed = someMixed || (!valid.empty() && valid.size() < frames.size());
        EXPECT_EQ(s.count, valid.size());
        for (int k = 0; k < MEAS_STATUS_SLOTS; ++k) EXPECT_EQ(s.statuses[k], statuses[k]) << "status " << k;
        // The last value is compared whatever its status, unlike the mean and extremes, which take
        // valid values only.
        EXPECT_EQ(s.last, each.back().values[q].value);
        EXPECT_EQ(s.lastStatus, each.back().values[q].status);
        // With no valid value the expected mean and deviation are zero. Leaving here also avoids
        // dividing by zero and dereferencing the end iterator in the checks below.
        if (valid.empty()) {
            EXPECT_EQ(s.mean, 0.0);
            EXPECT_EQ(s.deviation, 0.0);
            continue;
        }
        double mean = 0.0;
        for (double v : valid) mean += v;
        mean /= static_cast<double>(valid.size());
        double squares = 0.0;
        for (double v : valid) squares += (v - mean) * (v - mean);
        // Sample deviation, dividing by n - 1; a single value is given 0 instead of 0 / 0.
        const double deviation = valid.size() > 1 ? std::sqrt(squares / (valid.size() - 1)) : 0.0;
        // The floor keeps the tolerances above zero when the mean is exactly 0.
        const double scale = std::max(std::fabs(mean), 1e-300);
        EXPECT_NEAR(s.mean, mean, 1e-12 * scale);
        // The tolerance follows the deviation itself, with a floor taken from the mean for when
        // the spread is nearly zero.
        EXPECT_NEAR(s.deviation, deviation, 1e-9 * std::max(deviation, 1e-12 * scale));
        // Extremes are picked from the values, not computed, so they must match exactly.
        EXPECT_EQ(s.minimum, *std::min_element(valid.begin(), valid.end()));
        EXPECT_EQ(s.maximum, *std::max_element(valid.begin(), valid.end()));
    }
    // Without such a quantity, the test could pass without showing that invalid values are left
    // out of a partly valid record.
    EXPECT_TRUE(someMixed) << "the frames exercise valid and other statuses of one quantity";
}

TEST(StatisticsTest, TheSameFrameOverAndOverHasNoSpread) {
    // A sum of squares would leave rounding here; the running update leaves
    // the mean at the value and the deviation at zero.
    TraceShape s;
    // The period is not a whole number of samples, and the trace has no noise.
    s.periodSamples = 333.3;
    const auto f = MakeTrace(s);
    const MeasTrace t = TraceOf(f);
    MeasResults one{};
    ASSERT_EQ(measWaveform(&t, nullptr, &one), MEAS_OK);
    MeasStatistics stats;
    measStatisticsReset(&stats);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(measStatisticsAdd(&stats, &t, nullptr, nullptr), MEAS_OK);
    const MeasStatistic &freq = stats.values[MEAS_FREQUENCY];
    ASSERT_EQ(one.values[MEAS_FREQUENCY].status, MEAS_STATUS_VALID);
    EXPECT_EQ(freq.count, 500u);
    EXPECT_EQ(freq.mean, one.values[MEAS_FREQUENCY].value);
    EXPECT_EQ(freq.deviation, 0.0);
}

TEST(StatisticsTest, FramesOfOtherSettingsAndBadArgumentsChangeNothing) {
    TraceShape shape;
    const auto f = MakeTrace(shape);
    // The first 5000 of 10240 samples. This vector must outlive the cases, since the trace made
    // from it only points here.
    const auto shorter = std::vector<uint16_t>(f.begin(), f.begin() + 5000);
    MeasStatistics stats;
    measStatisticsReset(&stats);
    const MeasTrace first = TraceOf(f);
    // This accepted frame fixes the settings that the cases below are compared with.
    ASSERT_EQ(measStatisticsAdd(&stats, &first, nullptr, nullptr), MEAS_OK);
    MeasOptions narrow;
    measDefaultOptions(&narrow);
    narrow.hysteresis = 0.1;
    MeasOptions minmax;
    measDefaultOptions(&minmax);
    minmax.levelMethod = MEAS_LEVELS_MINMAX;
    MeasOptions outOfRange;
    measDefaultOptions(&outOfRange);
    outOfRange.hysteresis = 0.9;

    struct Refused {
        const char *what;
        MeasTrace trace;
        const MeasOptions *options;
        int32_t error;
    };
    // Starts from a fresh trace on each call, so one case's change never carries over to the next.
    auto with = [&](auto change) {
        MeasTrace t = TraceOf(f);
        change(t);
        return t;
    };
    // The mismatch cases each alter one setting of the accepted frame. The rest also pin down
    // precedence: a count of 1 differs from the record's 10240 too, yet must report the sample
    // count, not a mismatch.
    const Refused cases[] = {
        {"another sample interval", with([](MeasTrace &t) { t.sampleInterval *= 2; }), nullptr, MEAS_ERROR_MISMATCH},
        {"another volts/div", with([](MeasTrace &t) { t.voltsPerDiv = 0.5; }), nullptr, MEAS_ERROR_MISMATCH},
        {"another zero level", with([](MeasTrace &t) { t.zeroLevel = 100; }), nullptr, MEAS_ERROR_MISMATCH},
        {"another gain word", with([](MeasTrace &t) { t.gainWord = 9880; }), nullptr, MEAS_ERROR_MISMATCH},
        {"another length", TraceOf(shorter), nullptr, MEAS_ERROR_MISMATCH},
        {"another hysteresis", TraceOf(f), &narrow, MEAS_ERROR_MISMATCH},
        {"another level method", TraceOf(f), &minmax, MEAS_ERROR_MISMATCH},
        {"options out of range", TraceOf(f), &outOfRange, MEAS_ERROR_OPTION},
        {"no samples", with([](MeasTrace &t) { t.samples = nullptr; }), nullptr, MEAS_ERROR_NULL_POINTER},
        {"one sample", with([](MeasTrace &t) { t.count = 1; }), nullptr, MEAS_ERROR_SAMPLE_COUNT},
        {"no sample interval", with([](MeasTrace &t) { t.sampleInterval = NAN; }), nullptr, MEAS_ERROR_SCALE},
    };
    for (const Refused &c : cases) {
        const MeasStatistics before = stats;
        MeasResults results{}, untouched{};
        // A nonzero fill makes any write visible, even one that only clears the results.
        std::memset(&results, 0x5a, sizeof results);
        std::memset(&untouched, 0x5a, sizeof untouched);
        EXPECT_EQ(measStatisticsAdd(&stats, &c.trace, c.options, &results), c.error) << c.what;
        EXPECT_EQ(std::memcmp(&before, &stats, sizeof stats), 0) << c.what;
        EXPECT_EQ(std::memcmp(&results, &untouched, sizeof results), 0) << c.what;
    }
    EXPECT_EQ(measStatisticsAdd(nullptr, &first, nullptr, nullptr), MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measStatisticsAdd(&stats, nullptr, nullptr, nullptr), MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measStatisticsReset(nullptr), MEAS_ERROR_NULL_POINTER);

    // A full record takes no more frames rather than wrapping its counts.
    MeasStatistics full = stats;
    // Set by hand, as adding that many frames is impractical. One more would wrap the count to 0.
    // The settings still match, so the refusal comes from the full count.
    full.frames = UINT32_MAX;
    EXPECT_EQ(measStatisticsAdd(&full, &first, nullptr, nullptr), MEAS_ERROR_INDEX);
    EXPECT_EQ(full.frames, UINT32_MAX);

    // After a reset the next frame's settings are the record's.
    ASSERT_EQ(measStatisticsReset(&stats), MEAS_OK);
    EXPECT_EQ(stats.frames, 0u);
    EXPECT_EQ(stats.values[MEAS_FREQUENCY].count, 0u);
    // The same doubled interval was refused as a mismatch above; after the reset it is accepted.
    const MeasTrace other = with([](MeasTrace &t) { t.sampleInterval *= 2; });
    EXPECT_EQ(measStatisticsAdd(&stats, &other, nullptr, nullptr), MEAS_OK);
    EXPECT_EQ(stats.sampleInterval, other.sampleInterval);
}

// One value at a time: numbers as the frames' quantities are, angles by
// their turn nearest the mean.
TEST(StatisticsTest, SingleValuesAndAnglesAroundTheHalfTurn) {
    // A turn of 0 means plain numbers; otherwise it is the full circle in the values' unit, 360 or
    // 2 pi.
    struct Case {
        const char *what;
        double turn;
        std::vector<double> values;
        double mean, minimum, maximum, deviation;
    };
    // Two values d apart lie d / 2 either side of their mean, so their sample deviation is d /
    // sqrt(2).
    const double sd2 = std::sqrt(2.0);  // of two values 2 apart
    // In the fourth case 179 counts as -181 and 177 as -183, giving a mean of -181. That comes
    // back as 179, and the extremes -183 and -179 move by the same turn to 177 and 181. Extremes
    // may therefore lie outside +-180.
    const Case cases[] = {
        {"numbers", 0.0, {179.0, -179.0}, 0.0, -179.0, 179.0, 358.0 / sd2},
        {"angles across +-180", 360.0, {179.0, -179.0}, 180.0, 179.0, 181.0, 2.0 / sd2},
        {"angles across 0", 360.0, {1.0, -1.0}, 0.0, -1.0, 1.0, 2.0 / sd2},
        {"a mean past -180 comes back", 360.0, {-179.0, 179.0, 177.0}, 179.0, 177.0, 181.0, 2.0},
        {"turns apart are one angle", 360.0, {10.0, 370.0, -350.0}, 10.0, 10.0, 10.0, 0.0},
        {"radians", 2 * std::numbers::pi, {3.1, -3.1}, std::numbers::pi, 3.1, 2 * std::numbers::pi - 3.1, (2 * std::numbers::pi - 6.2) / sd2},
    };
    for (const Case &c : cases) {
        // A zeroed statistic is a valid empty one, so no reset is needed here.
        MeasStatistic s{};
        for (const double v : c.values) {
            const MeasValue value{v, MEAS_STATUS_VALID, 0};
            ASSERT_EQ(measStatisticAdd(&s, &value, c.turn), MEAS_OK) << c.what;
        }
        EXPECT_EQ(s.count, c.values.size()) << c.what;
        EXPECT_NEAR(s.mean, c.mean, 1e-9) << c.what;
        EXPECT_NEAR(s.minimum, c.minimum, 1e-9) << c.what;
        EXPECT_NEAR(s.maximum, c.maximum, 1e-9) << c.what;
        EXPECT_NEAR(s.deviation, c.deviation, 1e-9) << c.what;
        // The last value stays as it was given, not moved by a turn: -350 in the fifth case,
        // although it counts as 10.
        EXPECT_EQ(s.last, c.values.back()) << c.what;
    }

    // A value that is not valid is counted under its status only.
    MeasStatistic s{};
    const MeasValue valid{90.0, MEAS_STATUS_VALID, 0}, noisy{-90.0, MEAS_STATUS_NOISE, 0};
    ASSERT_EQ(measStatisticAdd(&s, &valid, 360.0), MEAS_OK);
    ASSERT_EQ(measStatisticAdd(&s, &noisy, 360.0), MEAS_OK);
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.mean, 90.0);
    EXPECT_EQ(s.statuses[MEAS_STATUS_NOISE], 1u);
    EXPECT_EQ(s.lastStatus, MEAS_STATUS_NOISE);

    // Refusals leave the statistic as it was.
    const MeasStatistic before = s;
    EXPECT_EQ(measStatisticAdd(nullptr, &valid, 0.0), MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measStatisticAdd(&s, nullptr, 0.0), MEAS_ERROR_NULL_POINTER);
    // The value itself is valid, so only the negative, NaN or infinite turn can cause the refusal.
    for (const double turn : {-360.0, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(measStatisticAdd(&s, &valid, turn), MEAS_ERROR_OPTION) << turn;
    }
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}

}  // namespace
