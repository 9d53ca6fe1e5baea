/*
 * Checks the in-place trigger search on a 32768-sample record and the matching cut of the second
 * channel. The search returns an index F, and the samples from F - T on move to the front of the
 * record, where T is the entry the trigger position asks for. The first test fixes the crossing
 * rule on hand-built records, the next two feed an index to the copy function, and the last
 * compares both functions with the plain implementation on seeded records. The search has to run
 * first, because the copy takes the index it returns.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "tests/oracles/plain_soft_trigger.h"
#include "tests/sdk/processing/processing_checks.h"
#include "tests/sdk/processing/random_frames.h"

namespace {

using testframes::MakeFrame;
using testframes::SameWords;
using testframes::Shape;

constexpr int kRecord = 32768;
// The window covers entries 0..10239, so T is at most 10239 even at 100 %.
constexpr int kWindow = 10240;

// Random samples below 100 before `at` and from 160 on after it, with `at`
// itself on `crossing`: one rising crossing of 127 (level 128) and nothing
// else within 10 of it.
std::vector<uint16_t> RisingAt(int at, uint16_t crossing = 127, uint32_t seed = 1) {
    // The fixed seed gives the same record on each run, so a failing row can be repeated.
    std::mt19937 rng(seed);
    std::vector<uint16_t> r(kRecord);
    for (int i = 0; i < kRecord; ++i) {
        r[i] = static_cast<uint16_t>(i < at ? rng() % 100 : 160 + rng() % 96);
    }
    // An `at` equal to kRecord is allowed and plants nothing, which leaves a record below 100
    // throughout and so without a crossing.
    if (at >= 0 && at < kRecord) r[at] = crossing;
    return r;
}

// Mirrors RisingAt, so samples before `at` lie in 156..255 and those after it in 0..95. Sample
// `at` is left out of the mirroring and stays on 127, the L that the rows with level 128 search
// for.
std::vector<uint16_t> FallingAt(int at) {
    std::vector<uint16_t> r = RisingAt(at);
    for (int i = 0; i < kRecord; ++i) {
        if (i != at) r[i] = static_cast<uint16_t>(255 - r[i]);
    }
    return r;
}

// Entries 0..10239 are the record from F - T on; the rest is untouched.
void ExpectCut(const std::vector<uint16_t> &before, const std::vector<uint16_t> &after, int f,
               int t) {
    // Needs f >= t and f - t + kWindow <= kRecord, or the source range leaves the record. Starting
    // from a full copy of `before` makes the comparison cover the tail from entry 10240 on as
    // well.
    std::vector<uint16_t> expected(before);
    std::copy(before.begin() + (f - t), before.begin() + (f - t) + kWindow, expected.begin());
    EXPECT_TRUE(SameWords(expected, after));
}

// Level 128 searches for L = 127. A rising crossing at i needs a sample less than 10 away from L,
// with the sample 40 before strictly below L and the sample 40 after strictly above it; falling is
// the reverse. T is 10240 * position / 100, truncated and capped at 10239: 30 gives 3072, 99 gives
// 10137. When nothing qualifies the result is T itself.
TEST(SoftFindTriggerPoint, FindsTheFirstQualifyingCrossing) {
    struct Case {
        const char *description;
        uint16_t hTriggerPos;
        int32_t level;
        uint16_t slope;
        std::function<std::vector<uint16_t>()> record;
        // Equal to t in the rows where no crossing qualifies.
        int found;
        int t;
    };
    // The position rows pin both ends of the search. At 0 % it starts at 40, the first index with
    // a sample 40 before it. At 100 % a hit on 10238 would start the window at -1, so it is not
    // taken, and 32727 is refused although 32727 + 40 is still inside the record. At 99 % index
    // 32664 puts the window on 22527..32766.
    const Case cases[] = {
        {"50 %: window 3880..14119", 50, 128, 0, [] { return RisingAt(9000); }, 9000, 5120},
        {"0 %: crossing on entry 0", 0, 128, 0, [] { return RisingAt(300); }, 300, 0},
        {"0 %: first candidate is 40", 0, 128, 0, [] { return RisingAt(40); }, 40, 0},
        {"100 %: last candidate 32726", 100, 128, 0, [] { return RisingAt(32726); }, 32726,
         10239},
        {"100 %: 32727 is past the span", 100, 128, 0, [] { return RisingAt(32727); }, 10239,
         10239},
        {"100 %: before the nominal index", 100, 128, 0, [] { return RisingAt(10238); }, 10239,
         10239},
        {"above 100 counts as 100", 250, 128, 0, [] { return RisingAt(20000); }, 20000, 10239},
        {"99 %: span not shortened at T 10137", 99, 128, 0, [] { return RisingAt(32664); },
         32664, 10137},
        {"9 below L qualifies", 50, 128, 0, [] { return RisingAt(9000, 118); }, 9000, 5120},
        {"9 above L qualifies", 50, 128, 0, [] { return RisingAt(9000, 136); }, 9000, 5120},
        {"10 below L never qualifies", 50, 128, 0, [] { return RisingAt(9000, 117); }, 5120,
         5120},
        {"10 above L never qualifies", 50, 128, 0, [] { return RisingAt(9000, 137); }, 5120,
         5120},
        {"neighbour before equal to L", 50, 128, 0,
         [] {
             // 8960 is 9000 - 40. Equality is not a crossing, and 8960 does not qualify in its
             // place, since its own neighbour 40 later is sample 9000, also 127.
             auto r = RisingAt(9000);
             r[8960] = 127;
             return r;
         },
         5120, 5120},
        {"neighbour after equal to L", 50, 128, 0,
         [] {
             // The mirror case: 9040 is the neighbour after 9000, and as a candidate itself it has
             // the 127 at 9000 as its neighbour before.
             auto r = RisingAt(9000);
             r[9040] = 127;
             return r;
         },
         5120, 5120},
        {"slope 0 ignores a falling crossing", 50, 128, 0, [] { return FallingAt(9000); }, 5120,
         5120},
        {"slope 1 finds a falling crossing", 50, 128, 1, [] { return FallingAt(9000); }, 9000,
         5120},
        {"any nonzero slope is falling", 50, 128, 7, [] { return FallingAt(9000); }, 9000, 5120},
        {"slope 1 ignores a rising crossing", 50, 128, 1, [] { return RisingAt(9000); }, 5120,
         5120},
        {"no crossing leaves the record", 30, 128, 0, [] { return RisingAt(kRecord); }, 3072,
         3072},
        {"level wraps in 16 bits", 50, 65536 + 128, 0, [] { return RisingAt(9000); }, 9000, 5120},
        {"lowest level: L = 255", 50, INT32_MIN, 1,
         [] {
             // The low 16 bits of INT32_MIN are 0, and L comes out as 255. Only sample 12000 is
             // within 10 of that, with 300 before it and 200 after it for the falling slope.
             std::vector<uint16_t> r(kRecord, 300);
             for (int i = 12000; i < kRecord; ++i) r[i] = 200;
             r[12000] = 255;
             return r;
         },
         12000, 5120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        const std::vector<uint16_t> before = c.record();
        std::vector<uint16_t> record(before);
        // The second argument is filled with a marker value; the expected results do not depend on
        // it.
        EXPECT_EQ(sdSoftFindTriggerPoint(c.hTriggerPos, 0xDEADBEEF, c.level, c.slope,
                                         record.data()),
                  c.found);
        ExpectCut(before, record, c.found, c.t);
        // Entry T of the cut must hold the sample found. With F equal to T the cut moves nothing,
        // so the whole record has to stay as it was.
        if (c.found != c.t) {
            EXPECT_EQ(record[c.t], before[c.found]);
        } else {
            EXPECT_EQ(record, before);
        }
    }
}

TEST(SoftFindTriggerPointCopy, AppliesTheSameCutToTheOtherRecord) {
    std::vector<uint16_t> trigger = RisingAt(9000);
    const std::vector<uint16_t> other = MakeFrame(Shape::WideWords, 3, kRecord, kRecord);
    std::vector<uint16_t> cut(other);
    // This call also cuts `trigger` in place; only the returned index is carried over to the other
    // record.
    const uint16_t f = sdSoftFindTriggerPoint(50, 0, 128, 0, trigger.data());
    EXPECT_EQ(sdSoftFindTriggerPointCopy(50, f, cut.data()), 1);
    EXPECT_EQ(cut[5120], other[9000]);
    ExpectCut(other, cut, 9000, 5120);

    std::vector<uint16_t> same(other);
    EXPECT_EQ(sdSoftFindTriggerPointCopy(50, 5120, same.data()), 1);
    EXPECT_EQ(same, other) << "foundIndex T keeps the record";
}

// Here F - T may fall outside the record on either side, so the expected entries are worked out
// one by one instead of through ExpectCut.
TEST(SoftFindTriggerPointCopy, EntriesWithoutARecordSampleAreZero) {
    const std::vector<uint16_t> other = MakeFrame(Shape::WideWords, 4, kRecord, kRecord);
    struct Case {
        const char *description;
        uint16_t hTriggerPos, foundIndex;
        int firstSample;  // record index behind entry 0
    };
    // First row: 100 - 5120 = -5020, so entries 0..5019 are zero. Second row: the window starts at
    // 24880, so entries from 7888 on are zero. In the last row only entry 10239 has a sample
    // behind it, sample 0.
    const Case cases[] = {
        {"window starts before the record", 50, 100, 100 - 5120},
        {"window ends past the record", 50, 30000, 30000 - 5120},
        {"window ends on the last sample", 100, 32767, 32767 - 10239},
        {"window entirely past the record", 0, 65535, 65535},
        {"foundIndex 0 at 100 %", 100, 0, -10239},
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> record(other);
        EXPECT_EQ(sdSoftFindTriggerPointCopy(c.hTriggerPos, c.foundIndex, record.data()), 1);
        for (int i = 0; i < kRecord; ++i) {
            const int from = c.firstSample + i;
            const uint16_t expected =
                i >= kWindow ? other[i] : (from >= 0 && from < kRecord ? other[from] : 0);
            ASSERT_EQ(record[i], expected) << c.description << " entry " << i;
        }
    }
}

TEST(SoftTriggerMatchesPlain, OnSeededRecords) {
    std::mt19937 rng(2024);
    std::vector<uint16_t> positions;
    for (uint16_t p = 0; p <= 100; ++p) positions.push_back(p);
    // Positions above 100 act as 100. 10240 * 639 / 100 is 65433 and still fits 16 bits, while 640
    // gives 65536 and does not.
    for (uint16_t p : {101, 639, 640, 65535}) positions.push_back(p);

    for (uint16_t pos : positions) {
        // All random values come from this one generator, so an added or reordered draw changes
        // the records and parameters of every later position.
        const uint32_t seed = rng();
        const Shape shape = seed % 3 == 0 ? Shape::Steps : Shape::ClippedSine;
        const std::vector<uint16_t> base = MakeFrame(shape, seed, kRecord, kRecord);
        const int32_t level = static_cast<int32_t>(40 + rng() % 180);
        const uint16_t slope = static_cast<uint16_t>(rng() % 3);
        SCOPED_TRACE(::testing::Message()
                     << "position " << pos << " level " << level << " slope " << slope);

        std::vector<uint16_t> expected(base), actual(base);
        const uint16_t f = plain::SoftFindTriggerPoint(pos, level, slope, expected.data());
        ASSERT_EQ(sdSoftFindTriggerPoint(pos, 0, level, slope, actual.data()), f);
        ASSERT_TRUE(SameWords(expected, actual));

        // The other channel with the index found, and with any index at all.
        const std::vector<uint16_t> other = MakeFrame(Shape::Noise, seed + 1, kRecord, kRecord);
        // From 43007 up the window lies wholly past the record at any position, as 43007 - 10239 =
        // 32768. The second index stays below 40000 to get more windows that overlap the record.
        const uint16_t anyIndex = static_cast<uint16_t>(rng());
        const uint16_t nearIndex = static_cast<uint16_t>(rng() % 40000);
        for (uint16_t index : {f, anyIndex, nearIndex}) {
            std::vector<uint16_t> expectedCopy(other), actualCopy(other);
            plain::SoftFindTriggerPointCopy(pos, index, expectedCopy.data());
            ASSERT_EQ(sdSoftFindTriggerPointCopy(pos, index, actualCopy.data()), 1);
            ASSERT_TRUE(SameWords(expectedCopy, actualCopy)) << "foundIndex " << index;
        }
    }
}

}  // namespace
