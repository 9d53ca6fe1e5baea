// The variants of the reconstruction's hot loops that the fast forms run, one
// set of them per kernel set.
#include "processing/reconstruct_fast.h"

#include "processing/reconstruct_avx2.h"
#include "processing/reconstruct_avx512.h"

namespace sdk {
namespace {

// Chosen on first use rather than at load: loading the library runs nothing
// of the SDK's own.
const ReconstructionKernels &Kernels() {
    static const ReconstructionKernels kernels = ReconstructionKernelsOf(ActiveKernelSet());
    return kernels;
}

}  // namespace

ReconstructionKernels ReconstructionKernelsOf(KernelSet set) {
    switch (set) {
#if SDK_HAVE_AVX2_KERNELS
        case KernelSet::kAvx512:
            return {SincSegmentSumsAvx512, LinearRunAvx512, NarrowToSamplesAvx512};
        case KernelSet::kAvx2: return {SincSegmentSumsAvx2, LinearRunAvx2, NarrowToSamplesAvx2};
#endif
        default: return {SincSegmentSumsPlain, LinearRunPlain, NarrowToSamplesPlain};
    }
}

void SincSegmentSums(const SincSegment *segments, size_t count, const SincTableState &table,
                     int32_t firstPhase, int32_t phaseEnd) {
    Kernels().sincSegmentSums(segments, count, table, firstPhase, phaseEnd);
}

void LinearRun(int32_t *work, int32_t first, int32_t step, int32_t count, int32_t a,
               double slope) {
    Kernels().linearRun(work, first, step, count, a, slope);
}

void NarrowToSamples(uint16_t *destination, const int32_t *work, size_t count) {
    Kernels().narrowToSamples(destination, work, count);
}

}  // namespace sdk
