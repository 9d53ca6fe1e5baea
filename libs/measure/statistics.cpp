// Statistics over frames: every quantity of measWaveform gathered frame by
// frame into the caller's record, and one value at a time (the phase between
// two channels) into one statistic.
#include <cmath>
#include <cstdint>

#include <SDKVarnokDLL/sdk_measure.h>
#include "measure/waveform_analysis.h"

namespace {

bool SameSettings(const MeasStatistics &s, const MeasTrace &t, const MeasOptions &o) {
    return s.count == t.count && s.zeroLevel == t.zeroLevel && s.gainWord == t.gainWord &&
           s.voltsPerDiv == t.voltsPerDiv && s.sampleInterval == t.sampleInterval &&
           s.levelMethod == o.levelMethod && s.hysteresis == o.hysteresis;
}

void TakeSettings(MeasStatistics &s, const MeasTrace &t, const MeasOptions &o) {
    s.count = t.count;
    s.zeroLevel = t.zeroLevel;
    s.gainWord = t.gainWord;
    s.voltsPerDiv = t.voltsPerDiv;
    s.sampleInterval = t.sampleInterval;
    s.levelMethod = o.levelMethod;
    s.hysteresis = o.hysteresis;
}

// Welford's update of the mean and the sum of squared deviations: no sum of
// squares that a large mean would swamp.
void Add(MeasStatistic &s, const MeasValue &v) {
    s.last = v.value;
    s.lastStatus = v.status;
    if (v.status >= 0 && v.status < MEAS_STATUS_SLOTS) ++s.statuses[v.status];
    if (v.status != MEAS_STATUS_VALID || !std::isfinite(v.value)) return;
    ++s.count;
    if (s.count == 1) {
        s.mean = s.minimum = s.maximum = v.value;
        s.squares = s.deviation = 0.0;
        return;
    }
    const double n = static_cast<double>(s.count);
    const double delta = v.value - s.mean;
    s.mean += delta / n;
    s.squares += delta * (v.value - s.mean);
    s.minimum = std::fmin(s.minimum, v.value);
    s.maximum = std::fmax(s.maximum, v.value);
    s.deviation = std::sqrt(std::fmax(0.0, s.squares) / (n - 1.0));
}

// An angle's value as the turn of it nearest the mean so far (count > 0).
double NearestTurn(double value, double mean, double turn) {
    return value - turn * std::round((value - mean) / turn);
}

}  // namespace

extern "C" {

MEAS_API int32_t MEAS_CALL measStatisticAdd(MeasStatistic *statistic, const MeasValue *value,
                                            double turn) {
    if (statistic == nullptr || value == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (!(turn >= 0.0) || !std::isfinite(turn)) return MEAS_ERROR_OPTION;
    if (statistic->count == UINT32_MAX) return MEAS_ERROR_INDEX;
    if (turn == 0.0 || statistic->count == 0 || value->status != MEAS_STATUS_VALID ||
        !std::isfinite(value->value)) {
        Add(*statistic, *value);
        return MEAS_OK;
    }
    // An angle enters as its turn nearest the mean, so that 179 and -179
    // degrees average to 180, not 0; the mean (and the extremes with it) then
    // moves back into the half turn either side of 0.
    MeasValue unwrapped = *value;
    unwrapped.value = NearestTurn(value->value, statistic->mean, turn);
    Add(*statistic, unwrapped);
    statistic->last = value->value;
    const double shift = turn * std::round(statistic->mean / turn);
    if (statistic->mean - shift <= -0.5 * turn) {
        statistic->mean += turn;  // (-turn/2, turn/2]: +180, not -180
        statistic->minimum += turn;
        statistic->maximum += turn;
    }
    statistic->mean -= shift;
    statistic->minimum -= shift;
    statistic->maximum -= shift;
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measStatisticsReset(MeasStatistics *statistics) {
    if (statistics == nullptr) return MEAS_ERROR_NULL_POINTER;
    *statistics = MeasStatistics{};
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measStatisticsAdd(MeasStatistics *statistics, const MeasTrace *trace,
                                             const MeasOptions *options, MeasResults *results) {
    if (statistics == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (const int32_t e = meas::CheckTrace(trace); e != MEAS_OK) return e;
    if (const int32_t e = meas::CheckOptions(options); e != MEAS_OK) return e;
    const MeasOptions o = meas::OptionsOrDefaults(options);
    if (statistics->frames == UINT32_MAX) return MEAS_ERROR_INDEX;
    if (statistics->frames > 0 && !SameSettings(*statistics, *trace, o)) return MEAS_ERROR_MISMATCH;
    meas::Analysis analysis;
    meas::Analyse(*trace, o, analysis);
    MeasResults frame{};
    meas::FillResults(*trace, analysis, frame);
    if (statistics->frames == 0) TakeSettings(*statistics, *trace, o);
    ++statistics->frames;
    for (int q = 0; q < MEAS_QUANTITY_COUNT; ++q) Add(statistics->values[q], frame.values[q]);
    if (results != nullptr) *results = frame;
    return MEAS_OK;
}

}  // extern "C"
