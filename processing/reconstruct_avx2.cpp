// AVX2 forms of the reconstruction's hot loops. Each sin(x)/x phase keeps its
// own accumulator, started at 0.0 and added to in ascending tap order with the
// product rounded before the sum, exactly as the plain form; only the phases
// run side by side. Phases that do not fill a register go through the plain
// form.
//
// Only this file is compiled for AVX2, function by function (target
// attribute), so nothing it shares with the rest of the library can carry AVX2
// instructions onto a processor without them.
#include "processing/reconstruct_avx2.h"

#if SDK_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "processing/reconstruct_fast.h"

namespace sdk {
namespace {

constexpr int32_t kLanes = 4;       // phases per register
constexpr int32_t kBlockLanes = 16;  // phases in flight: enough sums to hide the adds' latency
constexpr size_t kNarrowLanes = 16;  // work entries per narrowing step

// trunc toward zero to 32 bits, then the low 16 bits as signed, widened back.
__attribute__((target("avx2"))) inline void StorePoints(int32_t *points, __m256d sums) {
    const __m128i whole = _mm256_cvttpd_epi32(sums);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(points),
                     _mm_srai_epi32(_mm_slli_epi32(whole, 16), 16));
}

}  // namespace

__attribute__((target("avx2"))) void SincPhaseSumsAvx2(int32_t *points, const double *taps,
                                                       const SincTableState &table,
                                                       int32_t firstPhase, int32_t phaseEnd) {
    int32_t o = firstPhase;
    for (; o + kBlockLanes <= phaseEnd; o += kBlockLanes) {
        __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
        __m256d s2 = _mm256_setzero_pd(), s3 = _mm256_setzero_pd();
        for (int32_t r = 0; r < kSincRows; ++r) {
            const __m256d tap = _mm256_broadcast_sd(taps + r);
            const double *weights = table.sincTable[r] + o;
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(tap, _mm256_loadu_pd(weights)));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(tap, _mm256_loadu_pd(weights + 4)));
            s2 = _mm256_add_pd(s2, _mm256_mul_pd(tap, _mm256_loadu_pd(weights + 8)));
            s3 = _mm256_add_pd(s3, _mm256_mul_pd(tap, _mm256_loadu_pd(weights + 12)));
        }
        StorePoints(points + o, s0);
        StorePoints(points + o + 4, s1);
        StorePoints(points + o + 8, s2);
        StorePoints(points + o + 12, s3);
    }
    for (; o + kLanes <= phaseEnd; o += kLanes) {
        __m256d s = _mm256_setzero_pd();
        for (int32_t r = 0; r < kSincRows; ++r) {
            const __m256d tap = _mm256_broadcast_sd(taps + r);
            s = _mm256_add_pd(s, _mm256_mul_pd(tap, _mm256_loadu_pd(table.sincTable[r] + o)));
        }
        StorePoints(points + o, s);
    }
    SincPhaseSumsPlain(points, taps, table, o, phaseEnd);
}

__attribute__((target("avx2"))) void NarrowToSamplesAvx2(uint16_t *destination,
                                                         const int32_t *work, size_t count) {
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    size_t i = 0;
    for (; i + kNarrowLanes <= count; i += kNarrowLanes) {
        const __m256i *from = reinterpret_cast<const __m256i *>(work + i);
        const __m256i a = _mm256_and_si256(_mm256_loadu_si256(from), low16);
        const __m256i b = _mm256_and_si256(_mm256_loadu_si256(from + 1), low16);
        // The pack works per 128-bit half; put the four quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + i), packed);
    }
    NarrowToSamplesPlain(destination + i, work + i, count - i);
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
