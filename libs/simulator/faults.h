// Faults that real hardware shows, on demand. Unplugging and a failing
// calibration read act in the driver operations; a stuck capture in the
// capture state machine; here, the words outside the converter's range that
// a disturbed transfer delivers.
#pragma once

#include <cstdint>

namespace sim {

// Overwrites a sparse pattern of the n words with values outside 0..255:
// negative ones (16-bit two's complement, down to -32768) and ones above 255
// (up to 32767), sample 1 and the last sample among them.
void InjectWildSamples(uint16_t *words, uint32_t n);

}  // namespace sim
