/*
 * Serves the two channel gain words as a byte stream, one byte per 16-bit buffer entry, so CH1's
 * word 40 lands in entries 80 and 81.
 */
#include "simulator/calibration.h"

namespace sim {

uint16_t CalibrationWord(const Device &device, uint32_t index) {
    if (index == kCh1GainWordIndex) return device.gainWord[0];
    if (index == kCh2GainWordIndex) return device.gainWord[1];
    return 0;
}

void WriteCalibrationBytes(const Device &device, uint16_t *buffer, uint16_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t word = CalibrationWord(device, i / 2);
        buffer[i] = (i % 2 == 0) ? (word >> 8) : (word & 0xFFu);
    }
}

}  // namespace sim
