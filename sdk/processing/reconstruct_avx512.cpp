// AVX-512 forms of the reconstruction's hot loops. Each sin(x)/x phase keeps
// its own accumulator, started at 0.0 and added to in ascending tap order
// with the product rounded before the sum, exactly as the plain form; only
// the phases run side by side, eight to a register. The phases are taken 64
// at a time over all segments (the 21 x 64 coefficients of a block, 10.5 KiB,
// stay in the first-level cache for every segment), then eight at a time,
// the last one to seven in masked lanes that read no coefficient and store
// nothing. The eight sums of a block are named, not kept in an array, so
// that they stay in registers whatever the optimisation level.
//
// Only this file is compiled for AVX-512, function by function (target
// attribute); each such function has Avx512 in its name, where the check of
// the library's disassembly (tests/perf/check_vector_code.sh) allows AVX-512
// code alone.
#include "processing/reconstruct_avx512.h"

#if SDK_HAVE_AVX2_KERNELS

#include "core/avx512_intrinsics.h"

namespace sdk {
namespace {

constexpr int32_t kLanes = 8;  // phases per register
constexpr int32_t kBlockLanes = 8 * kLanes;
constexpr size_t kNarrowLanes = 16;     // work entries per narrowing register
constexpr int32_t kLinearLanes = 8;     // points of a linear segment per step

// The first `count` lanes (count below eight or sixteen).
inline __mmask8 FirstLanes8(int32_t count) { return static_cast<__mmask8>((1u << count) - 1); }

// trunc toward zero to 32 bits, then the low 16 bits as signed, widened back.
SDK_AVX512 inline __m256i PointsOfAvx512(__m512d sums) {
    const __m256i whole = _mm512_cvttpd_epi32(sums);
    return _mm256_srai_epi32(_mm256_slli_epi32(whole, 16), 16);
}

SDK_AVX512 inline void StorePointsAvx512(int32_t *points, __m512d sums) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(points), PointsOfAvx512(sums));
}

// One block of 64 phases of one segment.
SDK_AVX512 inline void SumBlockAvx512(const double *taps, const SincTableState &table,
                                      int32_t o, int32_t *points) {
    __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0,
            s7 = s0;
    for (int32_t r = 0; r < kSincRows; ++r) {
        const __m512d tap = _mm512_set1_pd(taps[r]);
        const double *w = table.Row(r) + o;
        s0 = _mm512_add_pd(s0, _mm512_mul_pd(tap, _mm512_loadu_pd(w + 0 * kLanes)));
        s1 = _mm512_add_pd(s1, _mm512_mul_pd(tap, _mm512_loadu_pd(w + 1 * kLanes)));
        s2 = _mm512_add_pd(s2, _mm512_mul_pd(tap, _mm512_loadu_pd(w + 2 * kLanes)));
        s3 = _mm512_add_pd(s3, _mm512_mul_pd(tap, _mm512_loadu_pd(w + 3 * kLanes)));
        s4 = _mm512_add_pd(s4, _mm512_mul_pd(tap, _mm512_loadu_pd(w + 4 * kLanes)));
        s5 = _mm512_add_pd(s5, _mm512_mul_pd(tap, _mm512_loadu_pd(w + 5 * kLanes)));
        s6 = _mm512_add_pd(s6, _mm512_mul_pd(tap, _mm512_loadu_pd(w + 6 * kLanes)));
        s7 = _mm512_add_pd(s7, _mm512_mul_pd(tap, _mm512_loadu_pd(w + 7 * kLanes)));
    }
    StorePointsAvx512(points + o + 0 * kLanes, s0);
    StorePointsAvx512(points + o + 1 * kLanes, s1);
    StorePointsAvx512(points + o + 2 * kLanes, s2);
    StorePointsAvx512(points + o + 3 * kLanes, s3);
    StorePointsAvx512(points + o + 4 * kLanes, s4);
    StorePointsAvx512(points + o + 5 * kLanes, s5);
    StorePointsAvx512(points + o + 6 * kLanes, s6);
    StorePointsAvx512(points + o + 7 * kLanes, s7);
}

// Eight phases (or the lanes of `lanes`) of one segment.
SDK_AVX512 inline void SumLanesAvx512(const double *taps, const SincTableState &table,
                                      int32_t o, __mmask8 lanes, int32_t *points) {
    __m512d sum = _mm512_setzero_pd();
    for (int32_t r = 0; r < kSincRows; ++r) {
        const __m512d weights = _mm512_maskz_loadu_pd(lanes, table.Row(r) + o);
        sum = _mm512_add_pd(sum, _mm512_mul_pd(_mm512_set1_pd(taps[r]), weights));
    }
    _mm256_mask_storeu_epi32(points + o, lanes, PointsOfAvx512(sum));
}

