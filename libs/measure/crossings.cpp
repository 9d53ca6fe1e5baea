#include "measure/crossings.h"

#include <algorithm>
#include <cmath>

#include "measure/trace_stats.h"

namespace meas {

CrossingScanner::CrossingScanner(const uint16_t *samples, uint32_t count, double mid,
                                 double hysteresis)
    : samples_(samples), count_(count), mid_(mid),
      lowCode_(static_cast<int>(std::ceil(mid - hysteresis)) - 1),
      highCode_(static_cast<int>(std::floor(mid + hysteresis)) + 1),
      midFloor_(static_cast<int>(std::floor(mid))),
      midCeil_(static_cast<int>(std::ceil(mid))) {}

// Least-squares line through samples from..to (index against code), solved
// for the mid level. Two samples give the plain interpolation; a passage whose
// fit does not run the right way falls back to the last two samples.
double CrossingScanner::FitCrossing(uint32_t from, uint32_t to) const {
    if (to == from + 1) {
        const double a = SampleCode(samples_[from]);
        const double b = SampleCode(samples_[to]);
        return static_cast<double>(from) + (mid_ - a) / (b - a);
    }
    // Indices counted from `from`: their sums are closed forms, the samples'
    // sums one pass. With n the count, the line's crossing of the mid level is
    // at mean(i) + (mid - mean(x)) Sii / Six, formed here with one division
    // (the sums are whole numbers, exact in doubles for any passage).
    const double n = static_cast<double>(to - from + 1);
    int64_t wholeX = 0, wholeIX = 0;
    for (uint32_t i = from; i <= to; ++i) {
        const int64_t x = SampleCode(samples_[i]);
        wholeX += x;
        wholeIX += static_cast<int64_t>(i - from) * x;
    }
    const double sumX = static_cast<double>(wholeX);
    const double sumIX = static_cast<double>(wholeIX);
    const double sumI = n * (n - 1.0) / 2.0;
    const double sumII = (n - 1.0) * n * (2.0 * n - 1.0) / 6.0;
    const double nSix = n * sumIX - sumI * sumX;  // n^2 x covariance
    const double nSii = n * sumII - sumI * sumI;  // n^2 x variance
    const bool rising = SampleCode(samples_[to]) > SampleCode(samples_[from]);
    double t;
    if ((rising && nSix > 0.0) || (!rising && nSix < 0.0)) {
        t = static_cast<double>(from) + (sumI * nSix + (n * mid_ - sumX) * nSii) / (n * nSix);
    } else {
        const double a = SampleCode(samples_[to - 1]);
        const double b = SampleCode(samples_[to]);
        t = static_cast<double>(to - 1) + (mid_ - a) / (b - a);
    }
    return std::clamp(t, static_cast<double>(from), static_cast<double>(to));
}

}  // namespace meas
