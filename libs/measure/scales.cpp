/*
 * Turns setting indices into physical scales: volts and seconds per division by table lookup,
 * sample intervals by calculation. The exported functions check pointers, then the index, and
 * write results only after both pass. A trace's interval starts from the frame's, which rests on
 * the rate sdDisplaySampling returns.
 */
#include "measure/scales.h"

namespace meas {

namespace {

// The reconstruction's output points per frame sample at time bases 0..9 when
// both channels are captured; the other factor is 1.6 times smaller.
constexpr double kFactorBothChannels[kLastReconstructedTimeDiv + 1] = {2000, 800, 400, 200, 80,
                                                                       40,   20,  8,   4,   2};
constexpr double kFactorRatio = 1.6;
constexpr uint16_t kNoTriggerSource = 2;

// Any value other than the two single-channel codes counts as both, 1 as well as 2.
bool BothCaptured(const ControlData &c) {
    return c.captureChannels != kCaptureCh1Only && c.captureChannels != kCaptureCh2Only;
}

}  // namespace

// Passes timeDiv on unchecked, so callers check its range first.
double FrameSampleInterval(const ControlData &control) {
    double timePerDiv = 0.0;
    const double rateMs = sdDisplaySampling(1, BothCaptured(control) ? 1 : 0, 0, control.timeDiv, 0, &timePerDiv);
    // The rate is in millions of samples per second: 100 gives 1 / 1e8 s, or 10 ns.
    return 1.0 / (rateMs * 1e6);
}

}  // namespace meas

extern "C" {

MEAS_API int32_t MEAS_CALL measVoltsPerDiv(uint16_t voltDiv, double *voltsPerDiv) {
    if (voltsPerDiv == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (voltDiv >= MEAS_VOLT_DIV_COUNT) return MEAS_ERROR_INDEX;
    *voltsPerDiv = meas::kVoltsPerDiv[voltDiv];
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measTimePerDiv(uint16_t timeDiv, double *timePerDiv) {
    if (timePerDiv == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (timeDiv >= MEAS_TIME_DIV_COUNT) return MEAS_ERROR_INDEX;
    *timePerDiv = meas::kTimePerDiv[timeDiv];
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measSampleInterval(const ControlData *control, double *frame, double *trace) {
    if (control == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (control->timeDiv >= MEAS_TIME_DIV_COUNT) return MEAS_ERROR_INDEX;
    const double frameInterval = meas::FrameSampleInterval(*control);
    double traceInterval = frameInterval;
    if (control->timeDiv <= meas::kLastReconstructedTimeDiv) {
        double factor = meas::kFactorBothChannels[control->timeDiv];
        // The full factor needs both channels and a trigger source; otherwise time base 0 divides
        // by 2000 / 1.6 = 1250.
        if (!(control->captureChannels == meas::kCaptureBothChannels &&
              control->triggerSource != meas::kNoTriggerSource))
            factor /= meas::kFactorRatio;
        traceInterval = frameInterval / factor;
    }
    // Either output may be null when the caller wants just the other.
    if (frame != nullptr) *frame = frameInterval;
    if (trace != nullptr) *trace = traceInterval;
    return MEAS_OK;
}

}  // extern "C"
