// AVX2 variant of the software trigger's search (soft_trigger_fast.h). Call
// it only when the processor has AVX2; soft_trigger_fast.cpp picks it.
#pragma once

#include <cstdint>

#include "core/vector_kernels.h"

#if SDK_HAVE_AVX2_KERNELS
namespace sdk {

int32_t FindCrossingAvx2(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                         uint16_t slope, int32_t notFound);

}  // namespace sdk
#endif
