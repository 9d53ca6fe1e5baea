// Plain forms of the reconstruction's hot loops, and the hold fill (whose
// fast form needs no vector unit).
#include "processing/reconstruct_fast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sdk {
namespace {

// Whole-number hold factors below this get exact runs (see HoldFill).
constexpr double kLargestRunFactor = 4194304.0;  // 2^22

// A run of equal work entries, two to a 64-bit store and eight a step: as
// fast in a -O2 build as the compiler's own vectorised fill at -O3, where a
// plain element loop (std::fill_n) stays one 32-bit store at a time.
void FillRun(int32_t *at, int64_t count, int32_t value) {
    const uint32_t word = static_cast<uint32_t>(value);
    const uint64_t pair = (uint64_t{word} << 32) | word;
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::memcpy(at + i, &pair, sizeof pair);
        std::memcpy(at + i + 2, &pair, sizeof pair);
        std::memcpy(at + i + 4, &pair, sizeof pair);
        std::memcpy(at + i + 6, &pair, sizeof pair);
    }
    for (; i < count; ++i) at[i] = value;
}

}  // namespace

void SincSegmentSumsPlain(const SincSegment *segments, size_t count, const SincTableState &table,
                          int32_t firstPhase, int32_t phaseEnd) {
    for (size_t k = 0; k < count; ++k) {
        const double *taps = segments[k].taps;
        for (int32_t o = firstPhase; o < phaseEnd; ++o) {
            double sum = 0.0;
            for (int32_t r = 0; r < kSincRows; ++r) sum += taps[r] * table.Row(r)[o];
            // Ringing below 0 is kept as a 16-bit two's-complement value.
            segments[k].points[o] = static_cast<int16_t>(static_cast<int32_t>(sum));
        }
    }
}

void HoldFillPlain(int32_t *work, const uint16_t *source, double f, int32_t s, int32_t q,
                   int32_t n) {
    for (int32_t k = 0; k < n - q; ++k) work[q + k] = source[s + static_cast<int32_t>(k / f)];
    for (int32_t k = 1; k <= q; ++k) {
        const int32_t i = s - static_cast<int32_t>(k / f);
        if (i >= 0) work[q - k] = source[i];
    }
}

void HoldFill(int32_t *work, const uint16_t *source, double f, int32_t s, int32_t q, int32_t n) {
    if (!(f >= 1 && f < kLargestRunFactor && f == std::floor(f))) {
        HoldFillPlain(work, source, f, s, q, n);
        return;
    }
    const int64_t run = static_cast<int64_t>(f);
    // From the trigger on: source[s + m] over k = m f .. m f + f - 1.
    for (int64_t m = 0; m * run < n - q; ++m) {
        const int64_t first = q + m * run;
        const int64_t count = std::min<int64_t>(run, n - first);
        FillRun(work + first, count, source[s + m]);
    }
    // Before it: source[s - m] over k = max(1, m f) .. min(q, m f + f - 1),
    // at positions q - k; none once s - m is below 0.
    for (int64_t m = 0; m * run <= q && s - m >= 0; ++m) {
        const int64_t lowK = std::max<int64_t>(1, m * run);
        const int64_t highK = std::min<int64_t>(q, m * run + run - 1);
        if (highK < lowK) continue;
        FillRun(work + (q - highK), highK - lowK + 1, source[s - m]);
    }
}

void NarrowToSamplesPlain(uint16_t *destination, const int32_t *work, size_t count) {
    for (size_t i = 0; i < count; ++i) destination[i] = static_cast<uint16_t>(work[i]);
}

}  // namespace sdk
