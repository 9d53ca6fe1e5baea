// The software trigger's search, the first level crossing among a run of
// candidates, in a plain form (one candidate at a time, easy to check) and a
// fast form that finds the same index.
//
// A candidate i qualifies when |record[i] - level| < 10 and the samples 40
// before and 40 after lie on opposite sides of level in the direction of the
// slope (slope 0: before below, after above; any other slope the reverse),
// all compared as unsigned 16-bit values. The fast form runs the variant of
// the kernel set (core/vector_kernels.h) chosen once on the first call; AVX2
// tests sixteen candidates at once and takes the first that qualifies.
#pragma once

#include <cstdint>

#include "core/vector_kernels.h"

namespace sdk {

// First qualifying i in [first, end), or notFound. Reads record[first - 40 ..
// end - 1 + 40] at most; first >= 40.
int32_t FindCrossingPlain(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                          uint16_t slope, int32_t notFound);
int32_t FindCrossing(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                     uint16_t slope, int32_t notFound);

using FindCrossingKernel = int32_t (*)(const uint16_t *, int32_t, int32_t, uint16_t, uint16_t,
                                       int32_t);
// The variant of `set`, the plain form for a set this build lacks. Call it
// only where the processor can run the set (CanRun).
FindCrossingKernel FindCrossingOf(KernelSet set);

}  // namespace sdk
