// AVX2 group pairs of the display decimation. A group is read sixteen
// samples at a time, the last load moved back to end on the group's last
// sample (it overlaps the one before). One pass keeps, lane by lane, the
// smallest and the largest sample and the position of each where the lane
// first met it (a lane's position moves on only for a strictly smaller or
// larger sample, and each lane meets its positions in increasing order, the
// overlapping load included). The group's extreme is the lanes' extreme, and
// its first position the smallest position among the lanes that hold it.
// There is no branch on the data: a second pass that searched for the first
// positions ended at a different load in each group, a mispredicted branch
// or two a group, which cost more than the pass itself in groups of 80 or
// 100 samples. Groups shorter than one register go through the plain form,
// and so do groups whose positions would not fit 16 bits.
//
// Only this file is compiled for AVX2, function by function (target
// attribute), so nothing it shares with the rest of the library can carry AVX2
// instructions onto a processor without them. Each function compiled for AVX2
// has Avx2 in its name: the check of the library's disassembly
// (tests/perf/check_vector_code.sh) allows vector code there alone.
#include "processing/decimate_avx2.h"

#if SDK_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "processing/decimate_fast.h"

namespace sdk {
namespace {

constexpr int32_t kLanes = 16;  // 16-bit samples per register

constexpr int32_t kMostPositions = 0x10000;  // positions are 16-bit lanes

__attribute__((target("avx2"))) inline __m256i LoadAtAvx2(const uint16_t *group, int32_t at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(group + at));
}

// The smallest of the sixteen (value, position) pairs, as value * 65536 +
// position: the smallest value, at the smallest position among the lanes
// that hold it. The halves are folded as 32-bit keys, so that the value and
// its position come out of one chain of minimums.
__attribute__((target("avx2"))) inline uint32_t SmallestKeyAvx2(__m256i values,
                                                                __m256i positions) {
    const __m256i keys = _mm256_min_epu32(_mm256_unpacklo_epi16(positions, values),
                                          _mm256_unpackhi_epi16(positions, values));
    __m128i four = _mm_min_epu32(_mm256_castsi256_si128(keys), _mm256_extracti128_si256(keys, 1));
    four = _mm_min_epu32(four, _mm_shuffle_epi32(four, _MM_SHUFFLE(1, 0, 3, 2)));
    four = _mm_min_epu32(four, _mm_shuffle_epi32(four, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(four));
}

// Each lane's smallest and largest sample so far and the positions where the
// lane first met them.
struct LaneExtremesAvx2 {
    __m256i low, high, lowAt, highAt;
};

// The sixteen samples at `at` taken in.
__attribute__((target("avx2"))) inline void TakeInAvx2(LaneExtremesAvx2 &e, const uint16_t *group,
                                                       int32_t at, __m256i lanes) {
    const __m256i values = LoadAtAvx2(group, at);
    const __m256i positions = _mm256_add_epi16(lanes, _mm256_set1_epi16(static_cast<int16_t>(at)));
    const __m256i newLow = _mm256_min_epu16(e.low, values);
    const __m256i newHigh = _mm256_max_epu16(e.high, values);
    // A lane whose extreme did not change keeps its earlier position.
    e.lowAt = _mm256_blendv_epi8(positions, e.lowAt, _mm256_cmpeq_epi16(newLow, e.low));
    e.highAt = _mm256_blendv_epi8(positions, e.highAt, _mm256_cmpeq_epi16(newHigh, e.high));
    e.low = newLow;
    e.high = newHigh;
}

__attribute__((target("avx2"))) void WriteGroupPairAvx2(const uint16_t *group, int32_t count,
                                                        uint16_t *pair) {
    const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i first = LoadAtAvx2(group, 0);
    LaneExtremesAvx2 e{first, first, lanes, lanes};
    // Whole registers after the first, then the one that ends on the last
    // sample (it may overlap the one before, or be it: a sample taken in
    // twice changes nothing).
    for (int32_t at = kLanes; at < count - kLanes; at += kLanes) TakeInAvx2(e, group, at, lanes);
    if (count > kLanes) TakeInAvx2(e, group, count - kLanes, lanes);
    const __m256i low = e.low, high = e.high, lowAt = e.lowAt, highAt = e.highAt;
    // The largest is the complement of the smallest complement.
    constexpr int kValueShift = 16;
    constexpr uint32_t kPositionBits = 0xFFFF;
    const uint32_t lowKey = SmallestKeyAvx2(low, lowAt);
    const uint32_t highKey = SmallestKeyAvx2(_mm256_xor_si256(high, _mm256_set1_epi16(-1)), highAt);
    const auto lowWord = static_cast<uint16_t>(lowKey >> kValueShift);
    const auto highWord = static_cast<uint16_t>(~(highKey >> kValueShift));
    const uint32_t lowFirstAt = lowKey & kPositionBits;
    const uint32_t highFirstAt = highKey & kPositionBits;
    const bool lowFirst = highFirstAt > lowFirstAt;
    pair[0] = lowFirst ? lowWord : highWord;
    pair[1] = lowFirst ? highWord : lowWord;
}

}  // namespace

__attribute__((target("avx2"))) void DecimateGroupsAvx2(const uint16_t *window,
                                                        int32_t groupSamples, int32_t groups,
                                                        uint16_t *pairs) {
    if (groupSamples < kLanes || groupSamples > kMostPositions) {
        DecimateGroupsPlain(window, groupSamples, groups, pairs);
        return;
    }
    for (int32_t k = 0; k < groups; ++k) {
        WriteGroupPairAvx2(window + k * groupSamples, groupSamples, pairs + 2 * k);
    }
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
