#include "measure.h"

#include <algorithm>
#include <vector>

#include "scope_tables.h"

namespace scope {
namespace {

constexpr uint16_t kTopRail = 255;
constexpr double kHysteresisFraction = 0.1;

}  // namespace

namespace {

// Crossings of the mid level in one direction, with sub-sample positions.
struct Crossings {
    std::vector<double> at;

    // Crossings per sample between the first and the last one.
    std::optional<double> Rate() const {
        if (at.size() < 2 || !(at.back() > at.front())) return std::nullopt;
        return (at.size() - 1) / (at.back() - at.front());
    }
};

}  // namespace

std::optional<double> MeasureFrequency(std::span<const uint16_t> codes, double sampleRateHz) {
    if (codes.size() <= kFirstMeasuredSample + 1 || !(sampleRateHz > 0.0)) return std::nullopt;
    const auto samples = codes.subspan(kFirstMeasuredSample);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    const double span = static_cast<double>(*high) - *low;
    if (span < kMinFrequencySpan) return std::nullopt;
    const double mid = (static_cast<double>(*high) + *low) / 2.0;
    const double hysteresis = std::max(1.0, span * kHysteresisFraction);

    // The band the signal was last confirmed in; the first sample's side of
    // the mid level stands for it at the start, so that a crossing soon after
    // the frame's start still counts.
    enum class Band { Low, High } band = samples[0] > mid ? Band::High : Band::Low;
    bool pending = false;  // a mid crossing out of the band, not yet confirmed
    double pendingAt = 0.0;
    Crossings rising, falling;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double before = samples[i - 1];
        const double value = samples[i];
        const bool up = before <= mid && value > mid;
        const bool down = before > mid && value <= mid;
        if ((band == Band::Low && up) || (band == Band::High && down)) {
            pending = true;
            pendingAt = static_cast<double>(i - 1) + (mid - before) / (value - before);
        }
        if (band == Band::Low && value > mid + hysteresis) {
            if (pending) rising.at.push_back(pendingAt);
            band = Band::High;
            pending = false;
        } else if (band == Band::High && value < mid - hysteresis) {
            if (pending) falling.at.push_back(pendingAt);
            band = Band::Low;
            pending = false;
        }
    }
    // A crossing just before the frame's end cannot reach the hysteresis; it
    // counts when the frame ends on its far side.
    if (pending) {
        const double last = samples.back();
        if (band == Band::Low && last > mid) rising.at.push_back(pendingAt);
        if (band == Band::High && last <= mid) falling.at.push_back(pendingAt);
    }

    const Crossings &best =
        rising.at.size() != falling.at.size()
            ? (rising.at.size() > falling.at.size() ? rising : falling)
            : (rising.at.empty() || falling.at.empty() ||
                       rising.at.back() - rising.at.front() >= falling.at.back() - falling.at.front()
                   ? rising
                   : falling);
    const std::optional<double> perSample = best.Rate();
    if (!perSample) return std::nullopt;
    return *perSample * sampleRateHz;
}

ChannelMeasurement MeasureChannel(std::span<const uint16_t> codes, double voltsPerDiv,
                                  double sampleRateHz) {
    ChannelMeasurement result;
    if (codes.size() <= kFirstMeasuredSample) return result;
    const auto samples = codes.subspan(kFirstMeasuredSample);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    result.minCode = *low;
    result.maxCode = *high;
    result.vpp = (static_cast<double>(*high) - *low) / kCodesPerDiv * voltsPerDiv;
    result.clipped = *low == 0 || *high >= kTopRail;
    result.frequencyHz = MeasureFrequency(codes, sampleRateHz);
    return result;
}

double CodeToVolts(double code, uint16_t zeroLevel, double voltsPerDiv) {
    const double zeroCode = 255.0 - zeroLevel;
    return (code - zeroCode) / kCodesPerDiv * voltsPerDiv;
}

}  // namespace scope
