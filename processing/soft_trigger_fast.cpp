// Plain form of the software trigger's search, and the one-time choice of the
// variant that the fast form runs.
#include "processing/soft_trigger_fast.h"

#include <cstdlib>

#include "processing/soft_trigger.h"
#include "processing/soft_trigger_avx2.h"

namespace sdk {
namespace {

struct SearchKernel {
    int32_t (*findCrossing)(const uint16_t *, int32_t, int32_t, uint16_t, uint16_t, int32_t);
    bool avx2;
};

SearchKernel ChooseKernel() {
#if SDK_HAVE_AVX2_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return {FindCrossingAvx2, true};
#endif
    return {FindCrossingPlain, false};
}

// Chosen on first use rather than at load: loading the library runs nothing
// of the SDK's own.
const SearchKernel &Kernel() {
    static const SearchKernel kernel = ChooseKernel();
    return kernel;
}

}  // namespace

int32_t FindCrossingPlain(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                          uint16_t slope, int32_t notFound) {
    const bool rising = slope == kRisingSlope;
    for (int32_t i = first; i < end; ++i) {
        if (std::abs(static_cast<int32_t>(record[i]) - level) >= kLevelTolerance) continue;
        const uint16_t before = record[i - kNeighbourSpan];
        const uint16_t after = record[i + kNeighbourSpan];
        if (rising ? (before < level && after > level) : (before > level && after < level)) {
            return i;
        }
    }
    return notFound;
}

int32_t FindCrossing(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                     uint16_t slope, int32_t notFound) {
    return Kernel().findCrossing(record, first, end, level, slope, notFound);
}

bool SoftTriggerUsesAvx2() { return Kernel().avx2; }

}  // namespace sdk
