/*
 * Walks the samples once, remembering on which side of the hysteresis band the trace last was, and
 * reports a crossing when it comes out on the other side. Each call of Next resumes after the
 * sample where the last one stopped, and FitCrossing turns the passage found into a fractional
 * time. The samples are not copied, so the array must outlive the scanner.
 */
#include "measure/crossings.h"

#include <algorithm>

#include "measure/trace_stats.h"

namespace meas {

CrossingScanner::CrossingScanner(const uint16_t *samples, uint32_t count, double mid,
                                 double hysteresis)
    : samples_(samples), count_(count), mid_(mid), low_(mid - hysteresis), high_(mid + hysteresis) {}

bool CrossingScanner::Next(Crossing &crossing) {
    while (index_ < count_) {
        const uint32_t i = index_++;
        const double x = SampleCode(samples_[i]);
        if (x < low_) {
            const bool falls = state_ == +1;
            state_ = -1;
            const uint32_t from = lastAbove_;
            // Moves on with every sample below the band, so a rise is fitted from the last of
            // them. With mid 0, hysteresis 5 and codes -8, -9, 2, 7, the rise runs from index 1 to
            // 3.
            lastBelow_ = i;
            if (falls) {
                crossing = {FitCrossing(from, i), false, from, i};
                return true;
            }
        } else if (x > high_) {
            // In state 0 no side has been seen yet, so the first sample outside the band sets the
            // state without a crossing. Samples inside the band, limits included, change nothing.
            const bool rises = state_ == -1;
            state_ = +1;
            const uint32_t from = lastBelow_;
            lastAbove_ = i;
            if (rises) {
                crossing = {FitCrossing(from, i), true, from, i};
                return true;
            }
        }
    }
    return false;
}

// Least-squares line through samples from..to (index against code), solved
// for the mid level. Two samples give the plain interpolation; a passage whose
// fit does not run the right way falls back to the last two samples.
double CrossingScanner::FitCrossing(uint32_t from, uint32_t to) const {
    const double n = static_cast<double>(to - from + 1);
    double sumI = 0.0, sumX = 0.0;
    for (uint32_t i = from; i <= to; ++i) {
        sumI += static_cast<double>(i - from);
        sumX += SampleCode(samples_[i]);
    }
    const double meanI = sumI / n;
    const double meanX = sumX / n;
    double covariance = 0.0, variance = 0.0;
    for (uint32_t i = from; i <= to; ++i) {
        const double di = static_cast<double>(i - from) - meanI;
        covariance += di * (SampleCode(samples_[i]) - meanX);
        variance += di * di;
    }
    // Needs from < to, or the variance is zero; Next ensures this, as from is an earlier sample.
    const double slope = covariance / variance;
    const bool rising = SampleCode(samples_[to]) > SampleCode(samples_[from]);
    double t;
    if ((rising && slope > 0.0) || (!rising && slope < 0.0)) {
        // The fitted line passes through (meanI, meanX). For codes -10 and 10 at indices 4 and 5
        // and mid 5, the slope is 20 and t = 4 + 0.5 + 5 / 20 = 4.75.
        t = static_cast<double>(from) + meanI + (mid_ - meanX) / slope;
    } else {
        const double a = SampleCode(samples_[to - 1]);
        const double b = SampleCode(samples_[to]);
        t = static_cast<double>(to - 1) + (mid_ - a) / (b - a);
    }
    // Either line may meet the mid level outside the passage, so the time is held within it.
    return std::clamp(t, static_cast<double>(from), static_cast<double>(to));
}

}  // namespace meas
