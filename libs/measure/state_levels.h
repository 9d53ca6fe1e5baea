// The high and low state levels of a trace, in codes: from the histogram
// (the mode of each half, as for a two-level waveform) or from the extremes.
#pragma once

#include "measure/trace_stats.h"

namespace meas {

struct StateLevels {
    double high = 0.0;
    double low = 0.0;
};

StateLevels ExtremeLevels(const TraceStats &stats);

// Where a half of the histogram has no clear mode (a triangle spreads evenly),
// both levels are the extremes.
StateLevels HistogramLevels(const TraceStats &stats);

}  // namespace meas
