// The device's scales: volts per division, time per division, and the sample
// intervals of frames and of reconstructed traces.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_measure.h>

namespace meas {

constexpr uint16_t kCaptureBothChannels = 2;
constexpr uint16_t kCaptureCh1Only = 0;
constexpr uint16_t kCaptureCh2Only = 3;
// Time bases 0..9 rebuild the trace from the frame; above, the frame is the trace.
constexpr uint16_t kLastReconstructedTimeDiv = 9;
constexpr double kTraceEntriesPerDiv = 1000.0;
constexpr double kScreenDivisions = 10.0;
constexpr double kScreenHeightDivisions = 8.0;

extern const double kVoltsPerDiv[MEAS_VOLT_DIV_COUNT];
extern const double kTimePerDiv[MEAS_TIME_DIV_COUNT];

// Seconds between the samples of a frame at the settings in control.
double FrameSampleInterval(const ControlData &control);

}  // namespace meas
