// AVX-512 readout passes: CorrectSample's arithmetic on sixteen samples a
// step, in two eight-lane double halves (the same conversions, the product
// rounded before the sum, truncation toward zero to 32 bits, the low 16 bits
// read as signed, the clamp to 0..255). No fused multiply-add. The samples
// that do not fill a step go through the same arithmetic in masked lanes,
// which read and write nothing outside the run.
//
// Only this file is compiled for AVX-512, function by function (target
// attribute); each such function has Avx512 in its name, where the check of
// the library's disassembly (tests/perf/check_vector_code.sh) allows AVX-512
// code alone.
#include "acquisition/frame_correction_avx512.h"

#if SDK_HAVE_AVX2_KERNELS

#include "acquisition/sample_correction.h"
#include "sdk/avx512_intrinsics.h"

namespace sdk {
namespace {

constexpr size_t kLanes = 16;        // 16-bit samples per correction step
constexpr size_t kClampLanes = 32;   // the clamp alone takes a whole register

// The first `count` lanes (count below the step).
inline __mmask16 FirstLanes16(size_t count) { return static_cast<__mmask16>((1u << count) - 1); }
inline __mmask32 FirstLanes32(size_t count) {
    return static_cast<__mmask32>((uint64_t{1} << count) - 1);
}

struct CorrectionLanesAvx512 {
    __m512i bias, bottom, top;
    __m512d gain, line;
};

SDK_AVX512 inline __m256i CorrectWordsAvx512(__m256i words, const CorrectionLanesAvx512 &c) {
    const __m512i x = _mm512_add_epi32(_mm512_cvtepi16_epi32(words), c.bias);
    const __m512d lowX = _mm512_cvtepi32_pd(_mm512_castsi512_si256(x));
    const __m512d highX = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(x, 1));
    const __m512d lowY = _mm512_add_pd(_mm512_mul_pd(lowX, c.gain), c.line);
    const __m512d highY = _mm512_add_pd(_mm512_mul_pd(highX, c.gain), c.line);
    __m512i y = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(lowY)),
                                   _mm512_cvttpd_epi32(highY), 1);
    // Keep the low 16 bits, read as signed, then clamp.
    y = _mm512_srai_epi32(_mm512_slli_epi32(y, 16), 16);
    y = _mm512_min_epi32(_mm512_max_epi32(y, c.bottom), c.top);
    return _mm512_cvtepi32_epi16(y);
}

}  // namespace

SDK_AVX512 void CorrectAndClampAvx512(uint16_t *samples, size_t count, uint16_t zeroLevel,
                                      float gain) {
    const int32_t z = zeroLevel;
    const CorrectionLanesAvx512 c{_mm512_set1_epi32(z - kTopCode), _mm512_set1_epi32(kBottomCode),
                                  _mm512_set1_epi32(kTopCode),
                                  _mm512_set1_pd(static_cast<double>(gain)),
                                  _mm512_set1_pd(static_cast<double>(kTopCode - z))};
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        __m256i *at = reinterpret_cast<__m256i *>(samples + i);
        _mm256_storeu_si256(at, CorrectWordsAvx512(_mm256_loadu_si256(at), c));
    }
    if (i < count) {
        const __mmask16 lanes = FirstLanes16(count - i);
        const __m256i words = _mm256_maskz_loadu_epi16(lanes, samples + i);
        _mm256_mask_storeu_epi16(samples + i, lanes, CorrectWordsAvx512(words, c));
    }
}

SDK_AVX512 void ClampAvx512(uint16_t *samples, size_t count) {
    const __m512i bottom = _mm512_set1_epi16(kBottomCode);
    const __m512i top = _mm512_set1_epi16(kTopCode);
    size_t i = 0;
    for (; i + kClampLanes <= count; i += kClampLanes) {
        const __m512i words = _mm512_loadu_si512(samples + i);
        _mm512_storeu_si512(samples + i, _mm512_min_epi16(_mm512_max_epi16(words, bottom), top));
    }
    if (i < count) {
        const __mmask32 lanes = FirstLanes32(count - i);
        const __m512i words = _mm512_maskz_loadu_epi16(lanes, samples + i);
        _mm512_mask_storeu_epi16(samples + i, lanes,
                                 _mm512_min_epi16(_mm512_max_epi16(words, bottom), top));
    }
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
