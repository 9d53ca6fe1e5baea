// Plain form of the decimation's group pairs, and the one-time choice of the
// variant that the fast form runs.
#include "processing/decimate_fast.h"

#include "processing/decimate_avx2.h"

namespace sdk {
namespace {

struct DecimationKernel {
    void (*decimateGroups)(const uint16_t *, int32_t, int32_t, uint16_t *);
    bool avx2;
};

DecimationKernel ChooseKernel() {
#if SDK_HAVE_AVX2_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return {DecimateGroupsAvx2, true};
#endif
    return {DecimateGroupsPlain, false};
}

// Chosen on first use rather than at load: loading the library runs nothing
// of the SDK's own.
const DecimationKernel &Kernel() {
    static const DecimationKernel kernel = ChooseKernel();
    return kernel;
}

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

void DecimateGroups(const uint16_t *window, int32_t groupSamples, int32_t groups,
                    uint16_t *pairs) {
    Kernel().decimateGroups(window, groupSamples, groups, pairs);
}

bool DecimationUsesAvx2() { return Kernel().avx2; }

}  // namespace sdk
