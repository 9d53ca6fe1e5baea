// Trace reconstruction: stretches a 10240-sample frame around its trigger
// sample by an interpolation factor (hold, linear or sin(x)/x) at time bases
// 0..9, and copies the record unchanged above them (sdChannelDataBuffer).
//
// Choices made here:
// - An hTriggerPos above 100 counts as 100 (the trigger at the record's end);
//   larger values would need frame samples beyond index 10239.
// - At time bases 0..4 the 32768-entry output window can reach past the
//   50000-entry work record (before its start at hTriggerPos 0, past its end
//   from 77 on); output entries without a work position are 0.
// - The work record (50000 x int32, 200000 bytes) is per-thread scratch,
//   allocated on the thread's first reconstruction and kept for the thread's
//   life: an application thread may have a small stack, and a call neither
//   allocates each time nor shares scratch with another thread. Should that
//   allocation fail, the destination is left unchanged and the result is 0.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace sdk {

// Reconstruction selectors; every other value means sin(x)/x.
inline constexpr uint16_t kReconstructHold = 0;
inline constexpr uint16_t kReconstructLinear = 2;
inline constexpr uint16_t kReconstructSinc = 1;

inline constexpr uint16_t kLastReconstructedTimeDiv = 9;
inline constexpr uint16_t kLastSelectableModeTimeDiv = 3;  // 4..9 are always linear
inline constexpr uint16_t kLastLongOutputTimeDiv = 4;      // 0..4 give 32768 entries

// One row of the factor table per reconstructed time base. Factor A (1.6 x B)
// serves a capture of both channels triggered on CH1 or CH2.
struct ReconstructionRow {
    double factorA;
    double factorB;
    uint16_t offset;  // added to the frame's trigger index
};
inline constexpr ReconstructionRow kReconstructionRows[kLastReconstructedTimeDiv + 1] = {
    {2000, 1250, 0}, {800, 500, 0}, {400, 250, 0},  {200, 125, 0},  {80, 50, 0},
    {40, 25, 6},     {20, 12.5, 6}, {8, 5, 6},      {4, 2.5, 12},   {2, 1.25, 0},
};

// Where the stretch sits. S: the frame's trigger sample; Q: the work index it
// lands on; N: output entries. The output is work[Q - S .. Q - S + N - 1].
struct TriggerGeometry {
    int32_t s;
    int32_t q;
    int32_t n;
};

// Geometry for timeDiv 0..9 and an hTriggerPos of 0..100 (above 100 counts as
// 100). S is at least 40, so 40 frame samples always precede it.
TriggerGeometry ComputeTriggerGeometry(uint16_t timeDiv, uint16_t hTriggerPos);

// Factor A when captureChannels is 2 and triggerSource is not 2, else B, for
// control->timeDiv 0..9.
double ReconstructionFactor(const ControlData *control);

// Rebuilds the trace of one channel. mode: 0 hold, 2 linear, other sin(x)/x.
// factor: one of the factor table's (1.25 .. 2000). Reads control->timeDiv
// (0..9) and control->hTriggerPos; source: 10240 words, read completely before
// destination (32768 words at time bases 0..4, 10240 at 5..9) is written, so
// the two may be one buffer. Entry 1 of the output repeats entry 0. Returns 1
// (0 when the per-thread scratch cannot be obtained). sin(x)/x shares module
// state (the coefficient table).
uint16_t ReconstructTrace(uint16_t mode, double factor, uint16_t *destination,
                          const uint16_t *source, const ControlData *control);

}  // namespace sdk
