#include "measure/state_levels.h"

#include <algorithm>
#include <array>

namespace meas {
namespace {

// A mode counts when its window holds at least this many times the median
// window of its half: a square's or a sine's levels stand far above the
// rest, a triangle's flat histogram (noisy or not) does not.
constexpr double kModeProminence = 1.5;
// The mode window grows with the swing, so that noise spreading a level over
// a few codes still forms one peak: a window of 1/64 of the swing each side.
constexpr int kModeWindowFraction = 64;

int BinOf(int code) { return std::clamp(code - kHistogramLowestCode, 0, kHistogramBins - 1); }

// Sum of the bins from..to (inclusive, clamped to first..last).
uint32_t WindowCount(const TraceStats &stats, int from, int to, int first, int last) {
    uint32_t n = 0;
    for (int b = std::max(from, first); b <= std::min(to, last); ++b) n += stats.histogram[static_cast<size_t>(b)];
    return n;
}

// Mean code of the samples in a window of bins: the level to sub-code precision.
double WindowMean(const TraceStats &stats, int from, int to, int first, int last) {
    double weighted = 0.0;
    uint32_t n = 0;
    for (int b = std::max(from, first); b <= std::min(to, last); ++b) {
        const uint32_t c = stats.histogram[static_cast<size_t>(b)];
        weighted += static_cast<double>(c) * static_cast<double>(b + kHistogramLowestCode);
        n += c;
    }
    return n == 0 ? 0.0 : weighted / static_cast<double>(n);
}

// The level of the half of the histogram between bins first..last; false
// when no window stands out from an even spread.
bool HalfLevel(const TraceStats &stats, int first, int last, int halfWidth, double &level) {
    const uint32_t halfCount = WindowCount(stats, first, last, first, last);
    if (halfCount == 0 || last < first) return false;
    int bestCentre = first;
    uint32_t bestCount = 0;
    std::array<uint32_t, kHistogramBins> windows{};
    const int n = last - first + 1;
    for (int b = first; b <= last; ++b) {
        const uint32_t c = WindowCount(stats, b - halfWidth, b + halfWidth, first, last);
        windows[static_cast<size_t>(b - first)] = c;
        if (c > bestCount) {
            bestCount = c;
            bestCentre = b;
        }
    }
    std::nth_element(windows.begin(), windows.begin() + n / 2, windows.begin() + n);
    const double median = static_cast<double>(windows[static_cast<size_t>(n / 2)]);
    if (static_cast<double>(bestCount) < kModeProminence * median) return false;
    // The level: the fullest bin of that window and its two neighbours, so
    // that a few samples of an edge inside the window do not pull it aside.
    int mode = std::max(bestCentre - halfWidth, first);
    for (int b = mode; b <= std::min(bestCentre + halfWidth, last); ++b) {
        if (stats.histogram[static_cast<size_t>(b)] > stats.histogram[static_cast<size_t>(mode)]) mode = b;
    }
    level = WindowMean(stats, mode - 1, mode + 1, first, last);
    return true;
}

}  // namespace

StateLevels ExtremeLevels(const TraceStats &stats) {
    return {static_cast<double>(stats.maximum), static_cast<double>(stats.minimum)};
}

StateLevels HistogramLevels(const TraceStats &stats) {
    const StateLevels extremes = ExtremeLevels(stats);
    const int lowBin = BinOf(stats.minimum);
    const int highBin = BinOf(stats.maximum);
    if (highBin - lowBin < 2) return extremes;
    const int midBin = lowBin + (highBin - lowBin) / 2;
    const int halfWidth = (highBin - lowBin) / kModeWindowFraction;
    // Both halves or neither: one level from a mode and the other from an
    // extreme would move the mid level that the crossings are timed at.
    StateLevels levels;
    if (HalfLevel(stats, midBin + 1, highBin, halfWidth, levels.high) &&
        HalfLevel(stats, lowBin, midBin, halfWidth, levels.low))
        return levels;
    return extremes;
}

}  // namespace meas
