/*
 * The scales of the scope, once for every library and program of the tree
 * that is written in C++: the volts/div series of the front end (index 0..8,
 * the word sdSetVoltageAndCoupling takes) and the time/div series of the
 * time bases (index 0..24, ControlData.timeDiv).
 *
 * Header only (C++17 and later); nothing of it is exported. C callers read
 * the same numbers through sesGetChoice (SdkSession) or measVoltsPerDiv and
 * measTimePerDiv (SdkMeasure), which hand out these tables.
 *
 * The SDK's own time-base table (sdDisplaySampling) leaves the time per
 * division of rows 6 and 15 unwritten; the series here is the 1-2-4 series
 * that the other rows follow, and agrees with the SDK wherever it writes one.
 * The simulated device keeps its own copy of the volts/div steps: it stands
 * for the hardware, and the tests hold this table against it.
 */
#ifndef SDK_SCALES_H
#define SDK_SCALES_H

#ifndef __cplusplus
#error "sdk_scales.h is a C++ header: C reads the scales through sesGetChoice or measVoltsPerDiv"
#endif

#include <array>
#include <cstddef>
#include <cstdint>

namespace sdk_scales {

/* Volts per division, 1-2-5 series; index 8 is the least sensitive. */
inline constexpr std::array<double, 9> kVoltsPerDiv = {0.01, 0.02, 0.05, 0.1, 0.2,
                                                       0.5,  1.0,  2.0,  5.0};

/* Seconds per division: 1, 2, 4 times a power of ten from 4 ns to 0.4 s. At
 * time bases 10 and up one division spans 1000 samples of the device's rate. */
inline constexpr std::array<double, 25> kSecondsPerDiv = {
    4e-9, 1e-8, 2e-8, 4e-8, 1e-7, 2e-7, 4e-7, 1e-6, 2e-6, 4e-6, 1e-5, 2e-5, 4e-5,
    1e-4, 2e-4, 4e-4, 1e-3, 2e-3, 4e-3, 0.01, 0.02, 0.04, 0.1, 0.2,  0.4};

inline constexpr std::size_t kVoltDivCount = kVoltsPerDiv.size();
inline constexpr std::size_t kTimeDivCount = kSecondsPerDiv.size();
inline constexpr uint16_t kLastVoltDiv = static_cast<uint16_t>(kVoltDivCount - 1);
inline constexpr uint16_t kLastTimeDiv = static_cast<uint16_t>(kTimeDivCount - 1);

/* 32 codes a division, 8 divisions tall and 10 wide on the screen. */
inline constexpr double kCodesPerDiv = 32.0;
inline constexpr double kScreenHeightDivisions = 8.0;
inline constexpr double kScreenWidthDivisions = 10.0;

/* Time bases 0..9 are rebuilt from the frame by sdChannelDataBuffer; above,
 * the frame is the trace. */
inline constexpr uint16_t kLastReconstructedTimeDiv = 9;

/* The volts/div of an index; an index beyond the series counts as its last
 * entry, as the front end counts it. */
constexpr double VoltsPerDivOf(uint16_t voltDiv) {
    return kVoltsPerDiv[voltDiv < kVoltDivCount ? voltDiv : kLastVoltDiv];
}

/* The time/div of an index; beyond the series, its last entry. */
constexpr double SecondsPerDivOf(uint16_t timeDiv) {
    return kSecondsPerDiv[timeDiv < kTimeDivCount ? timeDiv : kLastTimeDiv];
}

}  // namespace sdk_scales

#endif /* SDK_SCALES_H */
