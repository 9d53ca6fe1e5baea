// AVX-512 search of the software trigger: 32 candidates per step, each test
// an unsigned 16-bit compare into a mask, so no sample is ever widened or
// wrapped; the lowest set bit of the first step with a qualifying candidate
// gives the lowest such index. The candidates that do not fill a step are
// tested in masked lanes, which read nothing outside record[first - 40 ..
// end - 1 + 40].
//
// Only this file is compiled for AVX-512, function by function (target
// attribute); each such function has Avx512 in its name, where the check of
// the library's disassembly (tests/perf/check_vector_code.sh) allows AVX-512
// code alone.
#include "processing/soft_trigger_avx512.h"

#if SDK_HAVE_AVX2_KERNELS

#include "core/avx512_intrinsics.h"
#include "processing/soft_trigger.h"

namespace sdk {
namespace {

constexpr int32_t kLanes = 32;

// Candidates i .. i + 31 of the lanes set in `lanes`: the mask of those that
// qualify.
SDK_AVX512 inline uint32_t QualifyingAvx512(const uint16_t *record, int32_t i, __mmask32 lanes,
                                            __m512i levels, bool rising) {
    const __m512i sample = _mm512_maskz_loadu_epi16(lanes, record + i);
    const __m512i before = _mm512_maskz_loadu_epi16(lanes, record + i - kNeighbourSpan);
    const __m512i after = _mm512_maskz_loadu_epi16(lanes, record + i + kNeighbourSpan);
    // |sample - level| < 10: one of the two saturating differences is 0.
    const __m512i distance = _mm512_or_si512(_mm512_subs_epu16(sample, levels),
                                             _mm512_subs_epu16(levels, sample));
    const __m512i tolerance = _mm512_set1_epi16(kLevelTolerance);
    const __mmask32 near = _mm512_mask_cmplt_epu16_mask(lanes, distance, tolerance);
    const __mmask32 sides = rising ? (_mm512_cmplt_epu16_mask(before, levels) &
                                      _mm512_cmpgt_epu16_mask(after, levels))
                                   : (_mm512_cmpgt_epu16_mask(before, levels) &
                                      _mm512_cmplt_epu16_mask(after, levels));
    return near & sides;
}

}  // namespace

SDK_AVX512 int32_t FindCrossingAvx512(const uint16_t *record, int32_t first, int32_t end,
                                      uint16_t level, uint16_t slope, int32_t notFound) {
    const bool rising = slope == kRisingSlope;
    const __m512i levels = _mm512_set1_epi16(static_cast<int16_t>(level));
    for (int32_t i = first; i < end; i += kLanes) {
        const int32_t left = end - i;
        const __mmask32 lanes = left >= kLanes
                                    ? static_cast<__mmask32>(~0u)
                                    : static_cast<__mmask32>((1u << left) - 1);
        const uint32_t mask = QualifyingAvx512(record, i, lanes, levels, rising);
        if (mask != 0) return i + static_cast<int32_t>(__builtin_ctz(mask));
    }
    return notFound;
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
