// The crossing scanner against a plain model of it: the scan to the far
// threshold followed by walks back to the passage's start and to the last
// two samples that straddle the mid level. Every crossing must agree to the
// bit (time, direction, passage), on dense and slow records, noisy ones,
// integer and half-code mid levels, no hysteresis, codes beyond the
// converter's range, and records that end inside a passage.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "measure/crossings.h"
#include "tests/libs/measure/synthetic_trace.h"

namespace {

using meas::Crossing;
using meas::CrossingScanner;
using meas::SampleCode;

// Tracks which side the signal was last on (state -1 low, +1 high) and records a crossing each
// time it reaches the opposite threshold. The fitted times come from the scanner class's own
// FitCrossing, so for those crossings the model works out independently only the passage's bounds
// and direction.
std::vector<Crossing> ModelCrossings(const std::vector<uint16_t> &r, double mid, double h) {
    const CrossingScanner fitter(r.data(), static_cast<uint32_t>(r.size()), mid, h);
    // The nearest whole codes strictly outside the hysteresis band. Mid 127.5 with h 20 spans
    // 107.5 to 147.5, giving 107 and 148; mid 128 with h 0 gives 127 and 129, so code 128 belongs
    // to neither side.
    const int low = static_cast<int>(std::ceil(mid - h)) - 1;
    const int high = static_cast<int>(std::floor(mid + h)) + 1;
    auto x = [&](uint32_t i) { return SampleCode(r[i]); };
    const uint32_t n = static_cast<uint32_t>(r.size());
    std::vector<Crossing> out;
    uint32_t i = 0;
    int state = 0;
    // Samples inside the band do not decide the starting side; a record that never leaves the band
    // yields no crossings.
    while (state == 0 && i < n) {
        const int c = x(i++);
        if (c <= low) state = -1;
        else if (c >= high) state = +1;
    }
    while (state != 0) {
        const bool rising = state < 0;
        while (i < n && (rising ? x(i) < high : x(i) > low)) ++i;
        // The record ended before the far threshold was reached, so the unfinished passage is
        // dropped.
        if (i >= n) break;
        const uint32_t to = i++;
        // The walk back needs no lower bound: the sample that set the current state lies before
        // "to" and is beyond the near threshold, so it stops there at the latest.
        uint32_t from = to - 1;
        while (rising ? x(from) > low : x(from) < high) --from;
        double t;
        if (out.size() < CrossingScanner::kFittedCrossings) {
            t = fitter.FitCrossing(from, to);
        } else {
            // Finds the last pair straddling mid, then interpolates: codes 120 and 140 around mid
            // 127.5 give k + 7.5 / 20 = k + 0.375.
            uint32_t k = to - 1;
            while (k > from && (rising ? x(k) > mid : x(k) < mid)) --k;
            const double a = x(k), b = x(k + 1);
            t = std::clamp(static_cast<double>(k) + (b != a ? (mid - a) / (b - a) : 0.5), static_cast<double>(k),
                           static_cast<double>(k + 1));
        }
        out.push_back({t, rising, from, to});
        // Having reached one side, the signal can next cross only the other way, so directions
        // alternate.
        state = rising ? +1 : -1;
    }
    return out;
}

struct Record {
    std::string name;
    std::vector<uint16_t> samples;
};

std::vector<Record> Records() {
    using meas_test::MakeTrace;
    using meas_test::TraceShape;
    using meas_test::Wave;
    std::vector<Record> records;
    auto add = [&](const char *name, TraceShape s) { records.push_back({name, MakeTrace(s)}); };
    add("sine, 6.25 samples a period", {.wave = Wave::kSine, .periodSamples = 6.25});
    add("sine, 3.1 samples a period", {.wave = Wave::kSine, .periodSamples = 3.1});
    add("sine, 4 periods, 10 % noise", {.wave = Wave::kSine, .periodSamples = 2560, .noiseCodes = 16});
    add("square, 10 % noise", {.wave = Wave::kSquare, .periodSamples = 2560, .noiseCodes = 16});
    add("triangle, 1 period", {.wave = Wave::kTriangle, .periodSamples = 10000, .amplitudeCodes = 200});
    add("sine, 40 samples a period, 2 codes noise", {.wave = Wave::kSine, .periodSamples = 40, .noiseCodes = 2});
    add("noise alone", {.wave = Wave::kNoise, .amplitudeCodes = 100});
    add("cut inside a passage", {.wave = Wave::kSine, .periodSamples = 4000, .phase = 0.9, .count = 2500});
    // Ringing past the converter's range: codes below 0 and above 255.
    std::vector<uint16_t> wide(4096);
    // Negative codes are stored as their 16-bit two's complement pattern: -100 becomes 65436.
    for (uint32_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<uint16_t>(static_cast<int16_t>(std::lround(128 + 300 * std::sin(i * 0.37))));
    records.push_back({"codes beyond the range", wide});
    return records;
}

TEST(CrossingScanner, AgreesWithTheWalkBackModelToTheBit) {
    const double mids[] = {127.5, 128.0, 100.25};
    // With mid 127.5, 48.5 puts the band's edges on whole codes, 79 and 176, which still count as
    // inside.
    const double hysteresis[] = {0.0, 1.0, 20.0, 48.5};
    for (const Record &rec : Records()) {
        for (double mid : mids) {
            for (double h : hysteresis) {
                SCOPED_TRACE(rec.name + ", mid " + std::to_string(mid) + ", hysteresis " + std::to_string(h));
                const std::vector<Crossing> want = ModelCrossings(rec.samples, mid, h);
                CrossingScanner scanner(rec.samples.data(), static_cast<uint32_t>(rec.samples.size()), mid, h);
                std::vector<Crossing> got;
                Crossing c;
                while (scanner.Next(c)) got.push_back(c);
                Crossing after;
                EXPECT_FALSE(scanner.Next(after));  // the end stays the end
                // Stops here on a mismatch, since the loop below indexes both lists by the same k.
                ASSERT_EQ(got.size(), want.size());
                for (size_t k = 0; k < got.size(); ++k) {
                    SCOPED_TRACE("crossing " + std::to_string(k));
                    // Comparing bit patterns allows no rounding difference, so the scanner must do
                    // the same arithmetic in the same order.
                    EXPECT_EQ(std::bit_cast<uint64_t>(got[k].time), std::bit_cast<uint64_t>(want[k].time));
                    EXPECT_EQ(got[k].rising, want[k].rising);
                    EXPECT_EQ(got[k].from, want[k].from);
                    EXPECT_EQ(got[k].to, want[k].to);
                }
            }
        }
    }
}

}  // namespace
