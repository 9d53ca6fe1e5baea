// Plain forms of the reconstruction's hot loops, and the one-time choice of
// the variant that the fast forms run.
#include "processing/reconstruct_fast.h"

#include <algorithm>
#include <cmath>

#include "processing/reconstruct_avx2.h"

namespace sdk {
namespace {

// Whole-number hold factors below this get exact runs (see HoldFill).
constexpr double kLargestRunFactor = 4194304.0;  // 2^22

struct ReconstructionKernels {
    void (*sincSegmentSums)(const SincSegment *, size_t, const SincTableState &, int32_t, int32_t);
    void (*linearRun)(int32_t *, int32_t, int32_t, int32_t, int32_t, double);
    void (*narrowToSamples)(uint16_t *, const int32_t *, size_t);
    bool avx2;
};

ReconstructionKernels ChooseKernels() {
#if SDK_HAVE_AVX2_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return {SincSegmentSumsAvx2, LinearRunAvx2, NarrowToSamplesAvx2, true};
#endif
    return {SincSegmentSumsPlain, LinearRunPlain, NarrowToSamplesPlain, false};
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

void LinearRun(int32_t *work, int32_t first, int32_t step, int32_t count, int32_t a,
               double slope) {
    Kernels().linearRun(work, first, step, count, a, slope);
}

void HoldFillPlain(int32_t *work, const uint16_t *source, double f, int32_t s, int32_t q,
                   int32_t n) {
    for (int32_t k = 0; k < n - q; ++k) work[q + k] = source[s + static_cast<int32_t>(k / f)];
    for (int32_t k = 1; k <= q; ++k) {
        const int32_t i = s - static_cast<int32_t>(k / f);
        if (i >= 0) work[q - k] = source[i];
    }
}

void HoldFill(int32_t *work, const uint16_t *source, double f, int32_t s, int32_t q, int32_t n) {
    if (!(f >= 1 && f < kLargestRunFactor && f == std::floor(f))) {
        HoldFillPlain(work, source, f, s, q, n);
        return;
    }
    const int64_t run = static_cast<int64_t>(f);
    // From the trigger on: source[s + m] over k = m f .. m f + f - 1.
    for (int64_t m = 0; m * run < n - q; ++m) {
        const int64_t first = q + m * run;
        const int64_t count = std::min<int64_t>(run, n - first);
        std::fill_n(work + first, count, int32_t{source[s + m]});
    }
    // Before it: source[s - m] over k = max(1, m f) .. min(q, m f + f - 1),
    // at positions q - k; none once s - m is below 0.
    for (int64_t m = 0; m * run <= q && s - m >= 0; ++m) {
        const int64_t lowK = std::max<int64_t>(1, m * run);
        const int64_t highK = std::min<int64_t>(q, m * run + run - 1);
        if (highK < lowK) continue;
        std::fill_n(work + (q - highK), highK - lowK + 1, int32_t{source[s - m]});
    }
}

void NarrowToSamplesPlain(uint16_t *destination, const int32_t *work, size_t count) {
    for (size_t i = 0; i < count; ++i) destination[i] = static_cast<uint16_t>(work[i]);
}

void NarrowToSamples(uint16_t *destination, const int32_t *work, size_t count) {
    Kernels().narrowToSamples(destination, work, count);
}

bool ReconstructionUsesAvx2() { return Kernels().avx2; }

}  // namespace sdk
