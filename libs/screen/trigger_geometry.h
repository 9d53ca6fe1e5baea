// Where the reconstruction puts the trigger sample on the screen.
//
// Hold and linear put the trigger sample on the displayed entry S (about
// hTriggerPos percent of the 10240 entries, where the trigger marker sits).
// sin(x)/x (time bases 0..3) places whole frame samples at multiples of the
// factor f from its first used sample, so the trigger sample lands on
// trunc(pre x f) of its work record, pre the used samples before it: up to f
// entries before or after S (-384 entries, 0.375 div, at 4 ns/div and 50 %).
// The SDK keeps that placement; the screen moves the trigger marker onto
// the trigger sample so that a good trigger does not look like a bad one.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>
#include "screen/screen_choices.h"

namespace scope {

// Entries of the displayed 10240 from where hold and linear put the trigger
// sample to where the reconstruction of control with interpolation puts it:
// 0 except for sin(x)/x at time bases 0..3.
int32_t TriggerSampleShift(const ControlData &control, Interpolation interpolation);

}  // namespace scope
