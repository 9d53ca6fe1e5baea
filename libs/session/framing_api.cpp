// sesFramingAutoset: the framing autoset on the caller's records, the entry
// behind the measurement library's measAutoset and measAutosetCalibrated.
#include <new>

#include <SDKVarnokDLL/sdk_session_framing.h>
#include "session/framing.h"

extern "C" {

SES_API int32_t SES_CALL sesFramingAutoset(uint16_t device, ControlData *control,
                                           ChannelState *channels, const TriggerData *trigger,
                                           LevelData *levels, uint32_t offsetArg,
                                           const MeasFrameOptions *options,
                                           const uint16_t *gainWords, MeasFrameResult *result) {
    if (control == nullptr || channels == nullptr || trigger == nullptr || levels == nullptr)
        return MEAS_ERROR_NULL_POINTER;
    MeasFrameOptions o{};
    measDefaultFrameOptions(&o);
    if (options != nullptr) o = *options;
    for (uint16_t c : o.coupling) {
        if (c > 1) return MEAS_ERROR_OPTION;
    }
    if (o.useSdkSearch > 1) return MEAS_ERROR_OPTION;
    MeasFrameResult local{};
    const uint16_t gains[2] = {gainWords != nullptr ? gainWords[0] : uint16_t{0},
                               gainWords != nullptr ? gainWords[1] : uint16_t{0}};
    // The records' caller never chose a trigger channel: CH1 first, as ever.
    constexpr int kPreferredSource = 0;
    try {
        return ses::FramingAutoset(device, *control, *channels, *trigger, *levels, offsetArg, o,
                                   gains, kPreferredSource, result != nullptr ? *result : local);
    } catch (const std::bad_alloc &) {
        return MEAS_ERROR_NO_MEMORY;
    }
}

}  // extern "C"
