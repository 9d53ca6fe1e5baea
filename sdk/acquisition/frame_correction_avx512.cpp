// AVX-512 readout passes: CorrectSample's arithmetic on sixteen samples a
// step, in two eight-lane double halves (the same conversions, the product
// rounded before the sum, truncation toward zero to 32 bits, the low 16 bits
// read as signed, the clamp to 0..255). No fused multiply-add.
//
// As in the AVX2 form, a long run first fills a table of the results of the
// 256 converter codes through that arithmetic, and each run of 32 words that
// are all codes is looked up there: four two-register word permutes (64
// entries each, indexed by the code's low six bits) and three blends by code
// bits 6 and 7. A run of 32 that holds any other word is computed. The
// samples that do not fill a run of 32 go through the same steps in masked
// lanes, which read and write nothing outside the run.
//
// Only this file is compiled for AVX-512, function by function (target
// attribute); each such function has Avx512 in its name, where the check of
// the library's disassembly (tests/perf/check_vector_code.sh) allows AVX-512
// code alone.
#include "acquisition/frame_correction_avx512.h"

#if SDK_HAVE_AVX2_KERNELS

#include "acquisition/sample_correction.h"
#include "core/avx512_intrinsics.h"

namespace sdk {
namespace {

constexpr size_t kLanes = 16;        // 16-bit samples per correction step
constexpr size_t kClampLanes = 32;   // the clamp and the lookup take a whole register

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

// The results of the 256 codes, as words: register r holds codes 32 r ..
// 32 r + 31.
constexpr int kCodes = 256;
constexpr int kCodesPerRegister = 32;
constexpr int kTableRegisters = kCodes / kCodesPerRegister;
// Below this many samples building the table costs more than it saves.
constexpr size_t kLookupFrom = 512;

struct CodeTableAvx512 {
    __m512i registers[kTableRegisters];
};

SDK_AVX512 void FillCodeTableAvx512(CodeTableAvx512 &table, const CorrectionLanesAvx512 &c) {
    const __m512i firstCodes = _mm512_set_epi16(
        31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,
        8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int r = 0; r < kTableRegisters; ++r) {
        const __m512i codes = _mm512_add_epi16(
            firstCodes, _mm512_set1_epi16(static_cast<int16_t>(r * kCodesPerRegister)));
        table.registers[r] =
            _mm512_inserti64x4(_mm512_castsi256_si512(CorrectWordsAvx512(
                                   _mm512_castsi512_si256(codes), c)),
                               CorrectWordsAvx512(_mm512_extracti64x4_epi64(codes, 1), c), 1);
    }
}

// 32 codes looked up: registers 2q and 2q + 1 by the low six bits for each
// quarter q of the codes, then the quarter picked by bits 6 and 7.
[[gnu::always_inline]] SDK_AVX512 inline __m512i LookUpCodesAvx512(const CodeTableAvx512 &t, __m512i codes) {
    const __m512i q0 = _mm512_permutex2var_epi16(t.registers[0], codes, t.registers[1]);
    const __m512i q1 = _mm512_permutex2var_epi16(t.registers[2], codes, t.registers[3]);
    const __m512i q2 = _mm512_permutex2var_epi16(t.registers[4], codes, t.registers[5]);
    const __m512i q3 = _mm512_permutex2var_epi16(t.registers[6], codes, t.registers[7]);
    const __mmask32 bit6 = _mm512_test_epi16_mask(codes, _mm512_set1_epi16(0x40));
    const __mmask32 bit7 = _mm512_test_epi16_mask(codes, _mm512_set1_epi16(0x80));
    return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, q0, q1),
                                   _mm512_mask_blend_epi16(bit6, q2, q3));
}

// 32 words: looked up when all are codes, else computed. Always inlined: the
// emulated build would otherwise return a 64-byte vector from a function
// compiled without AVX-512.
[[gnu::always_inline]] SDK_AVX512 inline __m512i CorrectThirtyTwoAvx512(__m512i words, const CodeTableAvx512 &table,
                                                 const CorrectionLanesAvx512 &c) {
    const __mmask32 notCodes =
        _mm512_test_epi16_mask(words, _mm512_set1_epi16(static_cast<int16_t>(0xFF00)));
    if (notCodes == 0) return LookUpCodesAvx512(table, words);
    return _mm512_inserti64x4(
        _mm512_castsi256_si512(CorrectWordsAvx512(_mm512_castsi512_si256(words), c)),
        CorrectWordsAvx512(_mm512_extracti64x4_epi64(words, 1), c), 1);
}

SDK_AVX512 void CorrectComputedAvx512(uint16_t *samples, size_t count,
                                      const CorrectionLanesAvx512 &c) {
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

SDK_AVX512 void CorrectLookedUpAvx512(uint16_t *samples, size_t count,
                                      const CorrectionLanesAvx512 &c) {
    CodeTableAvx512 table;
    FillCodeTableAvx512(table, c);
    size_t i = 0;
    for (; i + kClampLanes <= count; i += kClampLanes) {
        const __m512i words = _mm512_loadu_si512(samples + i);
        _mm512_storeu_si512(samples + i, CorrectThirtyTwoAvx512(words, table, c));
    }
    if (i < count) {
        // The lanes past the run read as 0, a code.
        const __mmask32 lanes = FirstLanes32(count - i);
        const __m512i words = _mm512_maskz_loadu_epi16(lanes, samples + i);
        _mm512_mask_storeu_epi16(samples + i, lanes, CorrectThirtyTwoAvx512(words, table, c));
    }
}

}  // namespace

SDK_AVX512 void CorrectAndClampAvx512(uint16_t *samples, size_t count, uint16_t zeroLevel,
                                      float gain) {
    const int32_t z = zeroLevel;
    const CorrectionLanesAvx512 c{_mm512_set1_epi32(z - kTopCode), _mm512_set1_epi32(kBottomCode),
                                  _mm512_set1_epi32(kTopCode),
                                  _mm512_set1_pd(static_cast<double>(gain)),
                                  _mm512_set1_pd(static_cast<double>(kTopCode - z))};
    if (count >= kLookupFrom) {
        CorrectLookedUpAvx512(samples, count, c);
    } else {
        CorrectComputedAvx512(samples, count, c);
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
