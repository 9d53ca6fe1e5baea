// Portable forms of the AVX-512 intrinsics that the AVX-512 variants use and
// that SIMDe (the packaged version) does not provide, each written lane by
// lane from the instruction's definition. Included by sdk/core/avx512_intrinsics.h
// in the emulated test build only (SDK_AVX512_EMULATED), after SIMDe.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace avx512_emulation {

// Copying the bytes avoids reading a vector through a pointer of another type, and the size check
// rejects a lane type or count that doesn't fill the vector exactly.
template <typename T, int N, typename V>
inline void ToLanes(const V &v, T (&lanes)[N]) {
    static_assert(sizeof(V) == sizeof(lanes));
    std::memcpy(lanes, &v, sizeof lanes);
}
// V appears only in the return type, so callers must name it; T and N follow from the array.
template <typename V, typename T, int N>
inline V FromLanes(const T (&lanes)[N]) {
    static_assert(sizeof(V) == sizeof(lanes));
    V v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}
inline bool Set(uint64_t mask, int lane) { return ((mask >> lane) & 1) != 0; }

// cvttpd2dq: truncation toward zero; NaN and out-of-range give INT32_MIN.
inline int32_t Truncate(double x) {
    // The limits apply before truncation: -2147483648.5 still becomes -2147483648, while
    // 2147483648.0 is out of range. NaN fails both comparisons, so the negated test catches it
    // too. Casting such values directly would be undefined in C++.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

}  // namespace avx512_emulation

// Expands to a declaration and a call, so it needs a block of its own scope and can't be the body
// of an unbraced if or for. The array stays visible to the caller under the given name.
#define SDK_EMULATED_LANES(type, name, n, v) \
    type name[n];                            \
    avx512_emulation::ToLanes(v, name)

inline __m512i _mm512_cvtepi16_epi32(__m256i a) {
    SDK_EMULATED_LANES(int16_t, in, 16, a);
    int32_t out[16];
    // Signed lanes make the widening copy the sign: 0xFFFF becomes -1, not 65535.
    for (int i = 0; i < 16; ++i) out[i] = in[i];
    return avx512_emulation::FromLanes<__m512i>(out);
}

inline __m512d _mm512_cvtepi32_pd(__m256i a) {
    SDK_EMULATED_LANES(int32_t, in, 8, a);
    double out[8];
    for (int i = 0; i < 8; ++i) out[i] = in[i];
    return avx512_emulation::FromLanes<__m512d>(out);
}

inline __m256i _mm512_cvttpd_epi32(__m512d a) {
    SDK_EMULATED_LANES(double, in, 8, a);
    int32_t out[8];
    for (int i = 0; i < 8; ++i) out[i] = avx512_emulation::Truncate(in[i]);
    return avx512_emulation::FromLanes<__m256i>(out);
}

inline __m256i _mm512_cvtepi32_epi16(__m512i a) {
    SDK_EMULATED_LANES(int32_t, in, 16, a);
    int16_t out[16];
    // Keeps the low 16 bits without saturating: 70000 becomes 4464.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<int16_t>(in[i]);
    return avx512_emulation::FromLanes<__m256i>(out);
}

inline __m512i _mm512_srai_epi32(__m512i a, int count) {
    SDK_EMULATED_LANES(int32_t, in, 16, a);
    // A C++ shift by 32 or more is undefined, whereas the instruction fills the lane with its
    // sign. Shifting by 31 gives that same result, 0 or -1.
    for (int i = 0; i < 16; ++i) in[i] = in[i] >> (count > 31 ? 31 : count);
    return avx512_emulation::FromLanes<__m512i>(in);
}

