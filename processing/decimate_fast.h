// The display decimation's hot loop, the (min, max) pair of every group of a
// window, in a plain form (one sample at a time, easy to check) and a fast
// form that writes the same pairs bit for bit.
//
// A group's pair is its smallest and largest sample, each at its first
// occurrence, in the order in which the two occur (max first when both are
// at the same position). The fast form uses AVX2 when the processor has it,
// chosen once on the first call: it finds each group's two extremes sixteen
// samples at a time, then the first position of each with a compare over the
// group in order; on any other x86-64, and off x86-64, it is the plain form.
#pragma once

#include <cstdint>

namespace sdk {

// Groups k = 0 .. groups - 1 are window[k * groupSamples ..
// k * groupSamples + groupSamples - 1]; pair k goes to pairs[2k], pairs[2k + 1].
// groupSamples >= 1. Reads nothing outside the groups.
void DecimateGroupsPlain(const uint16_t *window, int32_t groupSamples, int32_t groups,
                         uint16_t *pairs);
void DecimateGroups(const uint16_t *window, int32_t groupSamples, int32_t groups,
                    uint16_t *pairs);

// True when the fast form runs the AVX2 variant on this processor.
bool DecimationUsesAvx2();

}  // namespace sdk
