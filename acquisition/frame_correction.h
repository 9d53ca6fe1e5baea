// The per-channel passes of the frame readout over a run of samples, in a
// plain form (one sample at a time through CorrectSample and ClampSample,
// easy to check) and a fast form that writes the same words bit for bit.
//
// The fast form uses AVX2 (eight samples in four-lane double arithmetic with
// the same conversions, product, sum and truncation per sample) when the
// processor has it, chosen once on the first call; on any other x86-64, and
// off x86-64, it is the plain form. Correction and clamp run in one pass per
// channel, so every word is read and written once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdk {

// samples[0 .. count-1] become ClampSample(CorrectSample(word, zeroLevel, gain)).
void CorrectAndClampPlain(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain);
// samples[0 .. count-1] become ClampSample(word).
void ClampPlain(uint16_t *samples, size_t count);

// The fast forms of the two above; same arguments, same words.
void CorrectAndClamp(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain);
void Clamp(uint16_t *samples, size_t count);

// True when the fast forms run the AVX2 variant on this processor.
bool FrameCorrectionUsesAvx2();

}  // namespace sdk
