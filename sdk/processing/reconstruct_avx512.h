// AVX-512 variants of the reconstruction's hot loops (reconstruct_fast.h).
// Call them only when the processor and the operating system support
// AVX-512F, BW, DQ and VL; reconstruct_fast.cpp picks them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector_kernels.h"
#include "processing/reconstruct_fast.h"

#if SDK_HAVE_AVX2_KERNELS
namespace sdk {

void SincSegmentSumsAvx512(const SincSegment *segments, size_t count,
                           const SincTableState &table, int32_t firstPhase, int32_t phaseEnd);
void LinearRunAvx512(int32_t *work, int32_t first, int32_t step, int32_t count, int32_t a,
                     double slope);
void NarrowToSamplesAvx512(uint16_t *destination, const int32_t *work, size_t count);

}  // namespace sdk
#endif
