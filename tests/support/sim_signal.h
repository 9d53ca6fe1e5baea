// Signals for the simulated scope's inputs, built with named fields:
//
//   Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 2.0})
//
// A field left out is 0, except the duty cycle, which is 0.5.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/dso_simulator.h>

namespace support {

struct SignalFields {
    int32_t waveform = SIM_WAVE_SINE;
    double hz = 0.0;   // frequency
    double vpp = 0.0;  // amplitude, volts peak to peak
    double offsetV = 0.0;
    double phaseDegrees = 0.0;
    double dutyCycle = 0.5;
    double noiseVrms = 0.0;  // Gaussian, seeded
};

inline SimSignal Signal(const SignalFields &f) {
    return SimSignal{.waveform = f.waveform, .reserved = 0, .frequencyHz = f.hz,
                     .amplitudeVpp = f.vpp, .offsetV = f.offsetV, .phaseDegrees = f.phaseDegrees,
                     .dutyCycle = f.dutyCycle, .noiseVrms = f.noiseVrms};
}

// A constant level.
inline SimSignal Dc(double volts) { return Signal({.waveform = SIM_WAVE_DC, .offsetV = volts}); }

}  // namespace support
