// AVX2 variants of the readout passes (frame_correction.h). Call them only
// when the processor has AVX2; frame_correction.cpp picks them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector_kernels.h"

#if SDK_HAVE_AVX2_KERNELS
namespace sdk {

void CorrectAndClampAvx2(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain);
void ClampAvx2(uint16_t *samples, size_t count);

}  // namespace sdk
#endif
