// The public header and the driver interface as a C++98 application sees
// them: compiled with -std=c++98 -pedantic-errors -Werror by the header tests,
// together with the C89 translation unit beside it.
#include <SDKVarnokDLL/sdk_api.h>
#include "driver/dso_driver.h"

namespace {

// Enum-like use of the named values: in a switch and as array bounds.
const char *const kSweepNames[SDK_SWEEP_SINGLE + 1] = {"auto", "normal", "single"};

}  // namespace

const char *SweepName(const TriggerData &trigger);
const char *SweepName(const TriggerData &trigger) {
    switch (trigger.triggerSweep) {
    case SDK_SWEEP_AUTO:
    case SDK_SWEEP_NORMAL:
    case SDK_SWEEP_SINGLE: return kSweepNames[trigger.triggerSweep];
    default: return "other";
    }
}

uint16_t DrawDots(SdkDeviceContext dc, const PanelRect &panel, const uint16_t *samples);
uint16_t DrawDots(SdkDeviceContext dc, const PanelRect &panel, const uint16_t *samples) {
    const PenColor pen = {255, 255, 0};
    return sdDisplayData(dc, &panel, SDK_DRAW_DOT, samples, &pen);
}
