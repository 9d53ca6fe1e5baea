// The fast crossing search against the plain form: the same index on seeded
// records, for candidate runs of every length up to a few registers, with one
// planted crossing at every position of the run (or none), either slope, and
// levels at and near both ends of the 16-bit range; and on noise, where near
// misses abound. Every kernel set the processor can run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "processing/soft_trigger_fast.h"
#include "tests/support/kernel_sets.h"

namespace {

constexpr int32_t kSpan = 40;
constexpr int32_t kNotFound = -7;

struct Search {
    const std::vector<uint16_t> &record;
    int32_t first, end;
    uint16_t level, slope;
};

void ExpectSameIndex(const Search &s, const char *what) {
    const int32_t plain =
        sdk::FindCrossingPlain(s.record.data(), s.first, s.end, s.level, s.slope, kNotFound);
    for (sdk::KernelSet set : kernel_sets::VectorSets()) {
        EXPECT_EQ(sdk::FindCrossingOf(set)(s.record.data(), s.first, s.end, s.level, s.slope,
                                           kNotFound),
                  plain)
            << sdk::KernelSetName(set) << ", " << what << ": level " << s.level << ", slope "
            << s.slope << ", candidates " << s.first << " .. " << s.end - 1;
    }
}

// Every sample within the tolerance and on the level's upper side (lower
// side for a falling search), so that only the planted neighbour can make a
// crossing: at `at`, the sample 40 before is put on the other side.
std::vector<uint16_t> OneCrossing(std::mt19937 &random, size_t length, uint16_t level,
                                  bool rising, int32_t at) {
    std::vector<uint16_t> record(length);
    for (uint16_t &v : record) {
        const uint32_t step = random() % 10;  // 0..9 away, 0 being the level itself
        v = static_cast<uint16_t>(rising ? level + step : level - step);
    }
    if (at >= kSpan) {
        record[at - kSpan] = static_cast<uint16_t>(rising ? level - 3 : level + 3);
        record[at + kSpan] = static_cast<uint16_t>(rising ? level + 4 : level - 4);
    }
    return record;
}

TEST(SoftTriggerFast, PlantedCrossingsAreFoundAtTheSameIndex) {
    RecordProperty("kernel_sets", kernel_sets::Names(kernel_sets::VectorSets()));
    std::mt19937 random(0x5EED0041);
    const uint16_t levels[] = {0, 5, 9, 10, 127, 250, 65530, 65535};
    for (uint16_t level : levels) {
        for (uint16_t slope : {0, 1, 7}) {
            for (int32_t length = 0; length <= 50; ++length) {
                const int32_t first = kSpan;
                const int32_t end = first + length;
                const size_t size = static_cast<size_t>(end + kSpan);  // exact: nothing past
                for (int32_t at = first - 1; at < end; ++at) {  // first - 1: no crossing
                    const std::vector<uint16_t> record =
                        OneCrossing(random, size, level, slope == 0, at < first ? 0 : at);
                    ExpectSameIndex({record, first, end, level, slope}, "planted");
                }
            }
        }
    }
}

TEST(SoftTriggerFast, NoiseAroundTheLevelGivesTheSameIndex) {
    std::mt19937 random(0x5EED0042);
    for (int round = 0; round < 400; ++round) {
        const uint16_t level = static_cast<uint16_t>(random() % 65536);
        const int spread = 1 + static_cast<int>(random() % 40);
        std::vector<uint16_t> record(1000);
        for (uint16_t &v : record) {
            v = static_cast<uint16_t>(level + static_cast<int>(random() % (2 * spread + 1)) -
                                      spread);
        }
        const int32_t first = kSpan + static_cast<int32_t>(random() % 50);
        const int32_t end = first + static_cast<int32_t>(random() % (1000 - kSpan - first));
        ExpectSameIndex({record, first, end, level, static_cast<uint16_t>(random() % 2)}, "noise");
    }
}

}  // namespace
