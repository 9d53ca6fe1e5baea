// The per-sample arithmetic of the frame readout, in its plain form. The
// readout's loops apply exactly these functions; a faster form of the loops
// must match them bit for bit, and tests use them as the oracle.
#pragma once

#include <cstdint>

namespace sdk {

// Codes run 0..255; a channel's 0 V line sits at kTopCode - zero level.
constexpr int32_t kTopCode = 255;
constexpr int32_t kBottomCode = 0;

// Stretches a raw word about the channel's 0 V line by gain:
//   y = (x + z - 255) * g + (255 - z)
// with x the word as signed 16-bit and z the zero level as unsigned 16-bit.
// The integer operands convert to double exactly; the product is rounded to
// double before the sum, and the result keeps the low 16 bits of y truncated
// toward zero. The gains come from 16-bit calibration words / 10000 (at most
// 6.5535), so y always lies well inside the range of int32_t.
inline uint16_t CorrectSample(uint16_t word, uint16_t zeroLevel, float gain) {
    const int32_t x = static_cast<int16_t>(word);
    const int32_t z = zeroLevel;
    const double product = static_cast<double>(x + z - kTopCode) * static_cast<double>(gain);
    const double y = product + static_cast<double>(kTopCode - z);
    return static_cast<uint16_t>(static_cast<int32_t>(y));
}

// Brings a word into 0..255, comparing it as a signed 16-bit number, so that
// a correction that went below 0 (and wrapped) comes out as 0.
inline uint16_t ClampSample(uint16_t word) {
    const int32_t value = static_cast<int16_t>(word);
    if (value > kTopCode) return static_cast<uint16_t>(kTopCode);
    if (value < kBottomCode) return static_cast<uint16_t>(kBottomCode);
    return word;
}

}  // namespace sdk
