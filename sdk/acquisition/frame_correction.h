// The per-channel passes of the frame readout over a run of samples, in a
// plain form (one sample at a time through CorrectSample and ClampSample,
// easy to check) and a fast form that writes the same words bit for bit.
//
// The fast form runs the variant of the kernel set (core/vector_kernels.h)
// chosen once on the first call. For one zero level and gain the result
// depends on the word alone: a run of at least 512 samples is corrected by
// looking its converter codes (0..255) up in a table of their results, filled
// per call through the same arithmetic; any other word, and a shorter run,
// goes through the arithmetic itself, in four-lane double arithmetic (AVX2)
// with the same conversions, product, sum and truncation per sample.
// Correction and clamp run in one pass per channel, so every word is read and
// written once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector_kernels.h"

namespace sdk {

// samples[0 .. count-1] become ClampSample(CorrectSample(word, zeroLevel, gain)).
void CorrectAndClampPlain(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain);
// samples[0 .. count-1] become ClampSample(word).
void ClampPlain(uint16_t *samples, size_t count);

// The fast forms of the two above; same arguments, same words.
void CorrectAndClamp(uint16_t *samples, size_t count, uint16_t zeroLevel, float gain);
void Clamp(uint16_t *samples, size_t count);

// The variants of one kernel set.
struct CorrectionKernels {
    void (*correctAndClamp)(uint16_t *, size_t, uint16_t, float);
    void (*clamp)(uint16_t *, size_t);
};
// The variants of `set`, the plain forms for a set this build lacks. Call
// them only where the processor can run the set (CanRun).
CorrectionKernels CorrectionKernelsOf(KernelSet set);

}  // namespace sdk
