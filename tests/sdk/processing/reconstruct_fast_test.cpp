// The fast reconstruction loops against their plain forms, bit for bit: the
// sin(x)/x phase sums of one to six segments over every phase span up to a
// few blocks long and the spans of the factors in use, on seeded random taps
// with both the real coefficient table and random weights; linear segments
// of every short length either way; the hold fill over the geometry of every
// fast time base; the output narrowing over every short
// length and whole records of any 32-bit work entry. Every kernel set the
// processor can run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "processing/reconstruct.h"
#include "processing/reconstruct_fast.h"
#include "processing/sinc_table.h"
#include "tests/support/kernel_sets.h"

namespace {

constexpr int32_t kMarker = 0x5A5A5A5A;  // phases outside the span keep it

// A table of every phase with storage of its own, for weights of a test's
// choosing.
struct OwnedTable {
    static constexpr int32_t kStride = sdk::kSincColumns + 8;
    OwnedTable() : storage(size_t{sdk::kSincRows} * kStride), state{storage.data(), kStride, 5000.0} {}
    double &At(int r, int32_t o) { return state.Row(r)[o]; }
    std::vector<double> storage;
    sdk::SincTableState state;
};

std::vector<double> RandomTaps(std::mt19937 &random, uint32_t highest) {
    std::uniform_int_distribution<uint32_t> value(0, highest);
    std::vector<double> taps(sdk::kSincRows);
    for (double &t : taps) t = value(random);
    return taps;
}

// Phase spans [first, end): every short span at a few starts, and 1 .. ceil(f)
// for factors of the table, the largest the table holds included.
std::vector<std::pair<int32_t, int32_t>> Spans() {
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int32_t first : {0, 1, 2, 3, 5}) {
        for (int32_t length = 0; length <= 40; ++length) spans.push_back({first, first + length});
    }
    for (int32_t end : {2, 3, 5, 13, 125, 200, 250, 400, 500, 800, 1250, 2000, sdk::kSincColumns}) {
        spans.push_back({1, end});
    }
    return spans;
}

// Several segments at once, each with its own taps and its own points.
void ExpectSameSums(const std::vector<std::vector<double>> &taps,
                    const sdk::SincTableState &table, int32_t first, int32_t end) {
    const size_t stride = sdk::kSincColumns + 1;
    const auto sums = [&](sdk::SincSumsKernel kernel) {
        std::vector<int32_t> points(stride * taps.size(), kMarker);
        std::vector<sdk::SincSegment> segments;
        for (size_t k = 0; k < taps.size(); ++k) {
            segments.push_back({points.data() + k * stride, taps[k].data()});
        }
        kernel(segments.data(), taps.size(), table, first, end);
        return points;
    };
    const std::vector<int32_t> plain = sums(sdk::SincSegmentSumsPlain);
    for (sdk::KernelSet set : kernel_sets::VectorSets()) {
        ASSERT_EQ(sums(sdk::ReconstructionKernelsOf(set).sincSegmentSums), plain)
            << sdk::KernelSetName(set) << ", " << taps.size() << " segments, phases " << first
            << " .. " << end - 1;
    }
}

std::vector<std::vector<double>> RandomSegments(std::mt19937 &random, uint32_t highest) {
    // One to six: the fast forms take segments four at a time in places.
    std::vector<std::vector<double>> taps(1 + random() % 6);
    for (auto &t : taps) t = RandomTaps(random, highest);
    return taps;
}

TEST(ReconstructionFast, SincSumsMatchThePlainFormWithTheCoefficientTable) {
    RecordProperty("kernel_sets", kernel_sets::Names(kernel_sets::VectorSets()));
    std::mt19937 random(0x5EED0021);
    for (double factor : {125.0, 2000.0, 12.5, 4999.0}) {
        const sdk::SincTableState &table = sdk::PrepareSincTable(factor);
        for (const auto &[first, end] : Spans()) {
            if (end > std::ceil(factor)) continue;  // phases the factor does not have
            SCOPED_TRACE(::testing::Message() << "factor " << factor);
            // Codes (sums that ring past the rails) and any word.
            ExpectSameSums(RandomSegments(random, 255), table, first, end);
            ExpectSameSums(RandomSegments(random, 0xFFFF), table, first, end);
        }
    }
}

TEST(ReconstructionFast, SincSumsMatchThePlainFormWithRandomWeights) {
    // Weights of either sign and wide magnitude make every rounding of the
    // products and partial sums count, and push sums past 16 bits.
    std::mt19937 random(0x5EED0022);
    std::uniform_real_distribution<double> weight(-3.0, 3.0);
    OwnedTable table;
    for (int r = 0; r < sdk::kSincRows; ++r) {
        for (int32_t o = 0; o < sdk::kSincColumns; ++o) {
            table.At(r, o) = weight(random) * (random() % 4 == 0 ? 1e-7 : 1.0);
        }
    }
    for (const auto &[first, end] : Spans()) {
        ExpectSameSums(RandomSegments(random, 0xFFFF), table.state, first, end);
    }

    // Rows 0 and 20 cancel at 2^52, where every partial sum rounds to a whole
    // number: the result depends on the order of the adds and on each product
    // being rounded before its add, so any other tap order or a fused
    // multiply-add shows.
    std::uniform_real_distribution<double> fraction(-1.0, 1.0);
    for (int r = 0; r < sdk::kSincRows; ++r) {
        for (int32_t o = 0; o < sdk::kSincColumns; ++o) table.At(r, o) = fraction(random);
    }
    for (int32_t o = 0; o < sdk::kSincColumns; ++o) {
        table.At(0, o) = 4503599627370496.0;  // 2^52
        table.At(sdk::kSincRows - 1, o) = -4503599627370496.0;
    }
    for (const auto &[first, end] : Spans()) {
        std::vector<std::vector<double>> taps = RandomSegments(random, 255);
        for (auto &t : taps) t.front() = t.back() = 1.0;
        ExpectSameSums(taps, table.state, first, end);
    }
}

