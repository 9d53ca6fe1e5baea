#include "session/device_link.h"

#include "driver/dso_driver.h"
#include <SDKVarnokDLL/dso_simulator.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ses {
namespace {

// The simulated device's control functions are looked up in the driver
// library that is loaded, not linked: a real driver in its place has none of
// them, and the session still loads and runs on it (without the device clock
// and the forced-capture counter).
void *SimulatorFunction(const char *name) {
#if defined(_WIN32)
    HMODULE driver = GetModuleHandleA("DSOVarnokUSB.dll");
    return driver != nullptr ? reinterpret_cast<void *>(GetProcAddress(driver, name)) : nullptr;
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

template <typename Function>
Function Lookup(const char *name) {
    return reinterpret_cast<Function>(SimulatorFunction(name));
}

uint32_t CaptureState(uint16_t device) {
    uint32_t state = 0;
    return drvGetCaptureState(device, &state) & 0xFFFFu;
}

uint32_t ForcedCaptures(uint16_t device) {
    using GetSettings = decltype(&simGetSettings);
    static const GetSettings getSettings = Lookup<GetSettings>("simGetSettings");
    if (getSettings == nullptr) return 0;
    SimSettings settings{};
    getSettings(device, &settings);
    return settings.forcedCaptures;
}

using GetClock = decltype(&simGetClock);
using StepClock = decltype(&simAdvanceClock);

double Clock() {
    static const GetClock getClock = Lookup<GetClock>("simGetClock");
    return getClock != nullptr ? getClock() : 0.0;
}

void AdvanceClock(double seconds) {
    static const StepClock advance = Lookup<StepClock>("simAdvanceClock");
    if (advance != nullptr) advance(seconds);
}

bool HasDeviceClock() {
    return SimulatorFunction("simGetClock") != nullptr &&
           SimulatorFunction("simAdvanceClock") != nullptr;
}

DeviceLink gLink{&CaptureState, &ForcedCaptures, &Clock, &AdvanceClock, &HasDeviceClock};

}  // namespace

const DeviceLink &Link() { return gLink; }

DeviceLink InstallLink(const DeviceLink &link) {
    const DeviceLink previous = gLink;
    gLink = link;
    return previous;
}

}  // namespace ses
