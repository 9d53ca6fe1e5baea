// One pass over a trace: extremes, sums, the code histogram and the rails.
// Everything here is in converter codes; the caller turns codes into volts.
#pragma once

#include <array>
#include <cstdint>

namespace meas {

// Reconstructed traces can ring past the converter's range; the histogram
// keeps one code range below and one above it, and counts the rest at its ends.
constexpr int kHistogramLowestCode = -256;
constexpr int kHistogramBins = 768;
constexpr int kTopRailCode = 255;
constexpr int kBottomRailCode = 0;

// Where the converter's limits land after the SDK's correction: a sample at
// or beyond either code may have been clipped.
struct Rails {
    int low = kBottomRailCode;
    int high = kTopRailCode;
};

// The rails of a channel at a zero level (0..255) and a gain calibration word
// (gain x 10000; 0 for none: 0 and 255), by the SDK's own per-sample
// correction of raw 0 and raw 255.
Rails ChannelRails(uint16_t zeroLevel, uint16_t gainWord);

inline int SampleCode(uint16_t word) { return static_cast<int16_t>(word); }

struct TraceStats {
    int minimum = 0;
    int maximum = 0;
    double sum = 0.0;         // of codes
    double sumOfSquares = 0.0;
    uint32_t count = 0;
    Rails rails;
    bool topRail = false;     // some sample at or above the high rail
    bool bottomRail = false;  // some sample at or below the low rail
    std::array<uint32_t, kHistogramBins> histogram{};
    double stepSum = 0.0;     // of the sizes of the steps between neighbours
    double noise = 0.0;       // codes rms, from the curvature (CurvatureNoise)

};

// Noise of the trace in codes rms, from the mean step between neighbouring
// samples (a slow signal adds nearly nothing to it; a fast one, or many
// edges, make it an upper bound).
double NoiseEstimate(const TraceStats &stats);

// Noise of the trace in codes rms from the median size of the second
// difference x[i-1] - 2 x[i] + x[i+1]: for Gaussian noise of rms s it is
// normal with rms s sqrt 6, its median size 0.6745 of that; a smooth signal
// adds little to it and a few edges move the median hardly at all. A trace
// of 20 samples a period or fewer makes it an upper bound.
double CurvatureNoise(const uint16_t *samples, uint32_t count);

void ScanTrace(const uint16_t *samples, uint32_t count, const Rails &rails, TraceStats &stats);

}  // namespace meas
