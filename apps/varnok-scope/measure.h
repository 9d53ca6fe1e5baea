// Measurements of one channel's calibrated frame, as a scope's measure menu
// gives them: peak-to-peak voltage from the extreme codes and frequency from
// the crossings of the mid level.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace scope {

struct ChannelMeasurement {
    uint16_t minCode = 0;
    uint16_t maxCode = 0;
    double vpp = 0.0;                    // (max - min) codes at 32 codes per division
    std::optional<double> frequencyHz;   // none when the frame holds no full period
    bool clipped = false;                // a sample on the code range's rail (0 or 255)
};

// codes: a calibrated frame (codes 0..255). Samples 0 and 1 are copies of
// sample 2 after a readout and are left out.
ChannelMeasurement MeasureChannel(std::span<const uint16_t> codes, double voltsPerDiv,
                                  double sampleRateHz);

// Frequency from the crossings of the level midway between the extreme codes,
// in whichever direction crosses more often: a crossing counts once the
// signal has gone a tenth of the span beyond the mid level (so that noise on
// a slow edge makes no extra crossing), or the frame ends beyond it; each is
// placed between its two samples by linear interpolation. Needs a span of at
// least kMinFrequencySpan codes and two crossings in one direction, so one
// period and a little more.
std::optional<double> MeasureFrequency(std::span<const uint16_t> codes, double sampleRateHz);

constexpr uint16_t kMinFrequencySpan = 4;
constexpr size_t kFirstMeasuredSample = 2;

// The voltage of a code: distance from the channel's 0 V line (255 - zero
// level) at 32 codes per division.
double CodeToVolts(double code, uint16_t zeroLevel, double voltsPerDiv);

}  // namespace scope
