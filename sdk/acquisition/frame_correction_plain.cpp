// Plain forms of the readout passes.
#include "acquisition/frame_correction.h"

#include "acquisition/sample_correction.h"

namespace sdk {

// CorrectAndClampAvx2 hands its last 0 to 7 samples to this loop, so both must round and truncate
// alike.
void CorrectAndClampPlain(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain) {
    for (size_t i = 0; i < count; ++i) {
        samples[i] = ClampSample(CorrectSample(samples[i], zeroLevel, gain));
    }
}

// ClampAvx2 passes its tail here, 0 to 15 samples; count 0 writes nothing.
void ClampPlain(uint16_t *samples, size_t count) {
    for (size_t i = 0; i < count; ++i) samples[i] = ClampSample(samples[i]);
}

}  // namespace sdk
