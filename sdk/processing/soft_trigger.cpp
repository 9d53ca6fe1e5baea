#include "processing/soft_trigger.h"

#include <algorithm>
#include <cstring>

#include <SDKVarnokDLL/sdk_api.h>
#include "processing/soft_trigger_fast.h"

namespace sdk {
namespace {

constexpr uint16_t kFullTriggerPos = 100;
constexpr double kWindowSamplesPerPercent = 102.4;  // 10240 / 100

// Record samples windowStart .. windowStart + 10239 over entries 0..10239;
// entries whose sample would lie outside the record become 0.
void CutWindow(uint16_t *record, int32_t windowStart) {
    const int32_t first = std::clamp(-windowStart, 0, kSoftWindowSamples);
    const int32_t end = std::clamp(kSoftRecordSamples - windowStart, first, kSoftWindowSamples);
    if (end > first) {
        std::memmove(record + first, record + windowStart + first,
                     static_cast<size_t>(end - first) * sizeof(uint16_t));
    }
    std::fill(record, record + first, uint16_t{0});
    std::fill(record + end, record + kSoftWindowSamples, uint16_t{0});
}

}  // namespace

uint16_t NominalTriggerIndex(uint16_t hTriggerPos) {
    const uint16_t pos = std::min(hTriggerPos, kFullTriggerPos);
    const uint16_t t =
        static_cast<uint16_t>(static_cast<int32_t>(pos * kWindowSamplesPerPercent));
    return std::min<uint16_t>(t, kSoftWindowSamples - 1);
}

}  // namespace sdk

extern "C" {

SDK_API uint16_t SDK_CALL sdSoftFindTriggerPoint(uint16_t hTriggerPos, uint32_t /*unused*/,
                                                 int32_t level, uint16_t slope, uint16_t *record) {
    const int32_t t = sdk::NominalTriggerIndex(hTriggerPos);
    // Kept to 16 bits; formed unsigned so that no level overflows.
    const uint16_t searched =
        static_cast<uint16_t>(sdk::kLevelReference - static_cast<uint32_t>(level));
    const int32_t first = std::max(t, sdk::kNeighbourSpan);
    // The sample 40 past the last candidate, and the window cut around any
    // candidate, stay inside the record.
    const int32_t end = sdk::kSoftWindowSamples - t >= sdk::kSearchEndMargin
                            ? t + sdk::kSearchSpan
                            : t + sdk::kSearchSpan - sdk::kSearchEndMargin;
    const int32_t found = sdk::FindCrossing(record, first, end, searched, slope, t);
    sdk::CutWindow(record, found - t);
    return static_cast<uint16_t>(found);
}

SDK_API uint16_t SDK_CALL sdSoftFindTriggerPointCopy(uint16_t hTriggerPos, uint16_t foundIndex,
                                                     uint16_t *record) {
    const int32_t t = sdk::NominalTriggerIndex(hTriggerPos);
    sdk::CutWindow(record, static_cast<int32_t>(foundIndex) - t);
    return 1;
}

}  // extern "C"
