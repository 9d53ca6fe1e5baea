// AVX-512 variant of the software trigger's search (soft_trigger_fast.h).
// Call it only when the processor and the operating system support AVX-512F,
// BW, DQ and VL; soft_trigger_fast.cpp picks it.
#pragma once

#include <cstdint>

#include "core/vector_kernels.h"

#if SDK_HAVE_AVX2_KERNELS
namespace sdk {

int32_t FindCrossingAvx512(const uint16_t *record, int32_t first, int32_t end, uint16_t level,
                           uint16_t slope, int32_t notFound);

}  // namespace sdk
#endif
