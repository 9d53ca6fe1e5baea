// Display decimation: cuts out of a channel record the window that the time
// base shows, with the trigger at the same relative position as in the
// record, and reduces it to 250 (min, max) pairs in the order the two extremes
// occur (sdGetDisplayData).
//
// Choices made here:
// - An hTriggerPos above 100 counts as 100 (the window ends on the record's
//   last sample).
// - The window is N consecutive record samples, so the groups are read from
//   the record in place rather than from a copy: no scratch storage, nothing
//   on the stack of note, and no allocation that could fail.
#pragma once

#include <cstdint>

namespace sdk {

inline constexpr int32_t kDisplayPairs = 250;  // 500 display points

// W: window samples per percent of the screen width. The window holds
// N = 100 W samples in groups of G = trunc(0.4 W), exactly N / 250.
struct DecimationWindow {
    double samplesPerPercent;  // W
    int32_t samples;           // N
    int32_t groupSamples;      // G
};

// By bufferSize (10 against any other value) and timeDiv (only 13..24 differ).
DecimationWindow ChooseDecimationWindow(uint16_t timeDiv, uint16_t bufferSize);

// record: 10240 words when bufferSize is 10, else 32768, read. displayPoints:
// 500 words, written. hTriggerPos: percent 0..100 (above 100 counts as 100).
// Returns 1. Touches only its arguments.
uint16_t DecimateForDisplay(uint16_t timeDiv, uint16_t hTriggerPos, uint16_t *displayPoints,
                            const uint16_t *record, uint16_t bufferSize);

}  // namespace sdk
