// AVX2 variant of the decimation's group pairs (decimate_fast.h). Call it only
// when the processor has AVX2; decimate_fast.cpp makes that choice.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define SDK_HAVE_AVX2_KERNELS 1
#else
#define SDK_HAVE_AVX2_KERNELS 0
#endif

#if SDK_HAVE_AVX2_KERNELS
namespace sdk {

void DecimateGroupsAvx2(const uint16_t *window, int32_t groupSamples, int32_t groups,
                        uint16_t *pairs);

}  // namespace sdk
#endif
