/*
 * Holds the single mutable state beside a constant copy of its starting values, so load and reset
 * agree; gain lookups check the device index before touching the arrays.
 */
#include "core/module_state.h"

namespace sdk {
namespace {

constexpr ModuleState kInitialState = {
    {1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    0,
    0,
};

ModuleState gState = kInitialState;

}  // namespace

ModuleState &State() { return gState; }

float Ch1GainOf(uint16_t device) { return device < kDeviceCount ? gState.ch1Gain[device] : 1.0f; }

float Ch2GainOf(uint16_t device) { return device < kDeviceCount ? gState.ch2Gain[device] : 1.0f; }

void ResetModuleState() { gState = kInitialState; }

}  // namespace sdk
