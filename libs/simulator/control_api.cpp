// The simulator's own C interface (dso_simulator.h): sets up what the
// simulated hardware sees and reports what it received. Every call takes the
// same lock as the driver operations.
#include <cmath>
#include <mutex>

#include <SDKVarnokDLL/dso_simulator.h>
#include "simulator/signal_model.h"
#include "simulator/sim_state.h"

namespace {

using sim::Device;
using sim::Simulator;

constexpr int32_t kDone = 1;
constexpr int32_t kRefused = 0;

// Runs the operation with the lock held throughout. The mutex is not recursive, so an operation
// must not call back into a function that locks it. Refusal leaves the caller's out-parameters
// unwritten.
template <typename Operation>
int32_t OnConfiguredDevice(int32_t device, Operation &&operation) {
    Simulator &simulator = sim::Instance();
    std::lock_guard<std::mutex> lock(simulator.mutex);
    Device *configured = sim::ConfiguredDevice(simulator, device);
    if (configured == nullptr) return kRefused;
    return operation(simulator, *configured);
}

// The channel number also serves as the index into the per-channel arrays, so it is checked before
// use.
bool IsChannel(int32_t channel) { return channel == SIM_CH1 || channel == SIM_CH2; }

}  // namespace

extern "C" {

SIM_API void simReset(void) {
    Simulator &simulator = sim::Instance();
    std::lock_guard<std::mutex> lock(simulator.mutex);
    // ResetLocked runs under the lock taken here, so no driver operation sees a half-reset
    // simulator.
    sim::ResetLocked(simulator);
}

SIM_API int32_t simSetDevicePresent(int32_t device, int32_t present) {
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        d.present = present != 0;
        return kDone;
    });
}

// The null test comes before the signal is dereferenced. The signal is copied, so the caller may
// reuse its own. A capture that has already triggered keeps the picture it froze; one still
// waiting takes the new signal when it triggers.
SIM_API int32_t simSetSignal(int32_t device, int32_t channel, const SimSignal *signal) {
    if (!IsChannel(channel) || signal == nullptr || !sim::IsValidSignal(*signal)) return kRefused;
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        d.signal[channel] = *signal;
        return kDone;
    });
}

SIM_API int32_t simGetSignal(int32_t device, int32_t channel, SimSignal *signal) {
    if (!IsChannel(channel) || signal == nullptr) return kRefused;
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        *signal = d.signal[channel];
        return kDone;
    });
}

// The words are stored as given. A 0 is rendered as gain 1 but still reads back as 0 in the
// calibration bytes.
SIM_API int32_t simSetGainWords(int32_t device, uint16_t ch1GainWord, uint16_t ch2GainWord) {
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        d.gainWord[0] = ch1GainWord;
        d.gainWord[1] = ch2GainWord;
        return kDone;
    });
}

// A bandwidth of 0 is accepted and means no limit when a channel is rendered; NaN, infinity and
// negative values are refused.
SIM_API int32_t simSetBandwidth(int32_t device, int32_t channel, double bandwidthHz) {
    if (!IsChannel(channel) || !std::isfinite(bandwidthHz) || bandwidthHz < 0.0) return kRefused;
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        d.bandwidthHz[channel] = bandwidthHz;
        return kDone;
    });
}

SIM_API int32_t simGetBandwidth(int32_t device, int32_t channel, double *bandwidthHz) {
    if (!IsChannel(channel) || bandwidthHz == nullptr) return kRefused;
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        *bandwidthHz = d.bandwidthHz[channel];
        return kDone;
    });
}

// The variant is handed out unchanged as drvGetDeviceVariant's return value, where 0 is also the
// answer of a device that does not respond.
SIM_API int32_t simSetDeviceVariant(int32_t device, uint16_t variant) {
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        d.variant = variant;
        return kDone;
    });
}

