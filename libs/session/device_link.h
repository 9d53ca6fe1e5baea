// The session's way to what the SDK's exports do not tell: the driver's
// capture state (why a frame did not come), the simulated device's counter of
// forced captures and its clock. One narrow table, so that a test puts a
// scripted device behind it as it does behind the SDK.
#pragma once

#include <cstdint>

namespace ses {

struct DeviceLink {
    // The low 16 bits of drvGetCaptureState: 0 waiting, 1 capturing, else complete.
    uint32_t (*captureState)(uint16_t device);
    // Captures that a forced trigger completed since the device was reset.
    uint32_t (*forcedCaptures)(uint16_t device);
    // The simulated device's clock in seconds, and a step of it.
    double (*clock)();
    void (*advanceClock)(double seconds);
    // Whether the loaded driver has the simulated device's clock (a real
    // driver has none); null counts as yes, for a link a test installs.
    bool (*hasDeviceClock)();
};

// The link in use: the simulated device's, unless a test installed another.
const DeviceLink &Link();

// Puts link in place (an internal hook that never leaves the library) and
// hands back the one it replaced.
DeviceLink InstallLink(const DeviceLink &link);

}  // namespace ses