// Eight phases (or the lanes of `lanes`) of four segments: four sums apart, so
// that each waits out the latency of its previous add while the others are
// added to.
SDK_AVX512 inline void SumLanesOfFourAvx512(const SincSegment *four,
                                            const SincTableState &table, int32_t o,
                                            __mmask8 lanes) {
    __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (int32_t r = 0; r < kSincRows; ++r) {
        const __m512d w = _mm512_maskz_loadu_pd(lanes, table.Row(r) + o);
        s0 = _mm512_add_pd(s0, _mm512_mul_pd(_mm512_set1_pd(four[0].taps[r]), w));
        s1 = _mm512_add_pd(s1, _mm512_mul_pd(_mm512_set1_pd(four[1].taps[r]), w));
        s2 = _mm512_add_pd(s2, _mm512_mul_pd(_mm512_set1_pd(four[2].taps[r]), w));
        s3 = _mm512_add_pd(s3, _mm512_mul_pd(_mm512_set1_pd(four[3].taps[r]), w));
    }
    _mm256_mask_storeu_epi32(four[0].points + o, lanes, PointsOfAvx512(s0));
    _mm256_mask_storeu_epi32(four[1].points + o, lanes, PointsOfAvx512(s1));
    _mm256_mask_storeu_epi32(four[2].points + o, lanes, PointsOfAvx512(s2));
    _mm256_mask_storeu_epi32(four[3].points + o, lanes, PointsOfAvx512(s3));
}

}  // namespace

SDK_AVX512 void SincSegmentSumsAvx512(const SincSegment *segments, size_t count,
                                      const SincTableState &table, int32_t firstPhase,
                                      int32_t phaseEnd) {
    int32_t o = firstPhase;
    for (; o + kBlockLanes <= phaseEnd; o += kBlockLanes) {
        for (size_t k = 0; k < count; ++k) {
            SumBlockAvx512(segments[k].taps, table, o, segments[k].points);
        }
    }
    for (; o < phaseEnd; o += kLanes) {
        const int32_t left = phaseEnd - o;
        const __mmask8 lanes = left >= kLanes ? static_cast<__mmask8>(0xFF) : FirstLanes8(left);
        size_t k = 0;
        for (; k + 4 <= count; k += 4) SumLanesOfFourAvx512(segments + k, table, o, lanes);
        for (; k < count; ++k) {
            SumLanesAvx512(segments[k].taps, table, o, lanes, segments[k].points);
        }
    }
}

SDK_AVX512 void LinearRunAvx512(int32_t *work, int32_t first, int32_t step, int32_t count,
                                int32_t a, double slope) {
    const __m512d start = _mm512_set1_pd(static_cast<double>(a));
    const __m512d rise = _mm512_set1_pd(slope);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512d eight = _mm512_set1_pd(kLinearLanes);
    __m512d j = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    int32_t done = 0;
    for (; done + kLinearLanes <= count; done += kLinearLanes) {
        // a + j * slope: the product rounded, then the sum; whole j exact.
        const __m512d y = _mm512_add_pd(start, _mm512_mul_pd(j, rise));
        const __m256i points = _mm256_and_si256(_mm512_cvttpd_epi32(y), low16);
        if (step > 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(work + first + done), points);
        } else {
            // Positions run downwards: lane 0 belongs at the highest address.
            _mm256_storeu_si256(
                reinterpret_cast<__m256i *>(work + first - done - (kLinearLanes - 1)),
                _mm256_permutevar8x32_epi32(points, reversed));
        }
        j = _mm512_add_pd(j, eight);
    }
    if (done < count && step > 0) {
        const __m512d y = _mm512_add_pd(start, _mm512_mul_pd(j, rise));
        const __m256i points = _mm256_and_si256(_mm512_cvttpd_epi32(y), low16);
        _mm256_mask_storeu_epi32(work + first + done, FirstLanes8(count - done), points);
        return;
    }
    // Downwards, the last points one by one: a masked store would address
    // positions below the run.
    for (; done < count; ++done) {
        work[first - done] = static_cast<uint16_t>(static_cast<int32_t>(a + done * slope));
    }
}

SDK_AVX512 void NarrowToSamplesAvx512(uint16_t *destination, const int32_t *work,
                                      size_t count) {
    size_t i = 0;
    for (; i + kNarrowLanes <= count; i += kNarrowLanes) {
        // The narrowing keeps each entry's low 16 bits.
        const __m512i entries = _mm512_loadu_si512(work + i);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + i),
                            _mm512_cvtepi32_epi16(entries));
    }
    if (i < count) {
        const __mmask16 lanes = static_cast<__mmask16>((1u << (count - i)) - 1);
        _mm512_mask_cvtepi32_storeu_epi16(destination + i, lanes,
                                          _mm512_maskz_loadu_epi32(lanes, work + i));
    }
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
