#include "measure/trace_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "acquisition/sample_correction.h"

namespace meas {

namespace {

constexpr double kGainWordScale = 0.0001;

// Counts every sample into the bin `bin` gives, into eight interleaved copies
// of the histogram: neighbouring samples of a slow trace fall into the same
// bin, and with copies one increment need not wait for the last.
template <typename Copies, typename Bin>
void CountInto(const uint16_t *samples, uint32_t count, Copies &h, Bin bin) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        ++h[0][bin(SampleCode(samples[i]))];
        ++h[1][bin(SampleCode(samples[i + 1]))];
        ++h[2][bin(SampleCode(samples[i + 2]))];
        ++h[3][bin(SampleCode(samples[i + 3]))];
        ++h[4][bin(SampleCode(samples[i + 4]))];
        ++h[5][bin(SampleCode(samples[i + 5]))];
        ++h[6][bin(SampleCode(samples[i + 6]))];
        ++h[7][bin(SampleCode(samples[i + 7]))];
    }
    for (; i < count; ++i) ++h[0][bin(SampleCode(samples[i]))];
}

}  // namespace

Rails ChannelRails(uint16_t zeroLevel, uint16_t gainWord) {
    if (gainWord == 0) return Rails{};
    // The gain as the SDK keeps it: the word x 0.0001, rounded to float.
    const float gain = static_cast<float>(gainWord * kGainWordScale);
    const auto rail = [&](uint16_t raw) {
        return static_cast<int>(sdk::ClampSample(sdk::CorrectSample(raw, zeroLevel, gain)));
    };
    return Rails{rail(static_cast<uint16_t>(kBottomRailCode)), rail(static_cast<uint16_t>(kTopRailCode))};
}

void ScanTrace(const uint16_t *samples, uint32_t count, const Rails &rails, TraceStats &stats) {
    stats = TraceStats{};
    stats.rails = rails;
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
    // The histogram, counted into copies (CountInto) and summed.
    constexpr uint32_t kCopies = 8;
    constexpr uint32_t kConverterCodes = 256;
    if (minimum >= 0 && maximum < static_cast<int>(kConverterCodes) && count <= kCopies * (UINT16_MAX - kCopies)) {
        // A converter's codes: 16-bit counts over 256 codes keep the copies
        // small enough to stay in the first-level cache beside the samples.
        std::array<std::array<uint16_t, kConverterCodes>, kCopies> h{};
        CountInto(samples, count, h, [](int code) { return static_cast<size_t>(code); });
        for (size_t b = 0; b < kConverterCodes; ++b) {
            uint32_t n = 0;
            for (uint32_t c = 0; c < kCopies; ++c) n += h[c][b];
            stats.histogram[b - kHistogramLowestCode] = n;
        }
    } else {
        std::array<std::array<uint32_t, kHistogramBins>, kCopies> h{};
        CountInto(samples, count, h, [](int code) {
            return static_cast<size_t>(std::clamp(code - kHistogramLowestCode, 0, kHistogramBins - 1));
        });
        for (size_t b = 0; b < kHistogramBins; ++b) {
            uint32_t n = 0;
            for (uint32_t c = 0; c < kCopies; ++c) n += h[c][b];
            stats.histogram[b] = n;
        }
    }
    stats.minimum = minimum;
    stats.maximum = maximum;
    stats.sum = static_cast<double>(sum);
    stats.sumOfSquares = static_cast<double>(sumOfSquares);
    stats.stepSum = static_cast<double>(steps);
    stats.topRail = maximum >= rails.high;
    stats.bottomRail = minimum <= rails.low;
    stats.noise = CurvatureNoise(samples, count);
}

double CurvatureNoise(const uint16_t *samples, uint32_t count) {
    if (count < 3) return 0.0;
    // Sizes up to 1023 counted one by one, larger ones at the end.
    constexpr int kSizes = 1024;
    std::array<uint32_t, kSizes> sizes{};
    for (uint32_t i = 1; i + 1 < count; ++i) {
        const int d = SampleCode(samples[i - 1]) - 2 * SampleCode(samples[i]) + SampleCode(samples[i + 1]);
        ++sizes[static_cast<size_t>(std::min(std::abs(d), kSizes - 1))];
    }
    // The median of the sizes, read as a continuous quantity: size k stands
    // for k - 0.5 .. k + 0.5 (0 for 0 .. 0.5).
    const double half = 0.5 * static_cast<double>(count - 2);
    double below = 0.0;
    for (int k = 0; k < kSizes; ++k) {
        const double n = sizes[static_cast<size_t>(k)];
        if (below + n >= half) {
            const double from = k == 0 ? 0.0 : k - 0.5;
            const double width = k == 0 ? 0.5 : 1.0;
            const double median = from + (n > 0.0 ? (half - below) / n : 0.0) * width;
            return median / (0.6745 * std::sqrt(6.0));
        }
        below += n;
    }
    return static_cast<double>(kSizes) / (0.6745 * std::sqrt(6.0));
}

double NoiseEstimate(const TraceStats &stats) {
    // For Gaussian noise of rms s the step between two samples is normal with
    // rms s sqrt 2, and the mean of its size is sqrt(2 / pi) of that.
    const double meanStep = stats.count > 1 ? stats.stepSum / static_cast<double>(stats.count - 1) : 0.0;
    return meanStep / (std::sqrt(2.0) * std::sqrt(2.0 / std::numbers::pi));
}

}  // namespace meas
