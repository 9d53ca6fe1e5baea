// The signal on one input as the front end sees it: the waveform, the
// coupling, and the seeded noise. Voltages in volts, times in seconds of the
// simulated clock.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/dso_simulator.h>

namespace sim {

// Coupling words of drvSetVoltageAndCoupling; any other word counts as DC.
constexpr uint16_t kCouplingDc = 0;
constexpr uint16_t kCouplingAc = 1;
constexpr uint16_t kCouplingGround = 2;

bool IsValidSignal(const SimSignal &signal);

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
