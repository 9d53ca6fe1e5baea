// AVX2 forms of the reconstruction's hot loops. Each sin(x)/x phase keeps its
// own accumulator, started at 0.0 and added to in ascending tap order with the
// product rounded before the sum, exactly as the plain form; only the phases
// run side by side, the last one to three of them in masked lanes. The
// phases are taken 32 at a time over all segments: the 21 x 32
// coefficients of a block (5 KiB) stay in the first-level cache for every
// segment, where the whole table of a large factor would not.
//
// Only this file is compiled for AVX2, function by function (target
// attribute), so nothing it shares with the rest of the library can carry AVX2
// instructions onto a processor without them. Each function compiled for AVX2
// has Avx2 in its name: the check of the library's disassembly
// (tests/perf/check_vector_code.sh) allows vector code there alone.
#include "processing/reconstruct_avx2.h"

#if SDK_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "processing/reconstruct_fast.h"

namespace sdk {
namespace {

constexpr int32_t kLanes = 4;       // phases per register
// Phases in flight: eight registers of sums keep both multipliers and both
// adders busy while each sum waits out the latency of its previous add.
constexpr int32_t kBlockRegisters = 8;
constexpr int32_t kBlockLanes = kBlockRegisters * kLanes;
constexpr size_t kNarrowLanes = 16;  // work entries per narrowing step

// trunc toward zero to 32 bits, then the low 16 bits as signed, widened back.
__attribute__((target("avx2"))) inline void StorePointsAvx2(int32_t *points, __m256d sums) {
    const __m128i whole = _mm256_cvttpd_epi32(sums);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(points),
                     _mm_srai_epi32(_mm_slli_epi32(whole, 16), 16));
}

// The last points of a linear segment, as the plain form writes them.
__attribute__((target("avx2"))) inline void LinearRunPlainTailAvx2(int32_t *work, int32_t first,
                                                                   int32_t step, int32_t from,
                                                                   int32_t count, int32_t a,
                                                                   double slope) {
    for (int32_t j = from; j < count; ++j) {
        work[first + step * j] = static_cast<uint16_t>(static_cast<int32_t>(a + j * slope));
    }
}

// One block of 32 phases of one segment. The eight sums are named, not kept
// in an array: they stay in registers whatever the optimisation level and the
// compiler's unrolling decisions.
__attribute__((target("avx2"))) inline void SumBlockAvx2(const double *taps,
                                                         const SincTableState &table,
                                                         int32_t o, int32_t *points) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0,
            s7 = s0;
    for (int32_t r = 0; r < kSincRows; ++r) {
        const __m256d tap = _mm256_broadcast_sd(taps + r);
        const double *w = table.Row(r) + o;
        s0 = _mm256_add_pd(s0, _mm256_mul_pd(tap, _mm256_loadu_pd(w + 0 * kLanes)));
        s1 = _mm256_add_pd(s1, _mm256_mul_pd(tap, _mm256_loadu_pd(w + 1 * kLanes)));
        s2 = _mm256_add_pd(s2, _mm256_mul_pd(tap, _mm256_loadu_pd(w + 2 * kLanes)));
        s3 = _mm256_add_pd(s3, _mm256_mul_pd(tap, _mm256_loadu_pd(w + 3 * kLanes)));
        s4 = _mm256_add_pd(s4, _mm256_mul_pd(tap, _mm256_loadu_pd(w + 4 * kLanes)));
        s5 = _mm256_add_pd(s5, _mm256_mul_pd(tap, _mm256_loadu_pd(w + 5 * kLanes)));
        s6 = _mm256_add_pd(s6, _mm256_mul_pd(tap, _mm256_loadu_pd(w + 6 * kLanes)));
        s7 = _mm256_add_pd(s7, _mm256_mul_pd(tap, _mm256_loadu_pd(w + 7 * kLanes)));
    }
    StorePointsAvx2(points + o + 0 * kLanes, s0);
    StorePointsAvx2(points + o + 1 * kLanes, s1);
    StorePointsAvx2(points + o + 2 * kLanes, s2);
    StorePointsAvx2(points + o + 3 * kLanes, s3);
    StorePointsAvx2(points + o + 4 * kLanes, s4);
    StorePointsAvx2(points + o + 5 * kLanes, s5);
    StorePointsAvx2(points + o + 6 * kLanes, s6);
    StorePointsAvx2(points + o + 7 * kLanes, s7);
}

