/*
 * Drives sdChannelDataBuffer through hold, linear and sin(x)/x reconstruction and the plain record
 * copy, and checks the factor, trigger geometry and coefficient tables behind them. The targeted
 * tests pick a factor with FactorA or FactorB, render through Rebuild and compare chosen entries
 * with positions worked out by hand. The parameterized suite at the end compares whole buffers
 * with a plain rendering, both into a separate destination and in place. Coefficient tables and
 * their build count outlive a single test, so the table tests compare counts with a starting value
 * and not with absolute numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "processing/reconstruct.h"
#include "processing/sinc_table.h"
#include "tests/oracles/plain_reconstruct.h"
#include "tests/sdk/processing/processing_checks.h"
#include "tests/sdk/processing/random_frames.h"

namespace {

using testframes::MakeFrame;
using testframes::SameWords;
using testframes::Shape;

// Words in one captured frame. Time bases 0 to 9 reconstruct from this many, whatever the output
// length.
constexpr size_t kFrame = 10240;
constexpr uint16_t kGuard = 0xA5A5;

// captureChannels / triggerSource pairs that select each factor.
ControlData FactorA(uint16_t timeDiv, uint16_t hTriggerPos, uint16_t bufferSize = 10) {
    // triggerSource comes first in the initializer, captureChannels second. Both channels with
    // trigger source 0 select the larger factor, 2000 at time base 0.
    return ControlData{0, 2, timeDiv, hTriggerPos, bufferSize, 0};
}
// Differs from FactorA only in trigger source 2, which gives a factor 1.6 times smaller at each
// time base: 1250 against 2000, 1.25 against 2.
ControlData FactorB(uint16_t timeDiv, uint16_t hTriggerPos, uint16_t bufferSize = 10) {
    return ControlData{2, 2, timeDiv, hTriggerPos, bufferSize, 0};
}

// Up to time base 9 the length follows the time base alone and equals N of the trigger geometry.
// Above that bufferSize decides, and any value but 10 means the long record.
size_t OutputEntries(const ControlData &c) {
    if (c.timeDiv <= 4) return 32768;
    if (c.timeDiv <= 9) return 10240;
    return c.bufferSize == 10 ? 10240 : 32768;
}

// Runs the export on an exact-size source into a destination of the expected
// length and checks that nothing past it was written.
std::vector<uint16_t> Rebuild(const ControlData &c, uint16_t mode,
                              const std::vector<uint16_t> &source, uint16_t *result = nullptr) {
    const size_t n = OutputEntries(c);
    // Eight guard words follow the expected output, so a write just past the end shows up as a
    // changed guard.
    std::vector<uint16_t> destination(n + 8, kGuard);
    const uint16_t r = sdChannelDataBuffer(&c, mode, destination.data(), source.data());
    if (result) *result = r;
    for (size_t i = n; i < destination.size(); ++i) EXPECT_EQ(destination[i], kGuard) << i;
    // The guards are cut off so that callers can compare the result with a whole vector, length
    // included.
    destination.resize(n);
    return destination;
}

std::vector<uint16_t> NoiseFrame(uint32_t seed) {
    return MakeFrame(Shape::Noise, seed, kFrame, kFrame);
}

TEST(ReconstructionFactor, FollowsTheTableAndTheChannelSelection) {
    // Every factor here is exact in binary, 12.5 and 1.25 included, so the doubles can be compared
    // for equality.
    const double a[10] = {2000, 800, 400, 200, 80, 40, 20, 8, 4, 2};
    const double b[10] = {1250, 500, 250, 125, 50, 25, 12.5, 5, 2.5, 1.25};
    struct Selection {
        const char *description;
        uint16_t captureChannels;
        uint16_t triggerSource;
        bool expectA;
    };
    // The larger factor needs both channels and trigger source 0 or 1. Either condition alone is
    // not enough: selector 3 with source 1 still takes the smaller one.
    const Selection selections[] = {
        {"both channels, trigger CH1", 2, 0, true},
        {"both channels, trigger CH2", 2, 1, true},
        {"both channels, trigger source 2", 2, 2, false},
        {"CH1 only", 0, 0, false},
        {"selector 3", 3, 1, false},
    };
    for (uint16_t timeDiv = 0; timeDiv <= 9; ++timeDiv) {
        for (const Selection &s : selections) {
            const ControlData c{s.triggerSource, s.captureChannels, timeDiv, 50, 10, 0};
            EXPECT_EQ(sdk::ReconstructionFactor(&c), s.expectA ? a[timeDiv] : b[timeDiv])
                << s.description << " at time base " << timeDiv;
        }
    }
}

// S is the trigger's sample in the frame, Q its position in the work record of N entries. At 77 %,
// 10240 x 0.77 = 7884.8 and 32768 x 0.77 = 25231.36 both round down. The minimum of 40 applies
// after the offset, so 0 % at time base 5 gives 40 and not 46. Time bases 5 to 9 have Q equal to
// S, while below 5 the minimum leaves Q at 0.
TEST(TriggerGeometry, PlacesTheTriggerSampleAndItsWorkIndex) {
    struct Case {
        const char *description;
        uint16_t timeDiv, hTriggerPos;
        int32_t s, q, n;
    };
    const Case cases[] = {
        {"0 % is raised to the minimum 40", 0, 0, 40, 0, 32768},
        {"1 %", 3, 1, 102, 327, 32768},
        {"50 %", 0, 50, 5120, 16384, 32768},
        {"77 %", 4, 77, 7884, 25231, 32768},
        {"100 % ends on the last sample", 2, 100, 10239, 32767, 32768},
        {"above 100 counts as 100", 1, 150, 10239, 32767, 32768},
        {"65535 counts as 100", 0, 65535, 10239, 32767, 32768},
        {"offset 6 before the minimum", 5, 0, 40, 40, 10240},
        {"offset 6", 5, 50, 5126, 5126, 10240},
        {"offset 6 past the frame", 7, 100, 10245, 10245, 10240},
        {"offset 12", 8, 50, 5132, 5132, 10240},
        {"offset 12 past the frame", 8, 100, 10251, 10251, 10240},
        {"no offset at 9", 9, 100, 10239, 10239, 10240},
        {"minimum at 9", 9, 0, 40, 40, 10240},
    };
    for (const Case &c : cases) {
        const sdk::TriggerGeometry g = sdk::ComputeTriggerGeometry(c.timeDiv, c.hTriggerPos);
        EXPECT_EQ(g.s, c.s) << c.description;
        EXPECT_EQ(g.q, c.q) << c.description;
        EXPECT_EQ(g.n, c.n) << c.description;
    }
}

TEST(ChannelDataBuffer, ReturnsTheTimeBaseAndForcesLinearFromFour) {
    const std::vector<uint16_t> source = NoiseFrame(1);
    uint16_t result = 99;
    Rebuild(FactorA(0, 50), 0, source, &result);
    EXPECT_EQ(result, 0);
    Rebuild(FactorA(9, 50), 0, source, &result);
    EXPECT_EQ(result, 9);

    // The mode is ignored from time base 4 on, and any value but 0 and 2 is sin(x)/x.
    EXPECT_EQ(Rebuild(FactorA(5, 50), 0, source), Rebuild(FactorA(5, 50), 2, source));
    // Time base 4 still has the long output, but its mode is already ignored.
    EXPECT_EQ(Rebuild(FactorA(4, 30), 1, source), Rebuild(FactorA(4, 30), 2, source));
    EXPECT_EQ(Rebuild(FactorA(3, 50), 7, source), Rebuild(FactorA(3, 50), 1, source));
    // Below time base 4 the mode must matter; without this check the equalities above would also
    // hold for an export that ignored it everywhere.
    EXPECT_NE(Rebuild(FactorA(3, 50), 0, source), Rebuild(FactorA(3, 50), 2, source));
}

TEST(ChannelDataBuffer, CopiesTheRecordAboveTimeBaseNine) {
    struct Case {
        const char *description;
        uint16_t timeDiv, bufferSize;
        size_t words;
    };
    const Case cases[] = {
        {"short record", 12, 10, 10240},
        {"bufferSize 3 is the long record", 12, 3, 32768},
        {"bufferSize 0 is the long record", 10, 0, 32768},
        {"largest time base word", 65535, 10, 10240},
    };
    for (const Case &c : cases) {
        // Words over the full 16 bits reveal any clamping or narrowing during the copy.
        const std::vector<uint16_t> source = MakeFrame(Shape::WideWords, 7, c.words, c.words);
        uint16_t result = 0;
        const std::vector<uint16_t> out =
            Rebuild(ControlData{0, 2, c.timeDiv, 50, c.bufferSize, 0}, 0, source, &result);
        // The copy reports 1, not the time base.
        EXPECT_EQ(result, 1) << c.description;
        EXPECT_EQ(out, source) << c.description;  // entry 1 keeps its own sample
        // The first two source words must differ, or the comparison above could not tell whether
        // entry 1 had been overwritten with entry 0.
        EXPECT_NE(out[0], out[1]) << c.description;
    }
}

TEST(LinearReconstruction, HalvesBetweenSamplesAtFactorTwo) {
    const std::vector<uint16_t> src = NoiseFrame(2);
    const std::vector<uint16_t> out = Rebuild(FactorA(9, 50), 2, src);
    // At 50 % both S and Q are 5120, so entry 5120 is the trigger sample and each further sample
    // lies two entries on. The last step, k = 2559, ends on entry 10239.
    for (int k = 0; 5121 + 2 * k <= 10239; ++k) {
        ASSERT_EQ(out[5120 + 2 * k], src[5120 + k]) << k;
        // The midpoint drops its fraction: samples 200 and 31 give 115.
        ASSERT_EQ(out[5121 + 2 * k], (src[5120 + k] + src[5121 + k]) / 2) << k;
    }
    // The same walk towards the start. The loop stops at entry 2 because entries 0 and 1 follow a
    // rule of their own, checked below.
    for (int k = 0; 5120 - 2 * k >= 2; ++k) {
        ASSERT_EQ(out[5120 - 2 * k], src[5120 - k]) << k;
        if (5119 - 2 * k >= 2) {
            ASSERT_EQ(out[5119 - 2 * k], (src[5120 - k] + src[5119 - k]) / 2) << k;
        }
    }
    EXPECT_EQ(out[2], src[2561]);
    EXPECT_EQ(out[0], 0);  // work position 0 is never written
    // Entry 1 takes the value of entry 0, so the midpoint that would fall here does not appear.
    EXPECT_EQ(out[1], 0);
}

TEST(LinearReconstruction, TriggerAtTheEndOfTheFrame) {
    const std::vector<uint16_t> src = NoiseFrame(3);
    const std::vector<uint16_t> nine = Rebuild(FactorA(9, 100), 2, src);
    // S and Q are both 10239 here, so the whole output is built backwards from the last sample.
    EXPECT_EQ(nine[10239], src[10239]);
    EXPECT_EQ(nine[10238], (src[10239] + src[10238]) / 2);
    EXPECT_EQ(nine[10237], src[10238]);

    // S = 10245 lies past the frame: the clamped reads repeat its last sample.
    const std::vector<uint16_t> five = Rebuild(FactorA(5, 100), 2, src);
    // Factor 40 puts sample 10239, six before the trigger, on entry 10245 - 6 x 40 = 10005. From
    // there on both neighbours of every entry read as that sample.
    for (int i = 10005; i <= 10239; ++i) ASSERT_EQ(five[i], src[10239]) << i;
}

TEST(LinearReconstruction, TriggerAtZeroSitsOnEntryForty) {
    const std::vector<uint16_t> src = NoiseFrame(4);
    // The minimum of 40 absorbs the offsets of 6 and 12, so S and Q are 40 at all five time bases
    // and the sample keeps its index whatever the factor.
    for (uint16_t timeDiv = 5; timeDiv <= 9; ++timeDiv) {
        const std::vector<uint16_t> out = Rebuild(FactorA(timeDiv, 0), 2, src);
        EXPECT_EQ(out[40], src[40]) << timeDiv;
    }
}

// Positions of one sample value in a hold output.
std::vector<size_t> PositionsOf(const std::vector<uint16_t> &out, uint16_t value) {
    // Indices come out ascending, so front and back are the ends of a run, and a size of back -
    // front + 1 means it has no gaps.
    std::vector<size_t> at;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == value) at.push_back(i);
    }
    return at;
}

TEST(HoldReconstruction, RepeatsEachSampleFactorTimes) {
    // Distinct words make every sample's run visible.
    std::vector<uint16_t> src(kFrame);
    // Values run from 1000 to 11239, clear of 0, so entries left at zero are not counted as part
    // of a run.
    for (size_t i = 0; i < kFrame; ++i) src[i] = static_cast<uint16_t>(1000 + i);

    const std::vector<uint16_t> a = Rebuild(FactorA(0, 50), 0, src);
    const std::vector<size_t> trigger = PositionsOf(a, src[5120]);
    // The trigger sample is held in both directions from entry 5120: 1999 entries on each side
    // plus its own make 3999. Its neighbours get 2000 each.
    ASSERT_EQ(trigger.size(), 3999u);
    EXPECT_EQ(trigger.front(), 3121u);
    EXPECT_EQ(trigger.back(), 7119u);
    const std::vector<size_t> after = PositionsOf(a, src[5121]);
    EXPECT_EQ(after.size(), 2000u);
    EXPECT_EQ(after.front(), 7120u);
    const std::vector<size_t> before = PositionsOf(a, src[5119]);
    EXPECT_EQ(before.front(), 1121u);
    EXPECT_EQ(before.back(), 3120u);

    // Factor B: 1250, so the trigger sample fills 2 x 1250 - 1 entries.
    EXPECT_EQ(PositionsOf(Rebuild(FactorB(0, 50), 0, src), src[5120]).size(), 2499u);
}

TEST(HoldReconstruction, EntriesBeforeTheWorkRecordAreZero) {
    std::vector<uint16_t> src(kFrame, 200);
    // With S = 40 and Q = 0, work position 0 lands on entry 40, and the 40 entries before it have
    // no work position behind them.
    const std::vector<uint16_t> out = Rebuild(FactorA(0, 0), 0, src);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[40], 200);
}

TEST(SincReconstruction, FrameSamplesLandOnMultiplesOfTheFactor) {
    const std::vector<uint16_t> src = MakeFrame(Shape::ClippedSine, 5, kFrame, kFrame);
    const std::vector<uint16_t> out = Rebuild(FactorA(3, 50), 1, src);
    // cnt 164, pre 82, start 5038: source[5038 + j] on entry 200 j - 11264.
    for (int j = 57; j < 164; ++j) ASSERT_EQ(out[200 * j - 11264], src[5038 + j]) << j;
    // The trigger sample is j = 82, on 200 x 82 - 11264 = 5136. It misses entry 5120 by 16 because
    // samples sit on multiples of 200 and work position 16384 is not one.
    EXPECT_EQ(out[5136], src[5120]);

    // Factor 125: cnt 263, pre 131, start 4989; the trigger sample on entry 5111.
    const std::vector<uint16_t> b = Rebuild(FactorB(3, 50), 1, src);
    // Here j = 91 is the first to land inside the output, on entry 111.
    for (int j = 91; j < 263; ++j) ASSERT_EQ(b[125 * j - 11264], src[4989 + j]) << j;
    EXPECT_EQ(b[5111], src[5120]);
}

TEST(SincReconstruction, ClippedRunsStayFlatAndStepsRing) {
    // Factor 200 at 50 %: frame sample 5038 + j on entry 200 j - 11264.
    std::vector<uint16_t> src(kFrame, 30);
    // Runs at 255 and at 0 count as clipped; the later step to 250 stays below the rail, so it is
    // free to ring.
    for (int i = 5100; i < 5110; ++i) src[i] = 255;
    for (int i = 5130; i < 5140; ++i) src[i] = 0;
    for (int i = 5160; i < 5200; ++i) src[i] = 250;  // a step up from 30 at 5160
    const std::vector<uint16_t> out = Rebuild(FactorA(3, 50), 1, src);
    // Sample 5100, for example, lands on entry 200 x 62 - 11264 = 1136.
    auto entry = [](int sample) { return 200 * (sample - 5038) - 11264; };

    // The range includes the entries between the clipped samples, where an ordinary sin(x)/x sum
    // would ripple around the rail.
    for (int i = entry(5100); i <= entry(5109); ++i) ASSERT_EQ(out[i], 255) << i;
    for (int i = entry(5130); i <= entry(5139); ++i) ASSERT_EQ(out[i], 0) << i;
    // Around the step: overshoot above 255 and undershoot below 0 (stored as 65536 + v).
    bool overshoot = false, undershoot = false;
    for (int i = entry(5150); i < entry(5170); ++i) {
        // The upper bound of 512 keeps wrapped negative values, which start at 65280, from passing
        // as overshoot. An undershoot of -5 is stored as 65531.
        overshoot |= out[i] > 255 && out[i] < 512;
        undershoot |= out[i] >= 65536 - 256;
    }
    EXPECT_TRUE(overshoot);
    EXPECT_TRUE(undershoot);
}

TEST(ChannelDataBuffer, EntryOneRepeatsEntryZeroAfterEveryReconstruction) {
    const std::vector<uint16_t> src = MakeFrame(Shape::ClippedSine, 6, kFrame, kFrame);
    for (uint16_t timeDiv = 0; timeDiv <= 9; ++timeDiv) {
        for (uint16_t mode : {0, 1, 2}) {
            for (uint16_t pos : {10, 50, 90}) {
                const std::vector<uint16_t> out = Rebuild(FactorA(timeDiv, pos), mode, src);
                ASSERT_EQ(out[1], out[0]) << timeDiv << " " << mode << " " << pos;
                // From time base 5 on S equals Q, so entry 0 is work position 0, which linear
                // leaves unwritten. Below that the record is shifted: at 50 % entry 0 shows work
                // position 11264 and may hold any value.
                if (timeDiv >= 5) {
                    ASSERT_EQ(out[0], 0) << timeDiv;
                }
            }
        }
    }
}

TEST(SincTable, EachFactorIsBuiltOnceAndKept) {
    const std::vector<uint16_t> src = NoiseFrame(8);
    // Both factors of time bases 0 and 3 have been used, whatever ran before.
    for (uint16_t timeDiv : {0, 3}) {
        Rebuild(FactorA(timeDiv, 50), 1, src);
        Rebuild(FactorB(timeDiv, 50), 1, src);
    }
    // Counted only after the four factors 2000, 1250, 200 and 125 have been used, so the result
    // does not depend on which tests ran earlier.
    const uint64_t start = sdk::SincTableBuildCount();
    const std::vector<uint16_t> first = Rebuild(FactorA(3, 50), 1, src);

    // Changing factors back and forth builds nothing, and a kept table gives
    // what it gave before.
    for (int round = 0; round < 3; ++round) {
        Rebuild(FactorB(3, 50), 1, src);
        Rebuild(FactorA(0, 50), 1, src);
        // Neither another trigger position nor another sin(x)/x mode value calls for a new table;
        // only the factor does.
        Rebuild(FactorB(0, 20), 9, src);
        EXPECT_EQ(Rebuild(FactorA(3, 50), 1, src), first);
    }
    // Hold, linear and the copy neither read nor build a table.
    Rebuild(FactorB(2, 50), 0, src);
    // Factor 250 is not among the four prepared above, so a table built needlessly here would
    // raise the count unless an earlier test had already made it.
    Rebuild(FactorB(2, 50), 2, src);
    Rebuild(ControlData{0, 2, 15, 50, 10, 0}, 1, src);
    EXPECT_EQ(sdk::SincTableBuildCount(), start);

    // A factor of a time base not used before gets its own table, once.
    Rebuild(FactorB(1, 50), 1, src);
    const uint64_t afterFirstUse = sdk::SincTableBuildCount();
    // An earlier test may already have used factor 500, so both no build and one build are
    // correct.
    EXPECT_LE(afterFirstUse, start + 1);
    Rebuild(FactorA(3, 50), 1, src);
    Rebuild(FactorB(1, 50), 1, src);
    EXPECT_EQ(sdk::SincTableBuildCount(), afterFirstUse);
}

TEST(SincTable, FactorsOutsideTheFactorTableShareOneSpareTable) {
    const sdk::SincTableState &a = sdk::PrepareSincTable(3000);
    // Copied by value, because the reference points at the spare table, whose weights are replaced
    // below.
    const double weight = a.Row(3)[17];
    // Read after the first call, which builds or not depending on what the spare table held
    // before.
    const uint64_t start = sdk::SincTableBuildCount();
    EXPECT_EQ(&sdk::PrepareSincTable(3000), &a);
    EXPECT_EQ(sdk::SincTableBuildCount(), start);
    EXPECT_EQ(&sdk::PrepareSincTable(4999), &a);  // rebuilt for the new factor
    EXPECT_EQ(sdk::SincTableBuildCount(), start + 1);
    // The spare table remembers one factor only, so returning to 3000 costs another build but must
    // reproduce the same weight.
    EXPECT_EQ(sdk::PrepareSincTable(3000).Row(3)[17], weight);
    EXPECT_EQ(sdk::SincTableBuildCount(), start + 2);
    // 2000 belongs to the factor table and has storage of its own. The count is not checked, since
    // this may be its first use.
    EXPECT_NE(&sdk::PrepareSincTable(2000), &a);
}

// Whole buffers against the plain rendering, per time base.
class ReconstructionMatchesPlain : public ::testing::TestWithParam<uint16_t> {};

// Hold and linear passes try every position from 0 to 100; sin(x)/x passes, which exist only on
// time bases 0 to 3, take a chosen list plus four drawn ones.
std::vector<uint16_t> TriggerPositions(uint16_t timeDiv, uint16_t mode) {
    std::vector<uint16_t> positions;
    const bool sinc = timeDiv <= 3 && mode != 0 && mode != 2;
    if (!sinc) {
        for (uint16_t p = 0; p <= 100; ++p) positions.push_back(p);
    } else {
        positions = {0, 1, 2, 3, 9, 33, 49, 50, 51, 76, 77, 78, 98, 99, 100};
        // Seeding from time base and mode repeats the same draws on every run, so a failing
        // position can be reproduced.
        std::mt19937 rng(timeDiv * 31u + mode);
        for (int i = 0; i < 4; ++i) positions.push_back(static_cast<uint16_t>(rng() % 101));
    }
    // Positions above 100 must render as 100 does.
    for (uint16_t p : {101, 160, 65535}) positions.push_back(p);
    return positions;
}

TEST_P(ReconstructionMatchesPlain, OnSeededFrames) {
    const uint16_t timeDiv = GetParam();
    const Shape shapes[] = {Shape::ClippedSine, Shape::Steps, Shape::Noise, Shape::WideWords};
    plain::SincTable plainTable;
    // Starting points 100003 apart keep the seeds of different time bases from overlapping, as
    // each uses well under a thousand.
    uint32_t seed = timeDiv * 100003u;

    if (timeDiv > 9) {
        for (uint16_t bufferSize : {10, 0, 3}) {
            const ControlData c{0, 2, timeDiv, 50, bufferSize, 0};
            const size_t n = OutputEntries(c);
            std::vector<uint16_t> src = MakeFrame(Shape::WideWords, ++seed, n, n);
            std::vector<uint16_t> expected(n);
            EXPECT_EQ(plain::ChannelDataBuffer(c, 0, expected.data(), src.data(), plainTable), 1);
            EXPECT_TRUE(SameWords(expected, Rebuild(c, 0, src)));
            // Source and destination are the same buffer here. This comes last because it writes
            // over src, and expected has been filled before it.
            EXPECT_EQ(sdChannelDataBuffer(&c, 0, src.data(), src.data()), 1);
            EXPECT_TRUE(SameWords(expected, src)) << "in place";
        }
        return;
    }

    // From time base 4 on the mode is ignored, so 0, 1 and 2 must all match the plain linear
    // result; below that, 9 stands for the remaining values.
    const std::vector<uint16_t> modes =
        timeDiv <= 3 ? std::vector<uint16_t>{0, 2, 1, 9} : std::vector<uint16_t>{0, 1, 2};
    for (bool factorA : {true, false}) {
        for (uint16_t mode : modes) {
            if (mode == 9 && !factorA) continue;  // one pass for "any other value"
            for (uint16_t pos : TriggerPositions(timeDiv, mode)) {
                SCOPED_TRACE(::testing::Message() << "factor " << (factorA ? "A" : "B")
                                                  << " mode " << mode << " position " << pos);
                const ControlData c = factorA ? FactorA(timeDiv, pos) : FactorB(timeDiv, pos);
                const size_t n = OutputEntries(c);
                ++seed;
                // Consecutive cases cycle through the four shapes. The seed's parity also picks
                // the call form below, so clipped sines and noise go to a separate destination,
                // steps and wide words in place.
                const std::vector<uint16_t> src =
                    MakeFrame(shapes[seed % 4], seed, kFrame, kFrame);
                std::vector<uint16_t> expected(n);
                const uint16_t plainResult =
                    plain::ChannelDataBuffer(c, mode, expected.data(), src.data(), plainTable);
                ASSERT_EQ(plainResult, timeDiv);
                if (seed % 2 == 0) {
                    ASSERT_TRUE(SameWords(expected, Rebuild(c, mode, src)));
                } else {
                    std::vector<uint16_t> shared(src);
                    // The buffer must hold the output, which is longer than the frame up to time
                    // base 4. The added words are guards, so a read past the frame that is not
                    // clamped to its last sample changes the result.
                    shared.resize(n, kGuard);
                    ASSERT_EQ(sdChannelDataBuffer(&c, mode, shared.data(), shared.data()), timeDiv);
                    ASSERT_TRUE(SameWords(expected, shared)) << "in place";
                }
            }
        }
    }
}

// The upper bound is excluded: 0 to 9 are reconstructed, 10 to 24 take the copy branch.
INSTANTIATE_TEST_SUITE_P(EveryTimeBase, ReconstructionMatchesPlain,
                         ::testing::Range<uint16_t>(0, 25));

}  // namespace
