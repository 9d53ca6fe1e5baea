// The analog front end's bandwidth: a second-order Butterworth low-pass (the
// -3 dB point at the set frequency, 4.3 % overshoot on a step, 10..90 % rise
// time 0.3446 / bandwidth) between the input and the converter. Its group
// delay is taken out, as a scope matches the trigger path to the signal path:
// slow parts of a waveform come through in time, edges round off symmetric
// about their instant and ring after it.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/dso_simulator.h>

namespace sim {

// The steady signal (no noise) after the front end; bandwidthHz 0 passes it
// unchanged. Same coupling rules as SteadyVolts.
double FrontEndVolts(const SimSignal &signal, uint16_t coupling, double bandwidthHz, double t);

}  // namespace sim
