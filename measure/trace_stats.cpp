#include "measure/trace_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace meas {

void ScanTrace(const uint16_t *samples, uint32_t count, TraceStats &stats) {
    stats = TraceStats{};
    stats.count = count;
    int minimum = SampleCode(samples[0]);
    int maximum = minimum;
    // Whole-number sums are exact in 64 bits for any record this library takes.
    int64_t sum = 0;
    uint64_t sumOfSquares = 0;
    int previous = minimum;
    for (uint32_t i = 0; i < count; ++i) {
        const int code = SampleCode(samples[i]);
        ++stats.steps[static_cast<size_t>(std::min(std::abs(code - previous), kStepBins - 1))];
        previous = code;
        minimum = std::min(minimum, code);
        maximum = std::max(maximum, code);
        sum += code;
        sumOfSquares += static_cast<uint64_t>(static_cast<int64_t>(code) * code);
        const int bin = std::clamp(code - kHistogramLowestCode, 0, kHistogramBins - 1);
        ++stats.histogram[static_cast<size_t>(bin)];
    }
    stats.minimum = minimum;
    stats.maximum = maximum;
    stats.sum = static_cast<double>(sum);
    stats.sumOfSquares = static_cast<double>(sumOfSquares);
    stats.topRail = maximum >= kTopRailCode;
    stats.bottomRail = minimum <= kBottomRailCode;
}

double NoiseEstimate(const TraceStats &stats) {
    // For Gaussian noise of rms s the step between two samples has rms
    // s sqrt 2, and the median of its size is 0.6745 of that.
    constexpr double kMedianOfNormal = 0.6745;
    const uint32_t half = stats.count / 2;
    uint32_t seen = 0;
    for (int b = 0; b < kStepBins; ++b) {
        seen += stats.steps[static_cast<size_t>(b)];
        if (seen > half) return static_cast<double>(b) / (kMedianOfNormal * std::sqrt(2.0));
    }
    return static_cast<double>(kStepBins) / (kMedianOfNormal * std::sqrt(2.0));
}

}  // namespace meas
