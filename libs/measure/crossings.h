// Crossings of a trace's mid level with hysteresis: a rising crossing counts
// only once the trace has been below mid - h and then comes above mid + h, a
// falling one the other way round, so that noise riding on the level does not
// add crossings. The crossing's time is where a straight line fitted through
// the samples of that passage meets the mid level, in sample indices.
#pragma once

#include <algorithm>
#include <cstdint>

#include "measure/trace_stats.h"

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
    // Inline: a fast record has thousands, and the caller's tally is cheap.
    bool Next(Crossing &crossing) {
        // Until the trace has been beyond one threshold its side is unknown.
        while (state_ == 0 && index_ < count_) {
            const int x = SampleCode(samples_[index_++]);
            if (x <= lowCode_) state_ = -1;
            else if (x >= highCode_) state_ = +1;
        }
        if (state_ == 0) return false;
        // The walk to the far threshold finds the passage: its start is the
        // last sample beyond the near threshold, the straddle of the mid level
        // the last sample on the near side of it. The sample before index_ is
        // beyond the near threshold (it set the side or ended the last
        // passage), so both lie at or after it.
        const uint32_t start = index_ - 1;
        uint32_t i, from, lastNear;
        if (state_ < 0) Walk<true>(start, i, from, lastNear);
        else Walk<false>(start, i, from, lastNear);
        index_ = i;
        if (i >= count_) return false;
        ++index_;
        const bool rising = state_ < 0;
        state_ = rising ? +1 : -1;
        crossing = {++crossings_ <= kFittedCrossings ? FitCrossing(from, i) : StraddleCrossing(lastNear), rising, from, i};
        return true;
    }

    // The fitted time of a passage (what Next gives for the first crossings).
    double FitCrossing(uint32_t from, uint32_t to) const;

    // Crossings after this many take the line through the two samples that
    // straddle the mid level last in the passage instead of the fit: a fast record has thousands, each passage
    // two or three samples long, where the two agree; FitCrossing serves the
    // last ones again where the period needs them.
    static constexpr uint32_t kFittedCrossings = 64;

private:
    // A fast record's passages are a few samples long: the first samples of
    // the walk note the passage as they go, which spares the walks back that
    // mispredict on every crossing. A slow record's walk goes on alone, and
    // what lies after the noted part is found walking back from the end.
    static constexpr uint32_t kNotedSamples = 16;

    template <bool Rising>
    bool Far(int x) const { return Rising ? x >= highCode_ : x <= lowCode_; }
    template <bool Rising>
    bool Near(int x) const { return Rising ? x <= lowCode_ : x >= highCode_; }
    template <bool Rising>
    bool NearSideOfMid(int x) const { return Rising ? x <= midFloor_ : x >= midCeil_; }

    template <bool Rising>
    void Walk(uint32_t start, uint32_t &end, uint32_t &from, uint32_t &lastNear) const {
        uint32_t i = start + 1;
        from = lastNear = start;
        const uint32_t noted = count_ - i > kNotedSamples ? i + kNotedSamples : count_;
        for (; i < noted; ++i) {
            const int x = SampleCode(samples_[i]);
            if (Far<Rising>(x)) {
                end = i;
                return;
            }
            from = Near<Rising>(x) ? i : from;
            lastNear = NearSideOfMid<Rising>(x) ? i : lastNear;
        }
        while (i < count_ && !Far<Rising>(SampleCode(samples_[i]))) ++i;
        end = i;
        if (i >= count_) return;
        // Back over noted..i-1: the last sample on the near side of the mid
        // level, then at or before it the last beyond the near threshold
        // (each such sample is on the near side of the mid level too).
        uint32_t k = i;
        while (k > noted && !NearSideOfMid<Rising>(SampleCode(samples_[k - 1]))) --k;
        if (k == noted) return;
        lastNear = --k;
        while (!Near<Rising>(SampleCode(samples_[k]))) {
            if (k == noted) return;
            --k;
        }
        from = k;
    }

    // The line through sample k, the last on the near side of the mid level
    // in the passage, and sample k + 1, the first beyond it.
    double StraddleCrossing(uint32_t k) const {
        const double a = SampleCode(samples_[k]);
        const double b = SampleCode(samples_[k + 1]);
        const double t = static_cast<double>(k) + (b != a ? (mid_ - a) / (b - a) : 0.5);
        return std::clamp(t, static_cast<double>(k), static_cast<double>(k + 1));
    }


    const uint16_t *samples_;
    uint32_t count_;
    double mid_;
    // Codes are whole numbers: below low_ is at most lowCode_, above high_
    // at least highCode_.
    int lowCode_;
    int highCode_;
    // At or below midFloor_ is at or below mid_, at or above midCeil_ at or
    // above it.
    int midFloor_;
    int midCeil_;
    uint32_t index_ = 0;
    uint32_t crossings_ = 0;
    int state_ = 0;  // 0 not yet known, +1 above high_ last, -1 below low_ last
};

}  // namespace meas
