#include "autoset/signal_measures.h"

namespace sdk {

namespace {

// Starting values of the window's extremes: the codes' bottom and top.
constexpr uint16_t kLargestStart = 0;
constexpr uint16_t kSmallestStart = 255;

struct Extremes {
    uint16_t largest;
    uint16_t smallest;
};

Extremes FindWindowExtremes(const uint16_t *samples) {
    Extremes extremes{kLargestStart, kSmallestStart};
    for (uint32_t i = kMeasureWindowFirst; i <= kMeasureWindowLast; ++i) {
        if (samples[i] > extremes.largest) extremes.largest = samples[i];
        if (samples[i] < extremes.smallest) extremes.smallest = samples[i];
    }
    return extremes;
}

enum class Band { kLow, kHigh };

// Falling crossing, then rising crossing, then the next falling crossing.
enum class Phase { kAwaitFirstFall, kAwaitRise, kAwaitSecondFall };

}  // namespace

uint16_t MeasurePeakToPeak(const uint16_t *samples) {
    const Extremes extremes = FindWindowExtremes(samples);
    return static_cast<uint16_t>(extremes.largest - extremes.smallest);
}

uint16_t MeasurePeriod(const uint16_t *samples) {
    const Extremes extremes = FindWindowExtremes(samples);
    const int mid = (extremes.largest + extremes.smallest) / 2;
    const int above = mid + kPeriodHysteresis;
    const int below = mid - kPeriodHysteresis;

    Band current = samples[0] > mid ? Band::kLow : Band::kHigh;
    Band previous = current;
    Phase phase = Phase::kAwaitFirstFall;
    uint32_t start = 0;

    for (uint32_t i = kPeriodScanFirst; i <= kPeriodScanLast; ++i) {
        const int sample = samples[i];
        if (sample > above) {
            previous = current;
            current = Band::kHigh;
        } else if (sample < below) {
            previous = current;
            current = Band::kLow;
        }
        // The states hold inside the band, so the last transition is looked
        // at again on every sample until the next one replaces it.
        const bool falling = previous == Band::kHigh && current == Band::kLow;
        const bool rising = previous == Band::kLow && current == Band::kHigh;
        switch (phase) {
            case Phase::kAwaitFirstFall:
                if (falling) {
                    start = i;
                    phase = Phase::kAwaitRise;
                }
                break;
            case Phase::kAwaitRise:
                if (rising) phase = Phase::kAwaitSecondFall;
                break;
            case Phase::kAwaitSecondFall:
                if (falling) return static_cast<uint16_t>(i - start);
                break;
        }
    }
    return kNoPeriod;
}

}  // namespace sdk
