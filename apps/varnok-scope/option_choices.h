// The command's own options with a fixed set of values, in the form of the
// screen's tables (screen_choices.h, which holds the others).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <SDKVarnokDLL/dso_simulator.h>
#include "screen/screen_choices.h"
#include "varnok-scope/options.h"

namespace scope {

// The simulated device's faults (--fault); the word is its SIM_FAULT_ number.
inline constexpr ChoiceTable<SimFault, 3> kSimFaults = {{
    {SimFault::Unplugged, "unplugged", "unplugged", "unplugged", SIM_FAULT_UNPLUGGED},
    {SimFault::CaptureStuck, "capture-stuck", "capture-stuck", "capture stuck",
     SIM_FAULT_CAPTURE_STUCK},
    {SimFault::WildSamples, "wild-samples", "wild-samples", "wild samples",
     SIM_FAULT_WILD_SAMPLES},
}};

// --autoset: the measurement library's framing autoset, or the SDK's own: the
// session library's table.
inline const ChoiceTable<AutosetMode, 2> kAutosetModes =
    SessionTable<AutosetMode, 2>(SES_SETTING_AUTOSET, &ValueOfChoice<AutosetMode>);

inline const Choice<SimFault> &ChoiceOf(SimFault v) { return ChoiceIn(kSimFaults, v); }
inline const Choice<AutosetMode> &ChoiceOf(AutosetMode v) { return ChoiceIn(kAutosetModes, v); }

}  // namespace scope
