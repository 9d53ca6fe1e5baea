// AVX2 group pairs of the display decimation. A group is read sixteen
// samples at a time, the last load moved back to end on the group's last
// sample (it overlaps the one before, which changes neither an extreme nor a
// first position, as the positions are searched in increasing order). Groups
// shorter than one register go through the plain form.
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

__attribute__((target("avx2"))) inline __m256i LoadAtAvx2(const uint16_t *group, int32_t at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(group + at));
}

// Offset of the load that follows `at`: the next whole register, or the last
// one of the group, or count when the group is done.
inline int32_t NextLoad(int32_t at, int32_t count) {
    if (at + kLanes >= count) return count;
    return at + 2 * kLanes <= count ? at + kLanes : count - kLanes;
}

__attribute__((target("avx2"))) inline uint16_t SmallestOfAvx2(__m256i values) {
    const __m128i half =
        _mm_min_epu16(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
    return static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(half)));
}

__attribute__((target("avx2"))) inline uint16_t LargestOfAvx2(__m256i values) {
    // The largest is the complement of the smallest complement.
    const __m128i half =
        _mm_max_epu16(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
    const __m128i flipped = _mm_xor_si128(half, _mm_set1_epi16(-1));
    return static_cast<uint16_t>(~_mm_cvtsi128_si32(_mm_minpos_epu16(flipped)));
}

__attribute__((target("avx2"))) void WriteGroupPairAvx2(const uint16_t *group, int32_t count,
                                                    uint16_t *pair) {
    __m256i low = LoadAtAvx2(group, 0);
    __m256i high = low;
    for (int32_t at = NextLoad(0, count); at < count; at = NextLoad(at, count)) {
        const __m256i values = LoadAtAvx2(group, at);
        low = _mm256_min_epu16(low, values);
        high = _mm256_max_epu16(high, values);
    }
    const uint16_t lowValue = SmallestOfAvx2(low);
    const uint16_t highValue = LargestOfAvx2(high);

    // First positions: the first register (in increasing order) that holds
    // the value, and its first lane there; two mask bits per lane.
    const __m256i lowLanes = _mm256_set1_epi16(static_cast<int16_t>(lowValue));
    const __m256i highLanes = _mm256_set1_epi16(static_cast<int16_t>(highValue));
    int32_t lowAt = -1, highAt = -1;
    for (int32_t at = 0; at < count && (lowAt < 0 || highAt < 0); at = NextLoad(at, count)) {
        const __m256i values = LoadAtAvx2(group, at);
        if (lowAt < 0) {
            const uint32_t mask = static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi16(values, lowLanes)));
            if (mask != 0) lowAt = at + __builtin_ctz(mask) / 2;
        }
        if (highAt < 0) {
            const uint32_t mask = static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi16(values, highLanes)));
            if (mask != 0) highAt = at + __builtin_ctz(mask) / 2;
        }
    }
    const bool lowFirst = highAt > lowAt;
    pair[0] = lowFirst ? lowValue : highValue;
    pair[1] = lowFirst ? highValue : lowValue;
}

}  // namespace

__attribute__((target("avx2"))) void DecimateGroupsAvx2(const uint16_t *window,
                                                        int32_t groupSamples, int32_t groups,
                                                        uint16_t *pairs) {
    if (groupSamples < kLanes) {
        DecimateGroupsPlain(window, groupSamples, groups, pairs);
        return;
    }
    for (int32_t k = 0; k < groups; ++k) {
        WriteGroupPairAvx2(window + k * groupSamples, groupSamples, pairs + 2 * k);
    }
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