// op 0 tests for equality, 1 for less than, and any other value for greater than. Lanes are
// unsigned, so 0xFFFF is above 1. A lane whose bit in k is clear yields 0 whatever its values: if
// lanes 0 and 1 both match and k is 2, the result is 2.
inline __mmask32 EmulatedCompare16(__mmask32 k, __m512i a, __m512i b, int op) {
    SDK_EMULATED_LANES(uint16_t, x, 32, a);
    SDK_EMULATED_LANES(uint16_t, y, 32, b);
    uint32_t mask = 0;
    for (int i = 0; i < 32; ++i) {
        const bool hit = op == 0 ? x[i] == y[i] : op == 1 ? x[i] < y[i] : x[i] > y[i];
        if (hit && avx512_emulation::Set(k, i)) mask |= 1u << i;
    }
    return mask;
}
inline __mmask32 _mm512_cmpeq_epi16_mask(__m512i a, __m512i b) {
    return EmulatedCompare16(~0u, a, b, 0);
}
inline __mmask32 _mm512_cmplt_epu16_mask(__m512i a, __m512i b) {
    return EmulatedCompare16(~0u, a, b, 1);
}
inline __mmask32 _mm512_mask_cmplt_epu16_mask(__mmask32 k, __m512i a, __m512i b) {
    return EmulatedCompare16(k, a, b, 1);
}
inline __mmask32 _mm512_cmpgt_epu16_mask(__m512i a, __m512i b) {
    return EmulatedCompare16(~0u, a, b, 2);
}

// Masked loads read only the lanes of the mask; the others are 0.
template <typename V, typename T, int N>
inline V MaskedLoad(uint64_t k, const void *p) {
    T lanes[N] = {};
    for (int i = 0; i < N; ++i) {
        if (avx512_emulation::Set(k, i)) {
            // Copying lane by lane allows an unaligned p and leaves the memory behind unselected
            // lanes untouched. With 16-bit lanes and k = 7, just the first 6 bytes are read, so a
            // short tail can end right at the buffer's end.
            std::memcpy(&lanes[i], static_cast<const char *>(p) + i * sizeof(T), sizeof(T));
        }
    }
    return avx512_emulation::FromLanes<V>(lanes);
}
// Lanes with a clear bit are not written at all, so the destination keeps its old contents there.
// T and N must be given by the caller, since the void pointer says nothing about the lane size.
template <typename T, int N, typename V>
inline void MaskedStore(void *p, uint64_t k, const V &v) {
    SDK_EMULATED_LANES(T, lanes, N, v);
    for (int i = 0; i < N; ++i) {
        if (avx512_emulation::Set(k, i)) {
            std::memcpy(static_cast<char *>(p) + i * sizeof(T), &lanes[i], sizeof(T));
        }
    }
}

inline __m256i _mm256_maskz_loadu_epi16(__mmask16 k, const void *p) {
    return MaskedLoad<__m256i, uint16_t, 16>(k, p);
}
inline void _mm256_mask_storeu_epi16(void *p, __mmask16 k, __m256i v) {
    MaskedStore<uint16_t, 16>(p, k, v);
}
inline __m512i _mm512_maskz_loadu_epi16(__mmask32 k, const void *p) {
    return MaskedLoad<__m512i, uint16_t, 32>(k, p);
}
inline void _mm512_mask_storeu_epi16(void *p, __mmask32 k, __m512i v) {
    MaskedStore<uint16_t, 32>(p, k, v);
}
inline __m512i _mm512_maskz_loadu_epi32(__mmask16 k, const void *p) {
    return MaskedLoad<__m512i, uint32_t, 16>(k, p);
}
inline __m512d _mm512_maskz_loadu_pd(__mmask8 k, const void *p) {
    return MaskedLoad<__m512d, double, 8>(k, p);
}
// T sets the byte step as well as the lane size: bit 3 of k controls bytes 12 to 15 here, but
// bytes 6 and 7 in the 16-bit stores.
inline void _mm256_mask_storeu_epi32(void *p, __mmask8 k, __m256i v) {
    MaskedStore<uint32_t, 8>(p, k, v);
}
// Narrows all 16 lanes first, then stores the selected ones. Each keeps its own position instead
// of being packed together: with k = 0x20, lane 5 lands at byte offset 10 and nothing else
// changes.
inline void _mm512_mask_cvtepi32_storeu_epi16(void *p, __mmask16 k, __m512i v) {
    MaskedStore<uint16_t, 16>(p, k, _mm512_cvtepi32_epi16(v));
}

#undef SDK_EMULATED_LANES
