// Roll mode: one point per fiftieth of a division enters at the right edge of
// a 501-word roll buffer per channel (sdGetScrollData in sdk_api.h), and the
// ground line of a grounded channel (sdChannelInGND).
//
// The three spare parameters of sdGetScrollData are uint32_t and never read.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace sdk {

constexpr uint16_t kRollCh1 = 1;
constexpr uint16_t kRollCh2 = 2;

// Moves roll words 1..500 to 0..499 and puts the new point into word 500: the
// ground value 256 - zero level when `channel` (kRollCh1 or kRollCh2) is
// grounded (low 8 bits of its flag non-zero), else `sample`. The ground value
// sits one code above the ground line that sdChannelInGND writes. Returns 1.
uint16_t ShiftRollBuffer(uint16_t *roll, const LevelData *levels, uint32_t ch1Ground,
                         uint32_t ch2Ground, uint16_t sample, uint16_t channel);

}  // namespace sdk
