// The variant of the software trigger's search that the fast form runs, one
// per kernel set.
#include "processing/soft_trigger_fast.h"

#include "processing/soft_trigger_avx2.h"
#include "processing/soft_trigger_avx512.h"

namespace sdk {

FindCrossingKernel FindCrossingOf(KernelSet set) {
    switch (set) {
#if SDK_HAVE_AVX2_KERNELS
        case KernelSet::kAvx512: return FindCrossingAvx512;
        case KernelSet::kAvx2: return FindCrossingAvx2;
#endif
        default: return FindCrossingPlain;
    }
}

int32_t FindCrossing(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                     uint16_t slope, int32_t notFound) {
    // Chosen on first use rather than at load: loading the library runs
    // nothing of the SDK's own.
    static const FindCrossingKernel kernel = FindCrossingOf(ActiveKernelSet());
    return kernel(record, first, end, level, slope, notFound);
}

}  // namespace sdk
