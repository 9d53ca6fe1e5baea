// AVX-512 variants of the readout passes (frame_correction.h). Call them only
// when the processor and the operating system support AVX-512F, BW, DQ and
// VL; frame_correction.cpp picks them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector_kernels.h"

#if SDK_HAVE_AVX2_KERNELS
namespace sdk {

void CorrectAndClampAvx512(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain);
void ClampAvx512(uint16_t *samples, size_t count);

}  // namespace sdk
#endif
