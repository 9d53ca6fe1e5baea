// The reconstruction's hot loops, in a plain form (easy to check) and a fast
// form that writes the same values bit for bit:
// - the sin(x)/x points between two frame samples, each the sum over the 21
//   taps in ascending order of tap x weight, accumulated in double precision
//   from 0.0 and truncated toward zero to a 16-bit two's-complement value;
// - the points of a linear segment;
// - the hold fill (below);
// - the output window, each work entry's low 16 bits.
//
// The fast form runs the variant of the kernel set (core/vector_kernels.h)
// chosen once on the first call (the hold fill's fast form needs no vector
// unit and is the same in every set). The AVX2 sums run four phases per
// register and 32 at a time, each phase with its own accumulator and its own
// ascending tap order: vectorised across output points, never across the taps
// of one point, and with no fused multiply-add.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector_kernels.h"
#include "processing/sinc_table.h"

namespace sdk {

// One stretch of sin(x)/x points between two frame samples: points[o] for
// each phase o, from the 21 frame samples around it (taps, kSincRows values).
struct SincSegment {
    int32_t *points;
    const double *taps;
};

// For every segment and o = firstPhase .. phaseEnd - 1 (no other entry is
// written): points[o] = (int16_t) trunc(sum over r = 0..20 of
// taps[r] * table.Row(r)[o]). 0 < firstPhase; phaseEnd at most
// ceil(table.factor) (the phases the table holds). The segments' points must not overlap: the fast form writes
// them in another order (phase block by phase block, each over all segments,
// so that a block of coefficients is read from the cache once for them all).
void SincSegmentSumsPlain(const SincSegment *segments, size_t count, const SincTableState &table,
                          int32_t firstPhase, int32_t phaseEnd);
void SincSegmentSums(const SincSegment *segments, size_t count, const SincTableState &table,
                     int32_t firstPhase, int32_t phaseEnd);

// One linear segment: work[first + step * j] = low 16 bits of
// trunc(a + j * slope) (the product rounded to double, then the sum) for
// j = 0 .. count - 1; step is 1 or -1.
// The plain form is inline: segments of a few points (small factors) are
// cheaper without a call through the dispatch.
inline void LinearRunPlain(int32_t *work, int32_t first, int32_t step, int32_t count, int32_t a,
                           double slope) {
    for (int32_t j = 0; j < count; ++j) {
        work[first + step * j] = static_cast<uint16_t>(static_cast<int32_t>(a + j * slope));
    }
}
void LinearRun(int32_t *work, int32_t first, int32_t step, int32_t count, int32_t a,
               double slope);

// Hold: work[q + k] = source[s + trunc(k / f)] for k = 0 .. n - q - 1, then
// for k = 1 .. q, with i = s - trunc(k / f): work[q - k] = source[i] where
// i >= 0; every quotient formed in double precision. The fast form writes
// each frame sample's run of positions in one go when f is a whole number
// below 2^22: then the double quotient of any k below 2^31 truncates to the
// integer quotient, so the runs are exactly f long. Any other f takes the
// plain form.
void HoldFillPlain(int32_t *work, const uint16_t *source, double f, int32_t s, int32_t q,
                   int32_t n);
void HoldFill(int32_t *work, const uint16_t *source, double f, int32_t s, int32_t q, int32_t n);

// destination[i] = low 16 bits of work[i], i = 0 .. count - 1.
void NarrowToSamplesPlain(uint16_t *destination, const int32_t *work, size_t count);
void NarrowToSamples(uint16_t *destination, const int32_t *work, size_t count);

// The variants of one kernel set.
using SincSumsKernel = void (*)(const SincSegment *, size_t, const SincTableState &, int32_t,
                                int32_t);
struct ReconstructionKernels {
    SincSumsKernel sincSegmentSums;
    void (*linearRun)(int32_t *, int32_t, int32_t, int32_t, int32_t, double);
    void (*narrowToSamples)(uint16_t *, const int32_t *, size_t);
};
// The variants of `set`, the plain forms for a set this build lacks. Call
// them only where the processor can run the set (CanRun).
ReconstructionKernels ReconstructionKernelsOf(KernelSet set);

}  // namespace sdk
