// Software trigger: finds a level crossing in a 32768-sample record at or
// after the nominal trigger index and cuts the 10240 samples around it over
// the record's first 10240 entries (sdSoftFindTriggerPoint), or applies the
// same cut to the other channel's record (sdSoftFindTriggerPointCopy).
//
// Choices made here:
// - An hTriggerPos above 100 counts as 100 (nominal index 10239).
// - The copy with a foundIndex whose window would reach before the first or
//   past the last record sample: window entries without a record sample are 0,
//   and nothing outside the 32768-sample record is read or written.
// - The window is the 10240 consecutive record samples from F - T on, so it is
//   moved over the record's first entries in one overlapping block move
//   (memmove, which reads every sample before it is overwritten) instead of
//   being assembled in a scratch array: no scratch storage, no stack frame of
//   note, and no allocation that could fail.
#pragma once

#include <cstdint>

namespace sdk {

inline constexpr int32_t kSoftRecordSamples = 32768;
inline constexpr int32_t kSoftWindowSamples = 10240;
inline constexpr int32_t kLevelTolerance = 10;    // |sample - L| below this
inline constexpr int32_t kNeighbourSpan = 40;     // samples on opposite sides of L
inline constexpr int32_t kSearchSpan = kSoftRecordSamples - kSoftWindowSamples;  // 22528
inline constexpr int32_t kSearchEndMargin = 40;   // span shortening once T > 10200
inline constexpr uint16_t kLevelReference = 255;  // L = 255 - level
inline constexpr uint16_t kRisingSlope = 0;

// Nominal trigger index T: hTriggerPos percent of 10240, at most 10239.
uint16_t NominalTriggerIndex(uint16_t hTriggerPos);

}  // namespace sdk
