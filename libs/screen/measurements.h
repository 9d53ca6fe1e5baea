// Measurements of one channel's calibrated frame through the measurement
// library (sdk_measure.h): every quantity with its status, and the
// peak-to-peak voltage and frequency that the summary has always carried.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <SDKVarnokDLL/sdk_measure.h>

namespace scope {

struct ChannelMeasurement {
    uint16_t minCode = 0;
    uint16_t maxCode = 0;
    double vpp = 0.0;                   // (max - min) codes at 32 codes per division
    std::optional<double> frequencyHz;  // none when the library finds no usable period
    bool clipped = false;               // a sample on either of the channel's rails
    MeasResults all{};                  // every quantity, each with its status
};

// codes: a calibrated frame (codes 0..255); samples 0 and 1 are copies of
// sample 2 after a readout and are left out. zeroLevel: the channel's
// LevelData word; gainWord: its gain calibration word (0 when none was read),
// which with the zero level places the channel's rails (sdk_measure.h);
// sampleInterval: seconds between the codes.
ChannelMeasurement MeasureChannel(std::span<const uint16_t> codes, uint16_t zeroLevel,
                                  uint16_t gainWord, double voltsPerDiv, double sampleInterval);

constexpr size_t kFirstMeasuredSample = 2;

// The voltage of a code: distance from the channel's 0 V line (255 - zero
// level) at 32 codes per division.
double CodeToVolts(double code, uint16_t zeroLevel, double voltsPerDiv);

// A frequency counts while its period is whole and regular; a clipped trace
// still crosses its mid level where the signal does.
bool Usable(const MeasValue &value);

// How the summary names a quantity: "Vpp" and "frequency" as it always
// has, the library's short name for the others.
std::string QuantityLabel(int32_t quantity);

// A value with its unit ("3.30 kHz", "12.0 %", "4 periods"), " (clipped)"
// after a clipped bound, or "not measurable (too few periods)" where the
// status says the number means nothing.
std::string DescribeValue(int32_t quantity, const MeasValue &value);

// On the screen: the value alone, "--" where it means nothing.
std::string ScreenValue(int32_t quantity, const MeasValue &value);

}  // namespace scope
