// The device's scales: volts per division, time per division, and the sample
// intervals of frames and of reconstructed traces.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_scales.h>

namespace meas {

constexpr uint16_t kCaptureBothChannels = 2;
constexpr uint16_t kCaptureCh1Only = 0;
constexpr uint16_t kCaptureCh2Only = 3;
// Time bases 0..9 rebuild the trace from the frame; above, the frame is the trace.
constexpr uint16_t kLastReconstructedTimeDiv = sdk_scales::kLastReconstructedTimeDiv;
constexpr double kTraceEntriesPerDiv = 1000.0;
constexpr double kScreenDivisions = sdk_scales::kScreenWidthDivisions;
constexpr double kScreenHeightDivisions = sdk_scales::kScreenHeightDivisions;

// The device's series (sdk_scales.h), as measVoltsPerDiv and measTimePerDiv
// hand them out.
inline constexpr const std::array<double, MEAS_VOLT_DIV_COUNT> &kVoltsPerDiv = sdk_scales::kVoltsPerDiv;
inline constexpr const std::array<double, MEAS_TIME_DIV_COUNT> &kTimePerDiv = sdk_scales::kSecondsPerDiv;

// Seconds between the samples of a frame at the settings in control.
double FrameSampleInterval(const ControlData &control);

}  // namespace meas
