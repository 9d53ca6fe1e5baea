#include "measure/trace_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace meas {

void ScanTrace(const uint16_t *samples, uint32_t count, TraceStats &stats) {
    stats = TraceStats{};
    stats.count = count;
    // Extremes, sums and steps: one plain loop the compiler can vectorise.
    // Whole-number sums are exact in 64 bits for any record this library takes.
    int minimum = SampleCode(samples[0]);
    int maximum = minimum;
    for (uint32_t i = 0; i < count; ++i) {
        minimum = std::min(minimum, SampleCode(samples[i]));
        maximum = std::max(maximum, SampleCode(samples[i]));
    }
    int64_t sum = 0;
    int64_t sumOfSquares = 0;
    int64_t steps = 0;
    // Codes within +-1023 (every trace the SDK makes) square below 2^20, so
    // 1024 of them sum in 32 bits: blocks of plain 32-bit sums, which
    // vectorise, added up in 64 bits. Other codes take 64-bit sums throughout.
    constexpr int kSmallCode = 1023;
    constexpr uint32_t kBlock = 1024;
    if (minimum >= -kSmallCode && maximum <= kSmallCode) {
        for (uint32_t start = 0; start < count; start += kBlock) {
            const uint32_t end = std::min(count, start + kBlock);
            int32_t blockSum = 0, blockSquares = 0;
            for (uint32_t i = start; i < end; ++i) {
                const int32_t code = SampleCode(samples[i]);
                blockSum += code;
                blockSquares += code * code;
            }
            sum += blockSum;
            sumOfSquares += blockSquares;
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t code = SampleCode(samples[i]);
            sum += code;
            sumOfSquares += code * code;
        }
    }
    for (uint32_t i = 1; i < count; ++i) steps += std::abs(SampleCode(samples[i]) - SampleCode(samples[i - 1]));
    // The histogram: neighbouring samples of a slow trace fall into the same
    // bin, so they are counted into interleaved copies (one increment need not
    // wait for the last) that are summed at the end.
    constexpr uint32_t kCopies = 8;
    std::array<std::array<uint32_t, kHistogramBins>, kCopies> h{};
    auto bin = [&](uint32_t i) {
        return static_cast<size_t>(std::clamp(SampleCode(samples[i]) - kHistogramLowestCode, 0, kHistogramBins - 1));
    };
    uint32_t i = 0;
    for (; i + kCopies <= count; i += kCopies) {
        ++h[0][bin(i)];
        ++h[1][bin(i + 1)];
        ++h[2][bin(i + 2)];
        ++h[3][bin(i + 3)];
        ++h[4][bin(i + 4)];
        ++h[5][bin(i + 5)];
        ++h[6][bin(i + 6)];
        ++h[7][bin(i + 7)];
    }
    for (; i < count; ++i) ++h[0][bin(i)];
    for (size_t b = 0; b < kHistogramBins; ++b) {
        uint32_t n = 0;
        for (uint32_t c = 0; c < kCopies; ++c) n += h[c][b];
        stats.histogram[b] = n;
    }
    stats.minimum = minimum;
    stats.maximum = maximum;
    stats.sum = static_cast<double>(sum);
    stats.sumOfSquares = static_cast<double>(sumOfSquares);
    stats.stepSum = static_cast<double>(steps);
    stats.topRail = maximum >= kTopRailCode;
    stats.bottomRail = minimum <= kBottomRailCode;
}

double NoiseEstimate(const TraceStats &stats) {
    // For Gaussian noise of rms s the step between two samples is normal with
    // rms s sqrt 2, and the mean of its size is sqrt(2 / pi) of that.
    const double meanStep = stats.count > 1 ? stats.stepSum / static_cast<double>(stats.count - 1) : 0.0;
    return meanStep / (std::sqrt(2.0) * std::sqrt(2.0 / std::numbers::pi));
}

}  // namespace meas
