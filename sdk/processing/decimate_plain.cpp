// Plain form of the decimation's group pairs.
#include "processing/decimate_fast.h"

namespace sdk {
namespace {

// Smallest and largest sample of one group, each at its first occurrence,
// written in the order in which they occur.
void WriteGroupPair(const uint16_t *group, int32_t count, uint16_t *pair) {
    uint16_t low = group[0], high = group[0];
    int32_t lowAt = 0, highAt = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (group[i] < low) {
            low = group[i];
            lowAt = i;
        }
        if (group[i] > high) {
            high = group[i];
            highAt = i;
        }
    }
    const bool lowFirst = highAt > lowAt;
    pair[0] = lowFirst ? low : high;
    pair[1] = lowFirst ? high : low;
}

}  // namespace

void DecimateGroupsPlain(const uint16_t *window, int32_t groupSamples, int32_t groups,
                         uint16_t *pairs) {
    for (int32_t k = 0; k < groups; ++k) {
        WriteGroupPair(window + k * groupSamples, groupSamples, pairs + 2 * k);
    }
}

}  // namespace sdk
