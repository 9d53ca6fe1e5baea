// AVX2 readout passes. Per sample the arithmetic is CorrectSample's: the
// signed word plus z - 255 as a 32-bit integer, converted exactly to double,
// multiplied by the gain widened to double (rounded once), plus 255 - z
// (rounded once), truncated toward zero to 32 bits; then the low 16 bits read
// as signed and clamped to 0..255. No fused multiply-add: the product is
// rounded before the sum, as in the plain form.
//
// For one (zero level, gain) pair the result depends on the word alone, and a
// frame's words are converter codes 0..255. A run long enough to pay for it
// first fills a table of the 256 results, through the same arithmetic as
// every other word (the tests hold it to the plain form for every 16-bit
// word), and looks each run of 32 codes up with
// byte shuffles: sixteen 16-entry sub-tables indexed by the low four bits,
// the right one selected by the high four bits with a tree of byte blends.
// A run of 32 that holds any word above 255 takes the computed arithmetic
// instead, eight samples a step, and so does what is left after the last run
// of 32; the tail that does not fill eight lanes goes through the plain form.
//
// The double arithmetic is bound by its conversions: for eight samples two
// each way, each holding the converter for a cycle, with the adds waiting
// on the same pipes; about 1.2 cycles a sample measured on a Zen 3 core. The
// lookup converts nothing: about 50 vector operations for 32 codes, none of
// them waiting on another's unit for long.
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
constexpr size_t kLookupLanes = 32;  // codes per lookup: two registers of words, packed to bytes

// The table: the 256 codes' results, as sixteen sub-tables of the sixteen
// codes that share their high four bits, each held twice to fill a register
// (the byte shuffle looks up within each 128-bit half).
constexpr int kSubTables = 16;
constexpr int kSubTableCodes = 16;
static_assert(kSubTables * kSubTableCodes == 256, "a result for every code");
constexpr size_t kBytesPerRegister = 32;
// Below this many samples building the table costs more than it saves.
constexpr size_t kLookupFrom = 512;

struct CodeTableAvx2 {
    alignas(32) uint8_t subTables[kSubTables][kBytesPerRegister];
};

struct CorrectionLanesAvx2 {
    __m256i bias, bottom, top;
    __m256d gain, line;
};

__attribute__((target("avx2"))) inline CorrectionLanesAvx2 CorrectionLanesOfAvx2(
    uint16_t zeroLevel, float gain) {
    const int32_t z = zeroLevel;
    return {_mm256_set1_epi32(z - kTopCode), _mm256_set1_epi32(kBottomCode),
            _mm256_set1_epi32(kTopCode), _mm256_set1_pd(static_cast<double>(gain)),
            _mm256_set1_pd(static_cast<double>(kTopCode - z))};
}

// Eight words through the double arithmetic.
__attribute__((target("avx2"))) inline __m128i CorrectedEightAvx2(__m128i words,
                                                                  const CorrectionLanesAvx2 &c) {
    const __m256i x = _mm256_add_epi32(_mm256_cvtepi16_epi32(words), c.bias);
    const __m256d lowX = _mm256_cvtepi32_pd(_mm256_castsi256_si128(x));
    const __m256d highX = _mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1));
    const __m256d lowY = _mm256_add_pd(_mm256_mul_pd(lowX, c.gain), c.line);
    const __m256d highY = _mm256_add_pd(_mm256_mul_pd(highX, c.gain), c.line);
    __m256i y = _mm256_set_m128i(_mm256_cvttpd_epi32(highY), _mm256_cvttpd_epi32(lowY));
    // Keep the low 16 bits, read as signed, then clamp.
    y = _mm256_srai_epi32(_mm256_slli_epi32(y, 16), 16);
    y = _mm256_min_epi32(_mm256_max_epi32(y, c.bottom), c.top);
    return _mm_packus_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
}

// Eight samples through the double arithmetic, in place.
__attribute__((target("avx2"))) inline void CorrectEightAvx2(uint16_t *at,
                                                             const CorrectionLanesAvx2 &c) {
    __m128i *words = reinterpret_cast<__m128i *>(at);
    _mm_storeu_si128(words, CorrectedEightAvx2(_mm_loadu_si128(words), c));
}

// The table through the same arithmetic as the samples that are not codes,
// sixteen codes (one sub-table) at a time.
__attribute__((target("avx2"))) void FillCodeTableAvx2(CodeTableAvx2 &table,
                                                       const CorrectionLanesAvx2 &c) {
    const __m128i firstEight = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i eight = _mm_set1_epi16(8);
    for (int k = 0; k < kSubTables; ++k) {
        const __m128i low = _mm_add_epi16(firstEight, _mm_set1_epi16(static_cast<int16_t>(
                                                          k * kSubTableCodes)));
        const __m128i results = _mm_packus_epi16(CorrectedEightAvx2(low, c),
                                                 CorrectedEightAvx2(_mm_add_epi16(low, eight), c));
        _mm256_store_si256(reinterpret_cast<__m256i *>(table.subTables[k]),
                           _mm256_broadcastsi128_si256(results));
    }
}

