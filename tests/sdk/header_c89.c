/* The public header and the driver interface as a C89 application sees them:
 * compiled with -std=c89 -pedantic-errors -Werror by the header tests. The
 * checks below run through the header's own pre-C11 compile-time check, and
 * prove the named values of each word distinct integer constants. */
#include <SDKVarnokDLL/sdk_api.h>
#include "driver/dso_driver.h"

/* Inequality does not carry over from pair to pair: values 0, 1, 0 would pass the first two
   comparisons. A set of three therefore needs the third pair compared as well. */
SDK_STATIC_ASSERT(SDK_TRIGGER_SOURCE_CH1 != SDK_TRIGGER_SOURCE_CH2 &&
                      SDK_TRIGGER_SOURCE_CH2 != SDK_TRIGGER_SOURCE_EXT &&
                      SDK_TRIGGER_SOURCE_CH1 != SDK_TRIGGER_SOURCE_EXT,
                  "trigger sources");
SDK_STATIC_ASSERT(SDK_CAPTURE_CH1 != SDK_CAPTURE_BOTH && SDK_CAPTURE_BOTH != SDK_CAPTURE_CH2 &&
                      SDK_CAPTURE_CH1 != SDK_CAPTURE_CH2,
                  "capture selectors");
SDK_STATIC_ASSERT(SDK_SWEEP_AUTO != SDK_SWEEP_NORMAL && SDK_SWEEP_NORMAL != SDK_SWEEP_SINGLE &&
                      SDK_SWEEP_AUTO != SDK_SWEEP_SINGLE,
                  "sweeps");
SDK_STATIC_ASSERT(SDK_COUPLING_DC != SDK_COUPLING_AC && SDK_COUPLING_AC != SDK_COUPLING_GND &&
                      SDK_COUPLING_DC != SDK_COUPLING_GND,
                  "couplings");
SDK_STATIC_ASSERT(SDK_RECONSTRUCT_HOLD != SDK_RECONSTRUCT_SINC &&
                      SDK_RECONSTRUCT_SINC != SDK_RECONSTRUCT_LINEAR &&
                      SDK_RECONSTRUCT_HOLD != SDK_RECONSTRUCT_LINEAR,
                  "reconstruction modes");
/* With two values one comparison proves them distinct. */
SDK_STATIC_ASSERT(SDK_BUFFER_SIZE_SHORT != SDK_BUFFER_SIZE_LONG, "record selectors");
SDK_STATIC_ASSERT(SDK_ALT_TRIGGER_OFF != SDK_ALT_TRIGGER_ON, "alternate trigger");
SDK_STATIC_ASSERT(SDK_GROUND_OFF != SDK_GROUND_ON, "ground flags");
SDK_STATIC_ASSERT(SDK_CHANNEL_OFF != SDK_CHANNEL_ON, "channel flags");
SDK_STATIC_ASSERT(SDK_SINGLE_ARM_OFF != SDK_SINGLE_ARM_ON, "single arm");
SDK_STATIC_ASSERT(SDK_RATE_SHARED != SDK_RATE_FULL, "rate selectors");
SDK_STATIC_ASSERT(SDK_SLOPE_RISING != SDK_SLOPE_FALLING, "slopes");
SDK_STATIC_ASSERT(SDK_DRAW_DOT != SDK_DRAW_VECTOR, "draw modes");

uint16_t ShortRecordSettings(ControlData *control);
uint16_t ShortRecordSettings(ControlData *control) {
    /* C89 wants constant expressions in the braces of a local aggregate, and -pedantic-errors
       enforces it, so this line compiles only while the SDK names are constants. The values go in
       by position, because designated initializers came with C99. */
    ControlData settings = {SDK_TRIGGER_SOURCE_CH1, SDK_CAPTURE_BOTH, 12, 50,
                            SDK_BUFFER_SIZE_SHORT, SDK_ALT_TRIGGER_OFF};
    *control = settings;
    /* The caller's record has been overwritten whole by now, so `control` must point to writable
       storage; nothing here checks it for null. */
    return sdSetTriggerAndSampleRate(0, 0, control, 0);
}

const char *SweepName(const TriggerData *trigger);
const char *SweepName(const TriggerData *trigger) {
    /* Case labels must be distinct integer constants, so a name that became a variable or a
       duplicate stops the build. Any other sweep value reaches the default. The strings are
       literals, and the caller frees nothing. */
    switch (trigger->triggerSweep) {
    case SDK_SWEEP_AUTO: return "auto";
    case SDK_SWEEP_NORMAL: return "normal";
    case SDK_SWEEP_SINGLE: return "single";
    default: return "other";
    }
}
