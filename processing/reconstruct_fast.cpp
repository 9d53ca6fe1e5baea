// Plain forms of the reconstruction's hot loops, and the one-time choice of
// the variant that the fast forms run.
#include "processing/reconstruct_fast.h"

#include "processing/reconstruct_avx2.h"

namespace sdk {
namespace {

struct ReconstructionKernels {
    void (*sincSegmentSums)(const SincSegment *, size_t, const SincTableState &, int32_t, int32_t);
    void (*narrowToSamples)(uint16_t *, const int32_t *, size_t);
    bool avx2;
};

ReconstructionKernels ChooseKernels() {
#if SDK_HAVE_AVX2_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return {SincSegmentSumsAvx2, NarrowToSamplesAvx2, true};
#endif
    return {SincSegmentSumsPlain, NarrowToSamplesPlain, false};
}

// Chosen on first use rather than at load: loading the library runs nothing
// of the SDK's own.
const ReconstructionKernels &Kernels() {
    static const ReconstructionKernels kernels = ChooseKernels();
    return kernels;
}

}  // namespace

void SincSegmentSumsPlain(const SincSegment *segments, size_t count, const SincTableState &table,
                          int32_t firstPhase, int32_t phaseEnd) {
    for (size_t k = 0; k < count; ++k) {
        const double *taps = segments[k].taps;
        for (int32_t o = firstPhase; o < phaseEnd; ++o) {
            double sum = 0.0;
            for (int32_t r = 0; r < kSincRows; ++r) sum += taps[r] * table.sincTable[r][o];
            // Ringing below 0 is kept as a 16-bit two's-complement value.
            segments[k].points[o] = static_cast<int16_t>(static_cast<int32_t>(sum));
        }
    }
}

void SincSegmentSums(const SincSegment *segments, size_t count, const SincTableState &table,
                     int32_t firstPhase, int32_t phaseEnd) {
    Kernels().sincSegmentSums(segments, count, table, firstPhase, phaseEnd);
}

void NarrowToSamplesPlain(uint16_t *destination, const int32_t *work, size_t count) {
    for (size_t i = 0; i < count; ++i) destination[i] = static_cast<uint16_t>(work[i]);
}

void NarrowToSamples(uint16_t *destination, const int32_t *work, size_t count) {
    Kernels().narrowToSamples(destination, work, count);
}

bool ReconstructionUsesAvx2() { return Kernels().avx2; }

}  // namespace sdk
