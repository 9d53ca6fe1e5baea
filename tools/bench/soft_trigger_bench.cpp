// sdSoftFindTriggerPoint on a 32768-sample record: with no crossing (every
// candidate lies within the tolerance of the level, none is a crossing, so
// the whole span is scanned with all three samples read) and with a rising
// crossing early in the span. The record's first 10240 entries are put back
// before each call, in both forms alike.
#include <cstring>

#include <SDKVarnokDLL/sdk_api.h>
#include "tools/bench/bench_support.h"
#include "tools/bench/plain_baselines.h"

namespace bench {
namespace {

constexpr int32_t kLevel = 128;  // searches for the code 127
constexpr uint16_t kSearched = 127;
constexpr uint16_t kHTriggerPos = 50;

using Find = uint16_t (*)(uint16_t, int32_t, uint16_t, uint16_t *);

uint16_t Sdk(uint16_t hTriggerPos, int32_t level, uint16_t slope, uint16_t *record) {
    return sdSoftFindTriggerPoint(hTriggerPos, 0, level, slope, record);
}

// Codes 127..131: all within the tolerance, never below the level.
std::vector<uint16_t> NoCrossing() {
    std::vector<uint16_t> record(32768);
    std::mt19937 random(31);
    for (uint16_t &v : record) v = static_cast<uint16_t>(kSearched + random() % 5);
    return record;
}

// The same, with a rising step through the level 300 samples past the
// nominal trigger index.
std::vector<uint16_t> EarlyCrossing() {
    std::vector<uint16_t> record = NoCrossing();
    for (size_t i = 0; i < 5120 + 300; ++i) record[i] = static_cast<uint16_t>(kSearched - 20);
    return record;
}

Body Search(Find find, std::vector<uint16_t> (*makeRecord)()) {
    return [=](benchmark::State &state) {
        const std::vector<uint16_t> pristine = makeRecord();
        std::vector<uint16_t> record = pristine;
        for (auto _ : state) {
            std::memcpy(record.data(), pristine.data(), 10240 * sizeof(uint16_t));
            benchmark::DoNotOptimize(find(kHTriggerPos, kLevel, SDK_SLOPE_RISING, record.data()));
            benchmark::ClobberMemory();
        }
    };
}

}  // namespace

void RegisterSoftTriggerBenchmarks() {
    RegisterPair("SoftFindTriggerPoint/no-crossing", Search(Sdk, NoCrossing),
                 Search(baseline::SoftFindTriggerPoint, NoCrossing));
    RegisterPair("SoftFindTriggerPoint/early-crossing", Search(Sdk, EarlyCrossing),
                 Search(baseline::SoftFindTriggerPoint, EarlyCrossing));
}

}  // namespace bench