// Four phases of four segments: four sums apart, so that each waits out the
// latency of its previous add while the others are added to.
__attribute__((target("avx2"))) inline void SumStepOfFourAvx2(const SincSegment *four,
                                                              const SincTableState &table,
                                                              int32_t o) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (int32_t r = 0; r < kSincRows; ++r) {
        const __m256d w = _mm256_loadu_pd(table.Row(r) + o);
        s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_broadcast_sd(four[0].taps + r), w));
        s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_broadcast_sd(four[1].taps + r), w));
        s2 = _mm256_add_pd(s2, _mm256_mul_pd(_mm256_broadcast_sd(four[2].taps + r), w));
        s3 = _mm256_add_pd(s3, _mm256_mul_pd(_mm256_broadcast_sd(four[3].taps + r), w));
    }
    StorePointsAvx2(four[0].points + o, s0);
    StorePointsAvx2(four[1].points + o, s1);
    StorePointsAvx2(four[2].points + o, s2);
    StorePointsAvx2(four[3].points + o, s3);
}

}  // namespace

__attribute__((target("avx2"))) void SincSegmentSumsAvx2(const SincSegment *segments,
                                                         size_t count,
                                                         const SincTableState &table,
                                                         int32_t firstPhase, int32_t phaseEnd) {
    int32_t o = firstPhase;
    for (; o + kBlockLanes <= phaseEnd; o += kBlockLanes) {
        for (size_t k = 0; k < count; ++k) {
            SumBlockAvx2(segments[k].taps, table, o, segments[k].points);
        }
    }
    for (; o + kLanes <= phaseEnd; o += kLanes) {
        size_t k = 0;
        for (; k + 4 <= count; k += 4) SumStepOfFourAvx2(segments + k, table, o);
        for (; k < count; ++k) {
            const double *taps = segments[k].taps;
            __m256d sum = _mm256_setzero_pd();
            for (int32_t r = 0; r < kSincRows; ++r) {
                const __m256d tap = _mm256_broadcast_sd(taps + r);
                sum = _mm256_add_pd(sum, _mm256_mul_pd(tap, _mm256_loadu_pd(table.Row(r) + o)));
            }
            StorePointsAvx2(segments[k].points + o, sum);
        }
    }
    if (o < phaseEnd) {
        // The last one to three phases: masked lanes read no coefficient and
        // store nothing.
        const int32_t left = phaseEnd - o;
        const __m256i lanes = _mm256_cmpgt_epi64(_mm256_set1_epi64x(left),
                                                 _mm256_setr_epi64x(0, 1, 2, 3));
        const __m128i points = _mm_cmpgt_epi32(_mm_set1_epi32(left), _mm_setr_epi32(0, 1, 2, 3));
        for (size_t k = 0; k < count; ++k) {
            const double *taps = segments[k].taps;
            __m256d sum = _mm256_setzero_pd();
            for (int32_t r = 0; r < kSincRows; ++r) {
                const __m256d tap = _mm256_broadcast_sd(taps + r);
                const __m256d weights = _mm256_maskload_pd(table.Row(r) + o, lanes);
                sum = _mm256_add_pd(sum, _mm256_mul_pd(tap, weights));
            }
            const __m128i whole = _mm256_cvttpd_epi32(sum);
            _mm_maskstore_epi32(segments[k].points + o, points,
                                _mm_srai_epi32(_mm_slli_epi32(whole, 16), 16));
        }
    }
}

__attribute__((target("avx2"))) void LinearRunAvx2(int32_t *work, int32_t first, int32_t step,
                                                   int32_t count, int32_t a, double slope) {
    const __m256d start = _mm256_set1_pd(static_cast<double>(a));
    const __m256d rise = _mm256_set1_pd(slope);
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    __m256d j = _mm256_setr_pd(0, 1, 2, 3);
    const __m256d four = _mm256_set1_pd(kLanes);
    int32_t done = 0;
    for (; done + kLanes <= count; done += kLanes) {
        // a + j * slope: the product rounded, then the sum; whole j exact.
        const __m256d y = _mm256_add_pd(start, _mm256_mul_pd(j, rise));
        const __m128i points = _mm_and_si128(_mm256_cvttpd_epi32(y), low16);
        if (step > 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(work + first + done), points);
        } else {
            // Positions run downwards: lane 0 belongs at the highest address.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(work + first - done - (kLanes - 1)),
                             _mm_shuffle_epi32(points, 0x1B));
        }
        j = _mm256_add_pd(j, four);
    }
    LinearRunPlainTailAvx2(work, first, step, done, count, a, slope);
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
