// Per lane the arithmetic of the scalar fast form (frame_render.cpp), in the
// same order, without fused multiply-adds: the sample time, its phase (floor
// as roundpd), the unit wave, volts, the code and its whole part; ConverterCode's
// ends and its rounding of halves away from zero as blends. Only this file is
// compiled for AVX2, function by function (target attribute), and each such
// function has Avx2 in its name.
#include "simulator/frame_render_avx2.h"

#if SDK_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <numbers>

#include <SDKVarnokDLL/dso_simulator.h>

namespace sim {
namespace {

// Doubles in one 256-bit register. The loop's step, laneOffsets and the four-word store all rest
// on this value, so it cannot change alone.
constexpr uint32_t kLanes = 4;

// Picks yes or no in each lane by the mask's sign bit. The masks passed here come from
// comparisons, which set a lane to all ones or all zeros. Both arms have already been computed by
// then, so an arm must be harmless in lanes that do not use it.
__attribute__((target("avx2"))) inline __m256d SelectAvx2(__m256d mask, __m256d yes, __m256d no) {
    return _mm256_blendv_pd(no, yes, mask);
}

// lo + x2 hi.
__attribute__((target("avx2"))) inline __m256d PairAvx2(__m256d x2, double lo, double hi) {
    return _mm256_add_pd(_mm256_set1_pd(lo), _mm256_mul_pd(x2, _mm256_set1_pd(hi)));
}

// The sine's series, as SinTwoPi.
__attribute__((target("avx2"))) inline __m256d SinTwoPiAvx2(__m256d p) {
    // Folds the phase into -0.25..0.25 turns, where the series needs few terms. For example p =
    // 0.7 becomes u = -0.3, which lies below -0.25 and is reflected to -0.5 + 0.3 = -0.2; both
    // have the sine -0.951.
    const __m256d half = _mm256_set1_pd(0.5), quarter = _mm256_set1_pd(0.25);
    __m256d u = SelectAvx2(_mm256_cmp_pd(p, half, _CMP_LT_OQ), p, _mm256_sub_pd(p, _mm256_set1_pd(1.0)));
    const __m256d above = _mm256_cmp_pd(u, quarter, _CMP_GT_OQ);
    const __m256d below = _mm256_cmp_pd(u, _mm256_set1_pd(-0.25), _CMP_LT_OQ);
    const __m256d reflected = SelectAvx2(above, _mm256_sub_pd(half, u), u);
    u = SelectAvx2(below, _mm256_sub_pd(_mm256_set1_pd(-0.5), u), reflected);
    const __m256d x = _mm256_mul_pd(_mm256_set1_pd(2.0 * std::numbers::pi), u);
    const __m256d x2 = _mm256_mul_pd(x, x);
    const __m256d x4 = _mm256_mul_pd(x2, x2);
    const __m256d x8 = _mm256_mul_pd(x4, x4);
    // The series x - x^3/3! + x^5/5! - ... up to x^21, with x^3 taken out and the rest grouped by
    // powers of x2: a holds the terms x^3 to x^9, b those to x^17, c the last two. Regrouping the
    // sums would change the last bits of the result.
    const __m256d a = _mm256_add_pd(PairAvx2(x2, -1.0 / 6.0, 1.0 / 120.0),
                                    _mm256_mul_pd(x4, PairAvx2(x2, -1.0 / 5040.0, 1.0 / 362880.0)));
    const __m256d b = _mm256_add_pd(PairAvx2(x2, -1.0 / 39916800.0, 1.0 / 6227020800.0),
                                    _mm256_mul_pd(x4, PairAvx2(x2, -1.0 / 1307674368000.0, 1.0 / 355687428096000.0)));
    const __m256d c = PairAvx2(x2, -1.0 / 121645100408832000.0, 1.0 / 51090942171709440000.0);
    const __m256d tail = _mm256_add_pd(a, _mm256_mul_pd(x8, _mm256_add_pd(b, _mm256_mul_pd(x8, c))));
    return _mm256_add_pd(x, _mm256_mul_pd(_mm256_mul_pd(x, x2), tail));
}

// StraightUnitWave.
__attribute__((target("avx2"))) inline __m256d StraightUnitWaveAvx2(const SteadyRun &run, __m256d p) {
    const __m256d one = _mm256_set1_pd(1.0), minusOne = _mm256_set1_pd(-1.0);
    const __m256d four = _mm256_set1_pd(4.0);
    // One waveform serves the whole run, so this branch goes the same way for all lanes and only
    // the choice by phase needs blends. A sine would fall to the default and give 0, which is why
    // the caller sends it to SinTwoPiAvx2.
    switch (run.waveform) {
        case SIM_WAVE_SQUARE:
            return SelectAvx2(_mm256_cmp_pd(p, _mm256_set1_pd(0.5), _CMP_LT_OQ), one, minusOne);
        case SIM_WAVE_TRIANGLE: {
            // Both later pieces are computed for every lane and then chosen: p = 0.6 gives 2 - 2.4
            // = -0.4, p = 0.8 gives 3.2 - 4 = -0.8.
            const __m256d fourP = _mm256_mul_pd(four, p);
            const __m256d falling = SelectAvx2(_mm256_cmp_pd(p, _mm256_set1_pd(0.75), _CMP_LT_OQ),
                                               _mm256_sub_pd(_mm256_set1_pd(2.0), fourP),
                                               _mm256_sub_pd(fourP, four));
            return SelectAvx2(_mm256_cmp_pd(p, _mm256_set1_pd(0.25), _CMP_LT_OQ), fourP, falling);
        }
        case SIM_WAVE_SAWTOOTH: return _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), p), one);
        case SIM_WAVE_PULSE:
            return SelectAvx2(_mm256_cmp_pd(p, _mm256_set1_pd(run.dutyCycle), _CMP_LT_OQ), one, minusOne);
        default: return _mm256_setzero_pd();
    }
}

}  // namespace

