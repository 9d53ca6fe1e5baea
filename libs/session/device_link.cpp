#include "session/device_link.h"

#include "driver/dso_driver.h"
#include <SDKVarnokDLL/dso_simulator.h>

namespace ses {
namespace {

uint32_t CaptureState(uint16_t device) {
    uint32_t state = 0;
    return drvGetCaptureState(device, &state) & 0xFFFFu;
}

uint32_t ForcedCaptures(uint16_t device) {
    SimSettings settings{};
    simGetSettings(device, &settings);
    return settings.forcedCaptures;
}

double Clock() { return simGetClock(); }

void AdvanceClock(double seconds) { simAdvanceClock(seconds); }

DeviceLink gLink{&CaptureState, &ForcedCaptures, &Clock, &AdvanceClock};

}  // namespace

const DeviceLink &Link() { return gLink; }

DeviceLink InstallLink(const DeviceLink &link) {
    const DeviceLink previous = gLink;
    gLink = link;
    return previous;
}

}  // namespace ses
