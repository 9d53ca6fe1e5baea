// Plain forms of the readout passes, and the one-time choice of the variant
// that the fast forms run.
#include "acquisition/frame_correction.h"

#include "acquisition/frame_correction_avx2.h"
#include "acquisition/sample_correction.h"

namespace sdk {
namespace {

struct CorrectionKernels {
    void (*correctAndClamp)(uint16_t *, size_t, uint16_t, float);
    void (*clamp)(uint16_t *, size_t);
    bool avx2;
};

CorrectionKernels ChooseKernels() {
#if SDK_HAVE_AVX2_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return {CorrectAndClampAvx2, ClampAvx2, true};
#endif
    return {CorrectAndClampPlain, ClampPlain, false};
}

// Chosen on first use rather than at load: loading the library runs nothing
// of the SDK's own.
const CorrectionKernels &Kernels() {
    static const CorrectionKernels kernels = ChooseKernels();
    return kernels;
}

}  // namespace

void CorrectAndClampPlain(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain) {
    for (size_t i = 0; i < count; ++i) {
        samples[i] = ClampSample(CorrectSample(samples[i], zeroLevel, gain));
    }
}

void ClampPlain(uint16_t *samples, size_t count) {
    for (size_t i = 0; i < count; ++i) samples[i] = ClampSample(samples[i]);
}

void CorrectAndClamp(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain) {
    Kernels().correctAndClamp(samples, count, zeroLevel, gain);
}

void Clamp(uint16_t *samples, size_t count) { Kernels().clamp(samples, count); }

bool FrameCorrectionUsesAvx2() { return Kernels().avx2; }

}  // namespace sdk
