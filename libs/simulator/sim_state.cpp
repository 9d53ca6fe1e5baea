/*
 * Holds the one set of simulated devices, puts it into its starting state and keeps its clock. The
 * first use of the instance runs the same reset as later ones, so both give the same defaults.
 * Calls then pick a device by number through one of two lookups, which differ in whether an absent
 * or unplugged device is still found.
 */
#include "simulator/sim_state.h"

namespace sim {
namespace {

SimSignal DefaultSignal(int channel) {
    SimSignal signal{};
    signal.waveform = channel == 0 ? SIM_WAVE_SINE : SIM_WAVE_SQUARE;
    signal.frequencyHz = channel == 0 ? 1000.0 : 500.0;
    signal.amplitudeVpp = channel == 0 ? 2.0 : 1.0;
    signal.dutyCycle = 0.5;
    return signal;
}

}  // namespace

double Clock::Now() const {
    if (IsInstant()) return base_;
    const std::chrono::duration<double> elapsed = WallClock::now() - wallBase_;
    return base_ + elapsed.count() * speed_;
}

void Clock::Advance(double seconds) {
    base_ += seconds;
}

void Clock::AdvanceTo(double seconds) {
    const double now = Now();
    if (seconds <= now) return;
    // Instant timing lands exactly on the target, so that a capture ending
    // there counts as complete.
    if (IsInstant()) {
        base_ = seconds;
    } else {
        Advance(seconds - now);
    }
}

// Now() has to be read while the old mode and speed still hold, so that real time already run
// counts at the old speed: from base 0, 2 s at speed 3 give a new base of 6.
void Clock::SetMode(int32_t mode, double speed) {
    base_ = Now();
    wallBase_ = WallClock::now();
    mode_ = mode;
    speed_ = speed;
}

Simulator &Instance() {
    static Simulator *simulator = [] {
        auto *s = new Simulator();  // never destroyed: callers may outlive static destruction
        ResetLocked(*s);
        return s;
    }();
    return *simulator;
}

// The mutex cannot be assigned, so the other fields are put back one by one.
void ResetLocked(Simulator &simulator) {
    for (int d = 0; d < kDeviceCount; ++d) {
        Device &device = simulator.devices[d];
        device = Device();
        device.present = d == 0;
        for (int c = 0; c < kChannelCount; ++c) device.signal[c] = DefaultSignal(c);
    }
    simulator.clock = Clock();
    simulator.seed = 1;
    simulator.nextRun = 0;
}

Device *AnsweringDevice(Simulator &simulator, uint16_t device) {
    if (device >= kDeviceCount) return nullptr;
    Device &d = simulator.devices[device];
    if (!d.present || d.faults[SIM_FAULT_UNPLUGGED]) return nullptr;
    return &d;
}

Device *ConfiguredDevice(Simulator &simulator, int32_t device) {
    if (device < 0 || device >= kDeviceCount) return nullptr;
    return &simulator.devices[device];
}

}  // namespace sim
