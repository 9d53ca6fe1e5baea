// AVX2 variant of the decimation's group pairs (decimate_fast.h). Call it only
// when the processor has AVX2; decimate_fast.cpp picks it.
#pragma once

#include <cstdint>

#include "core/vector_kernels.h"

#if SDK_HAVE_AVX2_KERNELS
namespace sdk {

void DecimateGroupsAvx2(const uint16_t *window, int32_t groupSamples, int32_t groups,
                        uint16_t *pairs);

}  // namespace sdk
#endif
