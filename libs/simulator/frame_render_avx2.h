// The AVX2 form of the renderer's steady run: an input without a bandwidth
// limit, a random part or ground coupling, four samples a step.
#pragma once

#include <cstdint>

#include "core/vector_kernels.h"

namespace sim {

// What a run of samples needs, looked at once: the sample times, the
// waveform, and the scale from volts to codes.
struct SteadyRun {
    double origin, step, anchor, firstIndex;  // SampleTimes, as doubles
    int32_t waveform;
    double frequencyHz, phaseTurns, dutyCycle;
    bool ac;
    double offsetV, halfSwing, acMean;
    double zeroLine, codesPerVolt, gain;
    double sineMargin;  // a sine's code this near a half-integer is redone
};

// The code a sample that the fast form cannot decide is marked with, for the
// plain form to take (converter codes are 0..255).
constexpr uint16_t kRedoCode = 0xFFFF;

#if SDK_HAVE_AVX2_KERNELS
// Writes out[0 .. n rounded down to 4): the codes of the scalar fast form,
// kRedoCode where a sine's code lies within sineMargin of a rounding edge.
// True when any was marked.
bool RenderSteadyAvx2(const SteadyRun &run, uint16_t *out, uint32_t n);
#endif

}  // namespace sim
