// The simulated front end's fixed tables: volts per division, sample rate per
// time base, record length per record code and the trigger sample of a record.
// The rates are the SDK's time-base table; the driver keeps its own copy
// because it cannot call the SDK.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

// 1-2-5 series, index 8 the least sensitive.
constexpr std::array<double, 9> kVoltsPerDiv = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0};
constexpr double kCodesPerDiv = 32.0;

// An index beyond the table counts as its least sensitive entry.
constexpr double VoltsPerDiv(uint16_t index) {
    return kVoltsPerDiv[index < kVoltsPerDiv.size() ? index : kVoltsPerDiv.size() - 1];
}

// Time bases 0..9 sample at the fast rate, which halves when both channels
// share the converter.
constexpr uint16_t kLastFastTimeDiv = 9;
constexpr double kFastRateOneChannel = 250e6;
constexpr double kFastRateBothChannels = 125e6;
// Time bases 10..24, samples per second.
constexpr std::array<double, 15> kSlowRates = {100e6, 50e6, 25e6, 10e6,  5e6,  2.5e6, 1e6,  0.5e6,
                                               0.25e6, 0.1e6, 0.05e6, 0.025e6, 0.01e6, 0.005e6,
                                               0.0025e6};
constexpr double kRateBeyondTable = 20e6;

// captureChannels: 0 CH1 only, 3 CH2 only, anything else both.
constexpr uint16_t kCaptureCh1Only = 0;
constexpr uint16_t kCaptureCh2Only = 3;

constexpr bool CapturesChannel(uint16_t captureChannels, int channel) {
    if (captureChannels == kCaptureCh1Only) return channel == 0;
    if (captureChannels == kCaptureCh2Only) return channel == 1;
    return true;
}

constexpr double SampleRateHz(uint16_t timeDiv, uint16_t captureChannels) {
    if (timeDiv <= kLastFastTimeDiv) {
        const bool both = CapturesChannel(captureChannels, 0) && CapturesChannel(captureChannels, 1);
        return both ? kFastRateBothChannels : kFastRateOneChannel;
    }
    const uint32_t row = timeDiv - (kLastFastTimeDiv + 1u);
    return row < kSlowRates.size() ? kSlowRates[row] : kRateBeyondTable;
}

// Record codes as the SDK shows them in ControlData.bufferSize. An unknown
// code gets the short record: it never writes past a buffer meant for either.
constexpr uint16_t kRecordCodeLong = 3;
constexpr uint32_t kShortRecord = 10240;
constexpr uint32_t kLongRecord = 32768;

constexpr uint32_t RecordSamples(uint16_t recordCode) {
    return recordCode == kRecordCodeLong ? kLongRecord : kShortRecord;
}

// The sample that lies on the trigger: hTriggerPos percent of the record,
// rounded down; the last sample at 100 % and beyond.
constexpr uint32_t TriggerSample(uint16_t hTriggerPos, uint32_t recordSamples) {
    const uint32_t index = static_cast<uint32_t>(hTriggerPos) * recordSamples / 100u;
    return index < recordSamples ? index : recordSamples - 1;
}

}  // namespace sim
