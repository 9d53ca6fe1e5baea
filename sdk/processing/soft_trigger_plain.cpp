// Plain form of the software trigger's search.
#include "processing/soft_trigger_fast.h"

#include <cstdlib>

#include "processing/soft_trigger.h"

namespace sdk {

int32_t FindCrossingPlain(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                          uint16_t slope, int32_t notFound) {
    const bool rising = slope == kRisingSlope;
    for (int32_t i = first; i < end; ++i) {
        // The level promotes to int, so a sample below it gives a negative difference instead of
        // wrapping. With level 100, samples 91 to 109 pass.
        if (std::abs(static_cast<int32_t>(record[i]) - level) >= kLevelTolerance) continue;
        const uint16_t before = record[i - kNeighbourSpan];
        const uint16_t after = record[i + kNeighbourSpan];
        // Both comparisons are strict: a neighbour exactly at the level rejects the candidate.
        if (rising ? (before < level && after > level) : (before > level && after < level)) {
            return i;
        }
    }
    return notFound;
}

}  // namespace sdk