// The speed factor counts only in the scaled mode. The other two modes ignore it, even if it is
// NaN, and run with 1.0.
SIM_API int32_t simSetTimingMode(int32_t mode, double speedFactor) {
    double speed = 1.0;
    if (mode == SIM_TIMING_REAL_TIME_SCALED) {
        // Written as a negated condition so that NaN is refused along with zero and negative
        // factors.
        if (!(std::isfinite(speedFactor) && speedFactor > 0.0)) return kRefused;
        speed = speedFactor;
    } else if (mode != SIM_TIMING_INSTANT && mode != SIM_TIMING_REAL_TIME) {
        return kRefused;
    }
    Simulator &simulator = sim::Instance();
    std::lock_guard<std::mutex> lock(simulator.mutex);
    simulator.clock.SetMode(mode, speed);
    return kDone;
}

// Time cannot be moved backwards; 0 is accepted. Captures are not settled here: one whose end has
// now passed completes at the next state query or readout.
SIM_API int32_t simAdvanceClock(double seconds) {
    if (!(std::isfinite(seconds) && seconds >= 0.0)) return kRefused;
    Simulator &simulator = sim::Instance();
    std::lock_guard<std::mutex> lock(simulator.mutex);
    simulator.clock.Advance(seconds);
    return kDone;
}

SIM_API double simGetClock(void) {
    Simulator &simulator = sim::Instance();
    std::lock_guard<std::mutex> lock(simulator.mutex);
    return simulator.clock.Now();
}

// The seed enters the noise key at readout, so a new one also changes the noise of a frame
// captured earlier but not yet read.
SIM_API void simSetSeed(uint64_t seed) {
    Simulator &simulator = sim::Instance();
    std::lock_guard<std::mutex> lock(simulator.mutex);
    simulator.seed = seed;
}

SIM_API int32_t simSetFault(int32_t device, int32_t fault, int32_t active) {
    // The fault number indexes the device's fault array, so the range check has to come first.
    if (fault < 0 || fault >= SIM_FAULT_COUNT) return kRefused;
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        d.faults[fault] = active != 0;
        return kDone;
    });
}

// Clears the faults of all devices, including an unplugging that a readout set off. A capture held
// by the stuck fault can then complete when it is next settled.
SIM_API void simClearFaults(void) {
    Simulator &simulator = sim::Instance();
    std::lock_guard<std::mutex> lock(simulator.mutex);
    for (Device &d : simulator.devices) {
        for (bool &fault : d.faults) fault = false;
    }
}

// Settings and counters are copied under one lock, so they belong to the same moment. The values
// are the raw codes as last received, not converted to volts or seconds.
SIM_API int32_t simGetSettings(int32_t device, SimSettings *settings) {
    if (settings == nullptr) return kRefused;
    return OnConfiguredDevice(device, [&](Simulator &, Device &d) {
        const sim::ReceivedSettings &s = d.settings;
        SimSettings out{};
        out.ch1VoltDiv = s.voltDiv[0];
        out.ch2VoltDiv = s.voltDiv[1];
        out.ch1Coupling = s.coupling[0];
        out.ch2Coupling = s.coupling[1];
        out.triggerSource = s.triggerSource;
        out.triggerSetting = s.triggerSetting;
        out.timeDiv = s.timeDiv;
        out.captureChannels = s.captureChannels;
        out.hTriggerPos = s.hTriggerPos;
        out.recordCode = s.recordCode;
        out.altTrigger = s.altTrigger;
        for (int i = 0; i < 5; ++i) out.levels[i] = s.levels[i];
        for (int i = 0; i < 3; ++i) out.filt[i] = s.filt[i];
        out.offsetArg = s.offsetArg;
        out.captureStarts = d.counters.captureStarts;
        out.forcedCaptures = d.counters.forcedCaptures;
        out.framesRead = d.counters.framesRead;
        out.liveReads = d.counters.liveReads;
        *settings = out;
        return kDone;
    });
}

}  // extern "C"
