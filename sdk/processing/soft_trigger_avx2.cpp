// AVX2 search of the software trigger: sixteen candidates per step, each
// test an unsigned 16-bit comparison made with saturating subtraction (a - b
// saturates to 0 exactly when a <= b), so no sample is ever widened or
// wrapped. The first step with a qualifying candidate gives the lowest such
// index; candidates that do not fill a step go through the plain form.
//
// Only this file is compiled for AVX2, function by function (target
// attribute), so nothing it shares with the rest of the library can carry AVX2
// instructions onto a processor without them. Each function compiled for AVX2
// has Avx2 in its name: the check of the library's disassembly
// (tests/perf/check_vector_code.sh) allows vector code there alone.
#include "processing/soft_trigger_avx2.h"

#if SDK_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "processing/soft_trigger.h"
#include "processing/soft_trigger_fast.h"

namespace sdk {
namespace {

constexpr int32_t kLanes = 16;

__attribute__((target("avx2"))) inline __m256i LoadAtAvx2(const uint16_t *record, int32_t at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(record + at));
}

// All ones where a > b (unsigned).
__attribute__((target("avx2"))) inline __m256i AboveAvx2(__m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(a, b), zero),
                            _mm256_set1_epi16(-1));
}

}  // namespace

__attribute__((target("avx2"))) int32_t FindCrossingAvx2(const uint16_t *record, int32_t first,
                                                         int32_t end, uint16_t level,
                                                         uint16_t slope, int32_t notFound) {
    const bool rising = slope == kRisingSlope;
    const __m256i levels = _mm256_set1_epi16(static_cast<int16_t>(level));
    const __m256i tolerance = _mm256_set1_epi16(kLevelTolerance - 1);
    int32_t i = first;
    for (; i + kLanes <= end; i += kLanes) {
        const __m256i sample = LoadAtAvx2(record, i);
        // |sample - level| <= 9: one of the two saturating differences is 0.
        const __m256i distance = _mm256_or_si256(_mm256_subs_epu16(sample, levels),
                                                 _mm256_subs_epu16(levels, sample));
        const __m256i near =
            _mm256_cmpeq_epi16(_mm256_min_epu16(distance, tolerance), distance);
        const __m256i before = LoadAtAvx2(record, i - kNeighbourSpan);
        const __m256i after = LoadAtAvx2(record, i + kNeighbourSpan);
        const __m256i sides = rising ? _mm256_and_si256(AboveAvx2(levels, before), AboveAvx2(after, levels))
                                     : _mm256_and_si256(AboveAvx2(before, levels), AboveAvx2(levels, after));
        const uint32_t mask =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(near, sides)));
        if (mask != 0) return i + static_cast<int32_t>(__builtin_ctz(mask) / 2);
    }
    return FindCrossingPlain(record, i, end, level, slope, notFound);
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
