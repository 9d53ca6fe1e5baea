// The software trigger's search, the first level crossing among a run of
// candidates, in a plain form (one candidate at a time, easy to check) and a
// fast form that finds the same index.
//
// A candidate i qualifies when |record[i] - level| < 10 and the samples 40
// before and 40 after lie on opposite sides of level in the direction of the
// slope (slope 0: before below, after above; any other slope the reverse),
// all compared as unsigned 16-bit values. The fast form uses AVX2 when the
// processor has it, chosen once on the first call: it tests sixteen
// candidates at once and takes the first that qualifies; on any other x86-64,
// and off x86-64, it is the plain form.
#pragma once

#include <cstdint>

namespace sdk {

// First qualifying i in [first, end), or notFound. Reads record[first - 40 ..
// end - 1 + 40] at most; first >= 40.
int32_t FindCrossingPlain(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                          uint16_t slope, int32_t notFound);
int32_t FindCrossing(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                     uint16_t slope, int32_t notFound);

// True when the fast form runs the AVX2 variant on this processor.
bool SoftTriggerUsesAvx2();

}  // namespace sdk
