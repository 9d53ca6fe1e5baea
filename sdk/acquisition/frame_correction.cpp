// The variants of the readout passes that the fast forms run, one pair per
// kernel set.
#include "acquisition/frame_correction.h"

#include "acquisition/frame_correction_avx2.h"
#include "acquisition/frame_correction_avx512.h"

namespace sdk {
namespace {

// Chosen on first use rather than at load: loading the library runs nothing
// of the SDK's own.
const CorrectionKernels &Kernels() {
    static const CorrectionKernels kernels = CorrectionKernelsOf(ActiveKernelSet());
    return kernels;
}

}  // namespace

CorrectionKernels CorrectionKernelsOf(KernelSet set) {
    switch (set) {
#if SDK_HAVE_AVX2_KERNELS
        case KernelSet::kAvx512: return {CorrectAndClampAvx512, ClampAvx512};
        case KernelSet::kAvx2: return {CorrectAndClampAvx2, ClampAvx2};
#endif
        default: return {CorrectAndClampPlain, ClampPlain};
    }
}

void CorrectAndClamp(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain) {
    Kernels().correctAndClamp(samples, count, zeroLevel, gain);
}

void Clamp(uint16_t *samples, size_t count) { Kernels().clamp(samples, count); }

}  // namespace sdk
