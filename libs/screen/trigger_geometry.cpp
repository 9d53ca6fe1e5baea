#include "screen/trigger_geometry.h"

#include <cmath>

#include <SDKVarnokDLL/sdk_measure.h>

namespace scope {
namespace {

constexpr uint16_t kLastSincTimeDiv = 3;
constexpr double kWorkEntries = 32768.0;  // the stretched trace at time bases 0..4
constexpr uint16_t kLastPercent = 100;

}  // namespace

int32_t TriggerSampleShift(const ControlData &control, Interpolation interpolation) {
    if (interpolation != Interpolation::Sinc || control.timeDiv > kLastSincTimeDiv) return 0;
    double frame = 0.0, trace = 0.0;
    if (measSampleInterval(&control, &frame, &trace) != MEAS_OK || !(trace > 0.0)) return 0;
    const double f = std::round(frame / trace);  // whole numbers at time bases 0..3
    const uint16_t percent = control.hTriggerPos;

    // The displayed window starts at work entry Q - S, Q the trigger's work
    // entry and S its frame sample: hold and linear put the trigger sample
    // on Q, so on displayed entry S, and sin(x)/x on trunc(pre x f).
    const int32_t q = percent == kLastPercent
                          ? 32767
                          : static_cast<int32_t>(static_cast<uint16_t>(percent * 327.68));
    const int32_t used = static_cast<int32_t>(kWorkEntries / f) + 1;
    const int32_t pre = static_cast<int32_t>(percent) * used / 100;
    const int32_t sincEntry = static_cast<int32_t>(pre * f);
    return sincEntry - q;
}

}  // namespace scope
