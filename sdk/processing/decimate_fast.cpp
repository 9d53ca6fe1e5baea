// The variant of the decimation's group pairs that the fast form runs, one
// per kernel set.
#include "processing/decimate_fast.h"

#include "processing/decimate_avx2.h"
#include "processing/decimate_avx512.h"

namespace sdk {

DecimateGroupsKernel DecimateGroupsOf(KernelSet set) {
    switch (set) {
#if SDK_HAVE_AVX2_KERNELS
        case KernelSet::kAvx512: return DecimateGroupsAvx512;
        case KernelSet::kAvx2: return DecimateGroupsAvx2;
#endif
        default: return DecimateGroupsPlain;
    }
}

void DecimateGroups(const uint16_t *window, int32_t groupSamples, int32_t groups,
                    uint16_t *pairs) {
    // Chosen on first use rather than at load: loading the library runs
    // nothing of the SDK's own.
    static const DecimateGroupsKernel kernel = DecimateGroupsOf(ActiveKernelSet());
    kernel(window, groupSamples, groups, pairs);
}

}  // namespace sdk
