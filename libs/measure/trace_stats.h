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

inline int SampleCode(uint16_t word) { return static_cast<int16_t>(word); }

struct TraceStats {
    int minimum = 0;
    int maximum = 0;
    double sum = 0.0;         // of codes
    double sumOfSquares = 0.0;
    uint32_t count = 0;
    bool topRail = false;     // some sample at 255 or above
    bool bottomRail = false;  // some sample at 0 or below
    std::array<uint32_t, kHistogramBins> histogram{};
    double stepSum = 0.0;     // of the sizes of the steps between neighbours

};

// Noise of the trace in codes rms, from the mean step between neighbouring
// samples (a slow signal adds nearly nothing to it; a fast one, or many
// edges, make it an upper bound).
double NoiseEstimate(const TraceStats &stats);

void ScanTrace(const uint16_t *samples, uint32_t count, TraceStats &stats);

}  // namespace meas