// Sub-table k looked up at each byte's low four bits; 0 where the index byte
// has its top bit set.
__attribute__((target("avx2"))) inline __m256i SubTableAvx2(const CodeTableAvx2 &table, int k,
                                                            __m256i index) {
    const __m256i subTable =
        _mm256_load_si256(reinterpret_cast<const __m256i *>(table.subTables[k]));
    return _mm256_shuffle_epi8(subTable, index);
}

// Sub-tables k (b7 = 0) and k + 8 (b7 = 1) combined: each gives 0 for the
// codes of the other half.
__attribute__((target("avx2"))) inline __m256i HalvesAvx2(const CodeTableAvx2 &table, int k,
                                                          __m256i lowHalfIndex,
                                                          __m256i highHalfIndex) {
    return _mm256_or_si256(SubTableAvx2(table, k, lowHalfIndex),
                           SubTableAvx2(table, k + 8, highHalfIndex));
}

// The results of 32 codes (bytes), code = 128 b7 + 64 b6 + 32 b5 + 16 b4 +
// low four bits, sub-table k = 8 b7 + 4 b6 + 2 b5 + b4. A byte shuffle reads
// only bits 0..3 and 7 of an index byte and gives 0 where bit 7 is set: the
// code itself (bit 7 = b7) indexes the sub-tables with b7 = 0, the code with
// bit 7 flipped those with b7 = 1, and each such pair combines with an OR.
// Byte blends, which pick by each byte's top bit, then pick among the eight
// pairs by b4, b5 and b6, brought to the top bit by doubling each byte.
__attribute__((target("avx2"))) inline __m256i LookUpCodesAvx2(const CodeTableAvx2 &table,
                                                               __m256i codes) {
    const __m256i flipped = _mm256_xor_si256(codes, _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i bit6 = _mm256_add_epi8(codes, codes);
    const __m256i bit5 = _mm256_add_epi8(bit6, bit6);
    const __m256i bit4 = _mm256_add_epi8(bit5, bit5);
    // Written out rather than looped: at -O2 a loop here keeps its results
    // in memory.
    const __m256i b6Clear = _mm256_blendv_epi8(
        _mm256_blendv_epi8(HalvesAvx2(table, 0, codes, flipped),
                           HalvesAvx2(table, 1, codes, flipped), bit4),
        _mm256_blendv_epi8(HalvesAvx2(table, 2, codes, flipped),
                           HalvesAvx2(table, 3, codes, flipped), bit4),
        bit5);
    const __m256i b6Set = _mm256_blendv_epi8(
        _mm256_blendv_epi8(HalvesAvx2(table, 4, codes, flipped),
                           HalvesAvx2(table, 5, codes, flipped), bit4),
        _mm256_blendv_epi8(HalvesAvx2(table, 6, codes, flipped),
                           HalvesAvx2(table, 7, codes, flipped), bit4),
        bit5);
    return _mm256_blendv_epi8(b6Clear, b6Set, bit6);
}

// 32 samples in place: looked up when all are codes, else computed.
__attribute__((target("avx2"))) inline void CorrectThirtyTwoAvx2(uint16_t *at,
                                                                 const CodeTableAvx2 &table,
                                                                 const CorrectionLanesAvx2 &c) {
    __m256i *first = reinterpret_cast<__m256i *>(at);
    __m256i *second = reinterpret_cast<__m256i *>(at + kLookupLanes / 2);
    const __m256i a = _mm256_loadu_si256(first);
    const __m256i b = _mm256_loadu_si256(second);
    const __m256i aboveCodes = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), aboveCodes)) {
        for (size_t j = 0; j < kLookupLanes; j += kLanes) CorrectEightAvx2(at + j, c);
        return;
    }
    // Packing works within each 128-bit half and unpacking undoes it there:
    // the words come back in their own order.
    const __m256i results = LookUpCodesAvx2(table, _mm256_packus_epi16(a, b));
    const __m256i zero = _mm256_setzero_si256();
    _mm256_storeu_si256(first, _mm256_unpacklo_epi8(results, zero));
    _mm256_storeu_si256(second, _mm256_unpackhi_epi8(results, zero));
}

}  // namespace

__attribute__((target("avx2"))) void CorrectAndClampAvx2(uint16_t *samples, size_t count,
                                                         uint16_t zeroLevel, float gain) {
    const CorrectionLanesAvx2 c = CorrectionLanesOfAvx2(zeroLevel, gain);
    size_t i = 0;
    if (count >= kLookupFrom) {
        CodeTableAvx2 table;
        FillCodeTableAvx2(table, c);
        for (; i + kLookupLanes <= count; i += kLookupLanes) {
            CorrectThirtyTwoAvx2(samples + i, table, c);
        }
    }
    for (; i + kLanes <= count; i += kLanes) CorrectEightAvx2(samples + i, c);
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
