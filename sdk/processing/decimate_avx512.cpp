// AVX-512 group pairs of the display decimation, in the AVX2 variant's one
// pass: a group is read 32 samples at a time, the last load moved back to end
// on the group's last sample; each lane keeps its smallest and largest sample
// and the position where it first met each (moved on only under the mask of
// a strictly smaller or larger sample); the lanes are folded as (value,
// position) keys. Groups shorter than one register, or whose positions would
// not fit 16 bits, go through the AVX2 variant (which hands groups shorter
// than its own register to the plain form).
//
// Only this file is compiled for AVX-512, function by function (target
// attribute); each such function has Avx512 in its name, where the check of
// the library's disassembly (tests/perf/check_vector_code.sh) allows AVX-512
// code alone.
#include "processing/decimate_avx512.h"

#if SDK_HAVE_AVX2_KERNELS

#include "core/avx512_intrinsics.h"
#include "processing/decimate_avx2.h"

namespace sdk {
namespace {

constexpr int32_t kLanes = 32;  // 16-bit samples per register
constexpr int32_t kMostPositions = 0x10000;  // positions are 16-bit lanes

SDK_AVX512 inline __m512i LoadAtAvx512(const uint16_t *group, int32_t at) {
    return _mm512_loadu_si512(group + at);
}

// The smallest of the 32 (value, position) pairs, as value * 65536 +
// position: the smallest value, at the smallest position among the lanes
// that hold it.
SDK_AVX512 inline uint32_t SmallestKeyAvx512(__m512i values, __m512i positions) {
    const __m512i keys = _mm512_min_epu32(_mm512_unpacklo_epi16(positions, values),
                                          _mm512_unpackhi_epi16(positions, values));
    const __m256i eight =
        _mm256_min_epu32(_mm512_castsi512_si256(keys), _mm512_extracti64x4_epi64(keys, 1));
    __m128i four =
        _mm_min_epu32(_mm256_castsi256_si128(eight), _mm256_extracti128_si256(eight, 1));
    four = _mm_min_epu32(four, _mm_shuffle_epi32(four, _MM_SHUFFLE(1, 0, 3, 2)));
    four = _mm_min_epu32(four, _mm_shuffle_epi32(four, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(four));
}

// Each lane's smallest and largest sample so far and the positions where the
// lane first met them.
struct LaneExtremesAvx512 {
    __m512i low, high, lowAt, highAt;
};

// The 32 samples at `at` taken in. A lane keeps its earlier position unless
// the sample is strictly beyond its extreme.
[[gnu::always_inline]] SDK_AVX512 inline void TakeInAvx512(LaneExtremesAvx512 &e,
                                                           const uint16_t *group, int32_t at,
                                                           __m512i lanes) {
    const __m512i values = LoadAtAvx512(group, at);
    const __m512i positions = _mm512_add_epi16(lanes, _mm512_set1_epi16(static_cast<int16_t>(at)));
    e.lowAt = _mm512_mask_mov_epi16(positions, _mm512_cmpge_epu16_mask(values, e.low), e.lowAt);
    e.highAt = _mm512_mask_mov_epi16(positions, _mm512_cmple_epu16_mask(values, e.high), e.highAt);
    e.low = _mm512_min_epu16(e.low, values);
    e.high = _mm512_max_epu16(e.high, values);
}

SDK_AVX512 void WriteGroupPairAvx512(const uint16_t *group, int32_t count, uint16_t *pair) {
    const __m512i lanes = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
                                           18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                           3, 2, 1, 0);
    const __m512i first = LoadAtAvx512(group, 0);
    LaneExtremesAvx512 e{first, first, lanes, lanes};
    // Whole registers after the first, then the one that ends on the last
    // sample (it may overlap the one before, or be it: a sample taken in
    // twice changes nothing).
    for (int32_t at = kLanes; at < count - kLanes; at += kLanes) TakeInAvx512(e, group, at, lanes);
    if (count > kLanes) TakeInAvx512(e, group, count - kLanes, lanes);
    const __m512i low = e.low, high = e.high, lowAt = e.lowAt, highAt = e.highAt;
    // The largest is the complement of the smallest complement.
    constexpr int kValueShift = 16;
    constexpr uint32_t kPositionBits = 0xFFFF;
    const uint32_t lowKey = SmallestKeyAvx512(low, lowAt);
    const uint32_t highKey =
        SmallestKeyAvx512(_mm512_xor_si512(high, _mm512_set1_epi16(-1)), highAt);
    const auto lowWord = static_cast<uint16_t>(lowKey >> kValueShift);
    const auto highWord = static_cast<uint16_t>(~(highKey >> kValueShift));
    const bool lowFirst = (highKey & kPositionBits) > (lowKey & kPositionBits);
    pair[0] = lowFirst ? lowWord : highWord;
    pair[1] = lowFirst ? highWord : lowWord;
}

}  // namespace

SDK_AVX512 void DecimateGroupsAvx512(const uint16_t *window, int32_t groupSamples,
                                     int32_t groups, uint16_t *pairs) {
    if (groupSamples < kLanes || groupSamples > kMostPositions) {
        DecimateGroupsAvx2(window, groupSamples, groups, pairs);
        return;
    }
    for (int32_t k = 0; k < groups; ++k) {
        WriteGroupPairAvx512(window + k * groupSamples, groupSamples, pairs + 2 * k);
    }
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