TEST(ReconstructionFast, LinearRunsMatchThePlainForm) {
    // Slopes as the segments make them, (b - a) / f for the factors of the
    // table, over every short run and the longest, in both directions.
    std::mt19937 random(0x5EED0025);
    const double factors[] = {2000, 1250, 800, 125, 80, 40, 25, 12.5, 8, 5, 4, 2.5, 2, 1.25};
    std::vector<int32_t> counts;
    for (int32_t c = 0; c <= 40; ++c) counts.push_back(c);
    counts.push_back(2000);
    for (double f : factors) {
        for (int32_t count : counts) {
            for (int32_t step : {1, -1}) {
                const int32_t a = static_cast<int32_t>(random() % 65536);
                const int32_t b = static_cast<int32_t>(random() % (random() % 2 ? 256 : 65536));
                const double slope = (b - a) / f;
                const int32_t first = step > 0 ? 3 : count + 3;
                std::vector<int32_t> plain(count + 7, kMarker);
                sdk::LinearRunPlain(plain.data(), first, step, count, a, slope);
                for (sdk::KernelSet set : kernel_sets::VectorSets()) {
                    std::vector<int32_t> fast(count + 7, kMarker);
                    sdk::ReconstructionKernelsOf(set).linearRun(fast.data(), first, step, count,
                                                                a, slope);
                    ASSERT_EQ(fast, plain) << sdk::KernelSetName(set) << ", factor " << f << ", "
                                           << count << " points, step " << step << ", from " << a
                                           << " to " << b;
                }
            }
        }
    }
}

TEST(ReconstructionFast, HoldFillMatchesThePlainForm) {
    // Whole-number factors (runs) and the others (plain), over the geometry of
    // every fast time base and trigger position and over random ones; the
    // source is long enough for any of them.
    std::mt19937 random(0x5EED0024);
    std::vector<uint16_t> source(60000);
    for (uint16_t &v : source) v = static_cast<uint16_t>(random());
    std::vector<sdk::TriggerGeometry> geometries;
    for (uint16_t timeDiv = 0; timeDiv <= 9; ++timeDiv) {
        for (uint16_t pos = 0; pos <= 100; pos += 7) {
            geometries.push_back(sdk::ComputeTriggerGeometry(timeDiv, pos));
        }
    }
    for (int i = 0; i < 40; ++i) {
        const int32_t n = 1 + static_cast<int32_t>(random() % 40000);
        const int32_t q = static_cast<int32_t>(random() % (n + 5));  // q may pass n
        geometries.push_back({static_cast<int32_t>(random() % 20000), q, n});
    }
    const double factors[] = {1, 2, 3, 7, 125, 200, 250, 400, 500, 800, 1250, 2000, 40000,
                              1.25, 2.5, 12.5, 0.75};
    for (double f : factors) {
        for (const sdk::TriggerGeometry &g : geometries) {
            std::vector<int32_t> plain(50000, kMarker), fast = plain;
            sdk::HoldFillPlain(plain.data(), source.data(), f, g.s, g.q, g.n);
            sdk::HoldFill(fast.data(), source.data(), f, g.s, g.q, g.n);
            ASSERT_EQ(fast, plain) << "factor " << f << ", S " << g.s << ", Q " << g.q << ", N "
                                   << g.n;
        }
    }
}

TEST(ReconstructionFast, NarrowingMatchesThePlainForm) {
    std::mt19937 random(0x5EED0023);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    for (size_t n : {10240u, 32768u, 32767u}) lengths.push_back(n);
    for (size_t n : lengths) {
        for (size_t offset = 0; offset < 3; ++offset) {
            std::vector<int32_t> work(n + offset);
            for (int32_t &w : work) w = static_cast<int32_t>(random());
            std::vector<uint16_t> plain(n + offset + 1, 0xA5A5);
            sdk::NarrowToSamplesPlain(plain.data() + offset, work.data() + offset, n);
            for (sdk::KernelSet set : kernel_sets::VectorSets()) {
                std::vector<uint16_t> fast(n + offset + 1, 0xA5A5);
                sdk::ReconstructionKernelsOf(set).narrowToSamples(fast.data() + offset,
                                                                  work.data() + offset, n);
                ASSERT_EQ(fast, plain) << sdk::KernelSetName(set) << ", length " << n
                                       << ", offset " << offset;
            }
        }
    }
}

}  // namespace
