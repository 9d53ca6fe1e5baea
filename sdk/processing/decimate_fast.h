// The display decimation's hot loop, the (min, max) pair of every group of a
// window, in a plain form (one sample at a time, easy to check) and a fast
// form that writes the same pairs bit for bit.
//
// A group's pair is its smallest and largest sample, each at its first
// occurrence, in the order in which the two occur (max first when both are
// at the same position). The fast form runs the variant of the kernel set
// (core/vector_kernels.h) chosen once on the first call. AVX2 finds each
// group's two extremes and their first positions in one pass, sixteen samples
// at a time, without a branch on the data.
#pragma once

#include <cstdint>

#include "core/vector_kernels.h"

namespace sdk {

// Groups k = 0 .. groups - 1 are window[k * groupSamples ..
// k * groupSamples + groupSamples - 1]; pair k goes to pairs[2k], pairs[2k + 1].
// groupSamples >= 1. Reads nothing outside the groups.
void DecimateGroupsPlain(const uint16_t *window, int32_t groupSamples, int32_t groups,
                         uint16_t *pairs);
void DecimateGroups(const uint16_t *window, int32_t groupSamples, int32_t groups,
                    uint16_t *pairs);

using DecimateGroupsKernel = void (*)(const uint16_t *, int32_t, int32_t, uint16_t *);
// The variant of `set`, the plain form for a set this build lacks. Call it
// only where the processor can run the set (CanRun).
DecimateGroupsKernel DecimateGroupsOf(KernelSet set);

}  // namespace sdk
