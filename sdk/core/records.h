// Internal helpers over the shared records: the record-length rule and the
// driver's record codes, used by every module that reads ControlData.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace sdk {

// bufferSize 10 selects the short record; every other value the long one.
constexpr uint16_t kShortRecordSelector = 10;
constexpr uint32_t kShortRecordSamples = SDK_SHORT_RECORD_SAMPLES;
constexpr uint32_t kLongRecordSamples = SDK_LONG_RECORD_SAMPLES;

// What the driver sees in bufferSize while one of its operations runs.
constexpr uint16_t kDriverCodeShort = 0;
constexpr uint16_t kDriverCodeLong = 3;

constexpr bool IsShortRecord(uint16_t bufferSize) { return bufferSize == kShortRecordSelector; }

constexpr uint32_t RecordLength(uint16_t bufferSize) {
    return IsShortRecord(bufferSize) ? kShortRecordSamples : kLongRecordSamples;
}

constexpr uint16_t DriverRecordCode(uint16_t bufferSize) {
    return IsShortRecord(bufferSize) ? kDriverCodeShort : kDriverCodeLong;
}

// Shows the driver its record code in control->bufferSize for the lifetime of
// the scope and puts the caller's value back on every path.
class DriverRecordCodeScope {
public:
    explicit DriverRecordCodeScope(ControlData *control)
        : control_(control), callersValue_(control->bufferSize) {
        control_->bufferSize = DriverRecordCode(callersValue_);
    }
    ~DriverRecordCodeScope() { control_->bufferSize = callersValue_; }
    DriverRecordCodeScope(const DriverRecordCodeScope &) = delete;
    DriverRecordCodeScope &operator=(const DriverRecordCodeScope &) = delete;

    uint16_t callersValue() const { return callersValue_; }

private:
    ControlData *control_;
    uint16_t callersValue_;
};

// A read parameter whose low 16 bits are 255 goes to the readout as 0.
constexpr uint16_t kReadParamNone = 255;
constexpr uint32_t SanitizeReadParam(uint32_t value) {
    return (value & 0xFFFFu) == kReadParamNone ? 0u : value;
}

}  // namespace sdk
