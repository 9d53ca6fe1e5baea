/*
 * SdkSession's framing autoset on the SDK's records, for a caller that drives
 * the records itself (the records of sdk_records.h, the options and results
 * of sdk_measure.h). Front ends use sesAutoset (sdk_session.h), which frames
 * the session's settings; the measurement library's measAutoset and
 * measAutosetCalibrated call this one.
 */
#ifndef SDK_SESSION_FRAMING_H
#define SDK_SESSION_FRAMING_H

#include "sdk_measure.h"
#include "sdk_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* measAutosetCalibrated of sdk_measure.h: the arguments, the records written
 * and what is sent to the device are documented there. The trigger and the
 * time base go to the first channel that frames itself (a regular period),
 * CH1 before CH2; each channel's result keeps the time base that frames it
 * alone. Returns MEAS_OK or a MEAS_ERROR_... code (MEAS_ERROR_OPTION for
 * options out of range), with nothing changed on an error. Shares the SDK's
 * module state: not beside other SDK calls on the same device. */
SES_API int32_t SES_CALL sesFramingAutoset(uint16_t device, ControlData *control,
                                           ChannelState *channels, const TriggerData *trigger,
                                           LevelData *levels, uint32_t offsetArg,
                                           const MeasFrameOptions *options,
                                           const uint16_t *gainWords, MeasFrameResult *result);

#ifdef __cplusplus
}
#endif

#endif /* SDK_SESSION_FRAMING_H */
