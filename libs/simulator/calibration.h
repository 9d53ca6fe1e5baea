// The device's calibration words as drvReadChannelLevel delivers them.
#pragma once

#include <cstdint>

#include "simulator/sim_state.h"

namespace sim {

// Word 40 holds CH1's gain word, 41 CH2's; every other word is 0.
constexpr uint32_t kCh1GainWordIndex = 40;
constexpr uint32_t kCh2GainWordIndex = 41;

uint16_t CalibrationWord(const Device &device, uint32_t index);

// Fills `length` buffer words with byte values, two per calibration word, the
// high byte first; an odd length ends with a high byte.
void WriteCalibrationBytes(const Device &device, uint16_t *buffer, uint16_t length);

}  // namespace sim
