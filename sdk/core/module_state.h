// The values the SDK keeps between calls, shared by every device and caller:
// the per-device gain corrections and the acquisition cycle's two counters.
// (The interpolation table of the trace reconstruction is kept by processing/.)
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace sdk {

constexpr uint16_t kDeviceCount = SDK_DEVICE_COUNT;

struct ModuleState {
    float ch1Gain[kDeviceCount];
    float ch2Gain[kDeviceCount];
    uint16_t altToggle;      // channel the next alternate-trigger capture triggers on
    uint16_t autoPollCount;  // auto-sweep polls without a frame since the last readout
};

// The library's single instance, with its initial values at load.
ModuleState &State();

// Gains of a device; a device without a table entry (above 3) reads 1.0, so
// its frames pass the correction unchanged.
float Ch1GainOf(uint16_t device);
float Ch2GainOf(uint16_t device);

// Puts every value back to its value at load (for tests that start afresh).
void ResetModuleState();

}  // namespace sdk
