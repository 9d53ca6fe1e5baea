// AVX-512 group pairs of the display decimation. A group is read 32 samples
// at a time, the last load moved back to end on the group's last sample (it
// overlaps the one before, which changes neither an extreme nor a first
// position, as the positions are searched in increasing order); the first
// position of an extreme is the lowest set bit of a compare mask. Groups
// shorter than one register go through the AVX2 variant (which hands groups
// shorter than its own register to the plain form).
//
// Only this file is compiled for AVX-512, function by function (target
// attribute); each such function has Avx512 in its name, where the check of
// the library's disassembly (tests/perf/check_vector_code.sh) allows AVX-512
// code alone.
#include "processing/decimate_avx512.h"

#if SDK_HAVE_AVX2_KERNELS

#include "processing/decimate_avx2.h"
#include "sdk/avx512_intrinsics.h"

namespace sdk {
namespace {

constexpr int32_t kLanes = 32;  // 16-bit samples per register

SDK_AVX512 inline __m512i LoadAtAvx512(const uint16_t *group, int32_t at) {
    return _mm512_loadu_si512(group + at);
}

// Offset of the load that follows `at`: the next whole register, or the last
// one of the group, or count when the group is done.
inline int32_t NextLoad(int32_t at, int32_t count) {
    if (at + kLanes >= count) return count;
    return at + 2 * kLanes <= count ? at + kLanes : count - kLanes;
}

SDK_AVX512 inline uint16_t SmallestOfAvx512(__m512i values) {
    const __m256i quarter = _mm256_min_epu16(_mm512_castsi512_si256(values),
                                             _mm512_extracti64x4_epi64(values, 1));
    const __m128i half =
        _mm_min_epu16(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
    return static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(half)));
}

SDK_AVX512 inline uint16_t LargestOfAvx512(__m512i values) {
    // The largest is the complement of the smallest complement.
    const __m256i quarter = _mm256_max_epu16(_mm512_castsi512_si256(values),
                                             _mm512_extracti64x4_epi64(values, 1));
    const __m128i half =
        _mm_max_epu16(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
    const __m128i flipped = _mm_xor_si128(half, _mm_set1_epi16(-1));
    return static_cast<uint16_t>(~_mm_cvtsi128_si32(_mm_minpos_epu16(flipped)));
}

SDK_AVX512 void WriteGroupPairAvx512(const uint16_t *group, int32_t count, uint16_t *pair) {
    __m512i low = LoadAtAvx512(group, 0);
    __m512i high = low;
    for (int32_t at = NextLoad(0, count); at < count; at = NextLoad(at, count)) {
        const __m512i values = LoadAtAvx512(group, at);
        low = _mm512_min_epu16(low, values);
        high = _mm512_max_epu16(high, values);
    }
    const uint16_t lowValue = SmallestOfAvx512(low);
    const uint16_t highValue = LargestOfAvx512(high);

    // First positions: the first register (in increasing order) that holds
    // the value, and its first lane there.
    const __m512i lowLanes = _mm512_set1_epi16(static_cast<int16_t>(lowValue));
    const __m512i highLanes = _mm512_set1_epi16(static_cast<int16_t>(highValue));
    int32_t lowAt = -1, highAt = -1;
    for (int32_t at = 0; at < count && (lowAt < 0 || highAt < 0); at = NextLoad(at, count)) {
        const __m512i values = LoadAtAvx512(group, at);
        if (lowAt < 0) {
            const uint32_t mask = _mm512_cmpeq_epi16_mask(values, lowLanes);
            if (mask != 0) lowAt = at + __builtin_ctz(mask);
        }
        if (highAt < 0) {
            const uint32_t mask = _mm512_cmpeq_epi16_mask(values, highLanes);
            if (mask != 0) highAt = at + __builtin_ctz(mask);
        }
    }
    const bool lowFirst = highAt > lowAt;
    pair[0] = lowFirst ? lowValue : highValue;
    pair[1] = lowFirst ? highValue : lowValue;
}

}  // namespace

SDK_AVX512 void DecimateGroupsAvx512(const uint16_t *window, int32_t groupSamples,
                                     int32_t groups, uint16_t *pairs) {
    if (groupSamples < kLanes) {
        DecimateGroupsAvx2(window, groupSamples, groups, pairs);
        return;
    }
    for (int32_t k = 0; k < groups; ++k) {
        WriteGroupPairAvx512(window + k * groupSamples, groupSamples, pairs + 2 * k);
    }
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
