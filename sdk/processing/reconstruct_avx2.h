// AVX2 variants of the reconstruction's hot loops (reconstruct_fast.h). Call
// them only when the processor has AVX2; reconstruct_fast.cpp picks them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "processing/reconstruct_fast.h"

#include "core/vector_kernels.h"

#if SDK_HAVE_AVX2_KERNELS
namespace sdk {

void SincSegmentSumsAvx2(const SincSegment *segments, size_t count, const SincTableState &table,
                         int32_t firstPhase, int32_t phaseEnd);
void LinearRunAvx2(int32_t *work, int32_t first, int32_t step, int32_t count, int32_t a,
                   double slope);
void NarrowToSamplesAvx2(uint16_t *destination, const int32_t *work, size_t count);

}  // namespace sdk
#endif
