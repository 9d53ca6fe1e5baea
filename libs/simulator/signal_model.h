// The signal on one input as the front end sees it: the waveform, the
// coupling, and the seeded noise. Voltages in volts, times in seconds of the
// simulated clock.
#pragma once

#include <cmath>
#include <cstdint>

#include <SDKVarnokDLL/dso_simulator.h>

namespace sim {

// Coupling words of drvSetVoltageAndCoupling; any other word counts as DC.
constexpr uint16_t kCouplingDc = 0;
constexpr uint16_t kCouplingAc = 1;
constexpr uint16_t kCouplingGround = 2;

bool IsValidSignal(const SimSignal &signal);

// Where in its period a waveform is at time t, in [0, 1).
inline double WavePhase(const SimSignal &signal, double t) {
    const double cycles = signal.frequencyHz * t + signal.phaseDegrees / 360.0;
    const double p = cycles - std::floor(cycles);
    return p < 1.0 ? p : 0.0;  // floor can leave 1.0 for a cycle count just below an integer
}

// The waveforms that are straight between their corners: amplitude 1 at
// phase p in [0, 1). The sine is SteadyVolts' own; DC and noise give 0.
inline double StraightUnitWave(const SimSignal &signal, double p) {
    switch (signal.waveform) {
        case SIM_WAVE_SQUARE: return p < 0.5 ? 1.0 : -1.0;
        case SIM_WAVE_TRIANGLE:
            if (p < 0.25) return 4.0 * p;
            if (p < 0.75) return 2.0 - 4.0 * p;
            return 4.0 * p - 4.0;
        case SIM_WAVE_SAWTOOTH: return 2.0 * p - 1.0;
        case SIM_WAVE_PULSE: return p < signal.dutyCycle ? 1.0 : -1.0;
        default: return 0.0;  // DC and noise have no periodic part
    }
}

// Mean of the unit wave over a period; only the pulse is lopsided.
inline double UnitWaveMean(const SimSignal &signal) {
    return signal.waveform == SIM_WAVE_PULSE ? 2.0 * signal.dutyCycle - 1.0 : 0.0;
}

// True when an input's samples carry a random part (RandomVolts not 0).
bool HasRandomPart(const SimSignal &signal, uint16_t coupling);

// True when the waveform varies with time (a periodic waveform with a
// frequency and an amplitude), so that a trigger can find a crossing in any
// one of its periods.
bool IsPeriodic(const SimSignal &signal, uint16_t coupling);

// The signal without its random parts (the noise waveform's noise and the
// added Gaussian noise): what the trigger comparator sees.
double SteadyVolts(const SimSignal &signal, uint16_t coupling, double t);

// The random parts of sample `index` of the sample run `run` (a frame or a
// live read) on one input; the same key gives the same value.
struct NoiseKey {
    uint64_t seed;
    uint32_t device;
    uint32_t channel;
    uint64_t run;
};
double RandomVolts(const SimSignal &signal, uint16_t coupling, const NoiseKey &key, uint32_t index);

}  // namespace sim
