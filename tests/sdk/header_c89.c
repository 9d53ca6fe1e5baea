/* The public header and the driver interface as a C89 application sees them:
 * compiled with -std=c89 -pedantic-errors -Werror by the header tests. Each
 * switch also proves that the named values of one word are distinct integer
 * constants. */
#include "sdk/sdk_api.h"
#include "driver/dso_driver.h"

const char *SweepName(const TriggerData *trigger);
const char *SweepName(const TriggerData *trigger) {
    switch (trigger->triggerSweep) {
    case SDK_SWEEP_AUTO: return "auto";
    case SDK_SWEEP_NORMAL: return "normal";
    case SDK_SWEEP_SINGLE: return "single";
    default: return "other";
    }
}

int CaptureChannels(const ControlData *control);
int CaptureChannels(const ControlData *control) {
    switch (control->captureChannels) {
    case SDK_CAPTURE_CH1: return 1;
    case SDK_CAPTURE_CH2: return 2;
    case SDK_CAPTURE_BOTH: return 3;
    default: return 0;
    }
}

int TriggerSource(const ControlData *control);
int TriggerSource(const ControlData *control) {
    switch (control->triggerSource) {
    case SDK_TRIGGER_SOURCE_CH1: return 1;
    case SDK_TRIGGER_SOURCE_CH2: return 2;
    case SDK_TRIGGER_SOURCE_EXT: return 3;
    default: return 0;
    }
}

int ParameterWords(unsigned word);
int ParameterWords(unsigned word) {
    int seen = 0;
    switch (word) {
    case SDK_COUPLING_DC: case SDK_COUPLING_AC: case SDK_COUPLING_GND: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_RECONSTRUCT_HOLD: case SDK_RECONSTRUCT_SINC: case SDK_RECONSTRUCT_LINEAR: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_SLOPE_RISING: case SDK_SLOPE_FALLING: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_DRAW_DOT: case SDK_DRAW_VECTOR: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_RATE_SHARED: case SDK_RATE_FULL: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_SINGLE_ARM_OFF: case SDK_SINGLE_ARM_ON: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_GROUND_OFF: case SDK_GROUND_ON: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_CHANNEL_OFF: case SDK_CHANNEL_ON: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_ALT_TRIGGER_OFF: case SDK_ALT_TRIGGER_ON: ++seen; break;
    default: break;
    }
    switch (word) {
    case SDK_BUFFER_SIZE_SHORT: case SDK_BUFFER_SIZE_LONG: ++seen; break;
    default: break;
    }
    return seen;
}

uint16_t ShortRecordSettings(ControlData *control);
uint16_t ShortRecordSettings(ControlData *control) {
    ControlData settings = {SDK_TRIGGER_SOURCE_CH1, SDK_CAPTURE_BOTH, 12, 50,
                            SDK_BUFFER_SIZE_SHORT, SDK_ALT_TRIGGER_OFF};
    *control = settings;
    return sdSetTriggerAndSampleRate(0, 0, control, 0);
}
