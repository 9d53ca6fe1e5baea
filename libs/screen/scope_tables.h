// The settings a user picks from: volts/div of the simulated front end and the
// time bases of the SDK's table (sdDisplaySampling), with their labels.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <SDKVarnokDLL/sdk_scales.h>

namespace scope {

// Volts/div index 0..8 of the front end, 1-2-5 series; index 8 is the least
// sensitive (sdk_scales.h, the series the session's table holds too). 32
// codes per division, 8 divisions on the screen.
inline constexpr const std::array<double, 9> &kVoltsPerDiv = sdk_scales::kVoltsPerDiv;
constexpr double kCodesPerDiv = sdk_scales::kCodesPerDiv;
constexpr uint16_t kLastTimeDiv = sdk_scales::kLastTimeDiv;
constexpr int kTimeBaseCount = kLastTimeDiv + 1;
constexpr uint16_t kLastReconstructedTimeDiv = sdk_scales::kLastReconstructedTimeDiv;  // sdChannelDataBuffer stretches 0..9

// The code of the screen's centre line: Y(127) is the middle of the plot area.
constexpr double kCentreCode = 127.0;

// One time base as the SDK's table gives it.
struct TimeBase {
    double secondsPerDiv;
    double sampleRateHz;  // both channels captured
};

// sdDisplaySampling for timeDiv 0..24, with both channels captured. Where the
// SDK leaves the time per division unwritten, the time/div series of
// sdk_scales.h (the series of the other rows) stands in for it (row 6 is
// 0.4 µs, row 15 0.4 ms).
TimeBase TimeBaseOf(uint16_t timeDiv);

// "200 µs", "10 mV": the setting's label.
std::string TimePerDivLabel(uint16_t timeDiv);
std::string VoltsPerDivLabel(uint16_t voltDiv);

// Compact forms for lists in messages: "200us", "10mV".
std::string TimePerDivToken(uint16_t timeDiv);
std::string VoltsPerDivToken(uint16_t voltDiv);

}  // namespace scope
