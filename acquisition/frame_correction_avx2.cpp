// AVX2 readout passes. Per sample the arithmetic is CorrectSample's: the
// signed word plus z - 255 as a 32-bit integer, converted exactly to double,
// multiplied by the gain widened to double (rounded once), plus 255 - z
// (rounded once), truncated toward zero to 32 bits; then the low 16 bits read
// as signed and clamped to 0..255. No fused multiply-add: the product is
// rounded before the sum, as in the plain form. The tail that does not fill
// eight lanes goes through the plain form.
//
// Only this file is compiled for AVX2, function by function (target
// attribute), so nothing it shares with the rest of the library can carry AVX2
// instructions onto a processor without them. Each function compiled for AVX2
// has Avx2 in its name: the check of the library's disassembly
// (tests/perf/check_vector_code.sh) allows vector code there alone.
#include "acquisition/frame_correction_avx2.h"

#if SDK_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "acquisition/frame_correction.h"
#include "acquisition/sample_correction.h"

namespace sdk {
namespace {

constexpr size_t kLanes = 8;        // 16-bit samples per step
constexpr size_t kClampLanes = 16;  // the clamp alone takes a whole register

}  // namespace

__attribute__((target("avx2"))) void CorrectAndClampAvx2(uint16_t *samples, size_t count,
                                                         uint16_t zeroLevel, float gain) {
    const int32_t z = zeroLevel;
    const __m256i bias = _mm256_set1_epi32(z - kTopCode);
    const __m256d g = _mm256_set1_pd(static_cast<double>(gain));
    const __m256d line = _mm256_set1_pd(static_cast<double>(kTopCode - z));
    const __m256i bottom = _mm256_set1_epi32(kBottomCode);
    const __m256i top = _mm256_set1_epi32(kTopCode);

    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(samples + i));
        const __m256i x = _mm256_add_epi32(_mm256_cvtepi16_epi32(words), bias);
        const __m256d lowX = _mm256_cvtepi32_pd(_mm256_castsi256_si128(x));
        const __m256d highX = _mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1));
        const __m256d lowY = _mm256_add_pd(_mm256_mul_pd(lowX, g), line);
        const __m256d highY = _mm256_add_pd(_mm256_mul_pd(highX, g), line);
        __m256i y = _mm256_set_m128i(_mm256_cvttpd_epi32(highY), _mm256_cvttpd_epi32(lowY));
        // Keep the low 16 bits, read as signed, then clamp.
        y = _mm256_srai_epi32(_mm256_slli_epi32(y, 16), 16);
        y = _mm256_min_epi32(_mm256_max_epi32(y, bottom), top);
        const __m128i packed =
            _mm_packus_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(samples + i), packed);
    }
    CorrectAndClampPlain(samples + i, count - i, zeroLevel, gain);
}

__attribute__((target("avx2"))) void ClampAvx2(uint16_t *samples, size_t count) {
    const __m256i bottom = _mm256_set1_epi16(kBottomCode);
    const __m256i top = _mm256_set1_epi16(kTopCode);
    size_t i = 0;
    for (; i + kClampLanes <= count; i += kClampLanes) {
        __m256i *at = reinterpret_cast<__m256i *>(samples + i);
        const __m256i words = _mm256_loadu_si256(at);
        _mm256_storeu_si256(at, _mm256_min_epi16(_mm256_max_epi16(words, bottom), top));
    }
    ClampPlain(samples + i, count - i);
}

}  // namespace sdk

#endif  // SDK_HAVE_AVX2_KERNELS