// The processor must support AVX2 when this is called. The last n % 4 words of out are left
// untouched, for the caller to fill.
__attribute__((target("avx2"))) bool RenderSteadyAvx2(const SteadyRun &run, uint16_t *out, uint32_t n) {
    const bool sine = run.waveform == SIM_WAVE_SINE;
    // _mm256_set_pd takes the highest lane first, so lane 0 gets offset 0 and the words land in
    // sample order.
    const __m256d laneOffsets = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    const __m256d top = _mm256_set1_pd(255.0), zero = _mm256_setzero_pd();
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    // The run's numbers in registers once: the stores below may alias
    // anything, so that the compiler would fetch them again each step.
    const __m256d firstIndex = _mm256_set1_pd(run.firstIndex), anchor = _mm256_set1_pd(run.anchor);
    const __m256d origin = _mm256_set1_pd(run.origin), step = _mm256_set1_pd(run.step);
    const __m256d frequency = _mm256_set1_pd(run.frequencyHz), phaseTurns = _mm256_set1_pd(run.phaseTurns);
    const __m256d offset = _mm256_set1_pd(run.offsetV), halfSwing = _mm256_set1_pd(run.halfSwing);
    const __m256d acMean = _mm256_set1_pd(run.acMean), zeroLine = _mm256_set1_pd(run.zeroLine);
    const __m256d codesPerVolt = _mm256_set1_pd(run.codesPerVolt), gain = _mm256_set1_pd(run.gain);
    const __m256d margin = _mm256_set1_pd(run.sineMargin);
    const bool ac = run.ac;
    __m256d redoAny = zero;
    // Whole steps only: n = 10 runs k = 0 and k = 4 and stops, since 8 + 4 exceeds 10. With n
    // below 4 nothing is written and the result is false.
    for (uint32_t k = 0; k + kLanes <= n; k += kLanes) {
        const __m256d kd = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), laneOffsets);
        // Samples before firstIndex repeat its value: with firstIndex 3 the first four lanes all
        // use index 3.
        const __m256d index = _mm256_max_pd(kd, firstIndex);
        const __m256d t = _mm256_add_pd(origin, _mm256_mul_pd(step, _mm256_sub_pd(index, anchor)));
        const __m256d cycles = _mm256_add_pd(_mm256_mul_pd(frequency, t), phaseTurns);
        __m256d p = _mm256_sub_pd(cycles, _mm256_floor_pd(cycles));
        // A tiny negative cycle count, such as -1e-20, has floor -1 and leaves exactly 1.0 after
        // rounding; it wraps to phase 0, as in WavePhase.
        p = SelectAvx2(_mm256_cmp_pd(p, one, _CMP_LT_OQ), p, zero);
        const __m256d unit = sine ? SinTwoPiAvx2(p) : StraightUnitWaveAvx2(run, p);
        __m256d volts = _mm256_add_pd(offset, _mm256_mul_pd(halfSwing, unit));
        if (ac) volts = _mm256_sub_pd(volts, acMean);
        volts = _mm256_add_pd(volts, zero);  // the random part, none
        const __m256d code = _mm256_add_pd(zeroLine, _mm256_div_pd(_mm256_mul_pd(volts, codesPerVolt), gain));
        const __m256d whole = _mm256_floor_pd(code);
        const __m256d fraction = _mm256_sub_pd(code, whole);
        // Rounds 126.5 to 127, where the processor's nearest mode would go to the even 126. Adding
        // one to the floor is away from zero only for positive codes; the others become 0 below.
        __m256d rounded = SelectAvx2(_mm256_cmp_pd(fraction, half, _CMP_GE_OQ), _mm256_add_pd(whole, one), whole);
        rounded = SelectAvx2(_mm256_cmp_pd(code, top, _CMP_GE_OQ), top, rounded);
        // This comparison comes last and is false for a code that is not a number, so such a lane
        // ends as 0. After it each lane holds a whole number in 0..255, which the conversion to
        // words needs.
        rounded = SelectAvx2(_mm256_cmp_pd(code, zero, _CMP_GT_OQ), rounded, zero);
        __m128i words = _mm_packus_epi32(_mm256_cvttpd_epi32(rounded), _mm_setzero_si128());
        // Only the sine comes from a series that may differ from the library's in its last bits,
        // which changes the code only close to a half. The test looks at the fraction before
        // clamping, so a code of 300.5 is marked too, although it would end as 255 either way.
        if (sine) {
            // Not farther than the margin from the half (or not a number): redone.
            const __m256d distance = _mm256_and_pd(_mm256_sub_pd(fraction, half), absMask);
            const __m256d redo = _mm256_cmp_pd(distance, margin, _CMP_NGT_UQ);
            redoAny = _mm256_or_pd(redoAny, redo);
            // Narrows the 64-bit lane masks to words: a marked lane becomes 1.0, then the integer
            // 1, then 0xFFFF by the comparison. Or-ing that in gives kRedoCode whatever the code
            // was.
            const __m128i redoWords = _mm_packs_epi32(_mm256_cvtpd_epi32(_mm256_and_pd(redo, one)), _mm_setzero_si128());
            words = _mm_or_si128(words, _mm_cmpgt_epi16(redoWords, _mm_setzero_si128()));
        }
        // Stores the low 64 bits, exactly four words; out needs no special alignment.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + k), words);
    }
    return _mm256_movemask_pd(redoAny) != 0;
}

}  // namespace sim

#endif  // SDK_HAVE_AVX2_KERNELS
