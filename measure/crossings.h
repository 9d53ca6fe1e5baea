// Crossings of a trace's mid level with hysteresis: a rising crossing counts
// only once the trace has been below mid - h and then comes above mid + h, a
// falling one the other way round, so that noise riding on the level does not
// add crossings. The crossing's time is where a straight line fitted through
// the samples of that passage meets the mid level, in sample indices.
#pragma once

#include <cstdint>

namespace meas {

struct Crossing {
    double time = 0.0;     // sample index, fractional
    bool rising = false;
    uint32_t from = 0;     // the passage: last sample beyond the far threshold
    uint32_t to = 0;       // first sample beyond the near threshold
};

class CrossingScanner {
public:
    CrossingScanner(const uint16_t *samples, uint32_t count, double mid, double hysteresis);

    // The next crossing in time order; false at the end of the record.
    bool Next(Crossing &crossing);

    // The fitted time of a passage (what Next gives for the first crossings).
    double FitCrossing(uint32_t from, uint32_t to) const;

    // Crossings after this many take the line through the two samples that
    // straddle the mid level last in the passage instead of the fit: a fast record has thousands, each passage
    // two or three samples long, where the two agree; FitCrossing serves the
    // last ones again where the period needs them.
    static constexpr uint32_t kFittedCrossings = 64;

private:
    double LastTwoCrossing(uint32_t from, uint32_t to) const;


    const uint16_t *samples_;
    uint32_t count_;
    double mid_;
    // Codes are whole numbers: below low_ is at most lowCode_, above high_
    // at least highCode_.
    int lowCode_;
    int highCode_;
    uint32_t index_ = 0;
    uint32_t crossings_ = 0;
    int state_ = 0;  // 0 not yet known, +1 above high_ last, -1 below low_ last
};

}  // namespace meas
