// The shape of a trace: what framing it rests on, from the same analysis as
// the measurements (extremes, mean, rails, swing, period).
#include <SDKVarnokDLL/sdk_measure.h>
#include "measure/waveform_analysis.h"

static_assert(MEAS_MINIMUM_SWING_CODES == meas::kMinimumSwingCodes,
              "the header's swing limit is the analysis's");

extern "C" {

MEAS_API int32_t MEAS_CALL measTraceShape(const MeasTrace *trace, const MeasOptions *options,
                                          MeasTraceShape *shape) {
    if (shape == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (const int32_t e = meas::CheckTrace(trace); e != MEAS_OK) return e;
    if (const int32_t e = meas::CheckOptions(options); e != MEAS_OK) return e;
    meas::Analysis a;
    meas::Analyse(*trace, meas::OptionsOrDefaults(options), a);
    const meas::TraceStats &st = a.stats;
    MeasTraceShape out{};
    out.maximum = a.Volts(st.maximum);
    out.minimum = a.Volts(st.minimum);
    out.mean = a.Volts(st.sum / st.count);
    out.periodSamples = a.PeriodSamples();
    out.wholePeriods = a.WholePeriods();
    out.topRail = st.topRail ? 1 : 0;
    out.bottomRail = st.bottomRail ? 1 : 0;
    out.hasSwing = a.hasSwing ? 1 : 0;
    out.regular = a.Regular() ? 1 : 0;
    *shape = out;
    return MEAS_OK;
}

}  // extern "C"
