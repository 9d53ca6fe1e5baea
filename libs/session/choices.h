// The tables of choices, one per setting: token, label, JSON name, the SDK's
// word. The C interface hands them out (sesGetChoice); the session reads them
// for its records, its messages and the recording's metadata.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <SDKVarnokDLL/sdk_scales.h>
#include <SDKVarnokDLL/sdk_session.h>

namespace ses {

struct ChoiceRow {
    const char *token;
    const char *label;
    const char *jsonName;
    int32_t value;
    uint16_t word;
    double number;
};

struct ChoiceTable {
    const char *name;  // "coupling", "volts/div"
    std::span<const ChoiceRow> rows;
};

// The table of a SES_SETTING_...; nullptr for an unknown setting.
const ChoiceTable *TableOf(int32_t setting);

// The first row of setting's table whose value is value; nullptr when none.
const ChoiceRow *RowOf(int32_t setting, int32_t value);

// "dc, ac, gnd": every distinct token of a table, for messages.
std::string AcceptedTokens(int32_t setting);

// Volts/div index 0..8 and time base 0..24 of the series.
constexpr int32_t kVoltDivCount = static_cast<int32_t>(sdk_scales::kVoltDivCount);
constexpr int32_t kTimeDivCount = static_cast<int32_t>(sdk_scales::kTimeDivCount);
constexpr uint16_t kLastReconstructedTimeDiv = sdk_scales::kLastReconstructedTimeDiv;  // sdChannelDataBuffer stretches 0..9
constexpr double kCodesPerDiv = sdk_scales::kCodesPerDiv;
constexpr double kCentreCode = 127.0;  // the screen's centre line

// One time base as the SDK's table gives it (sdDisplaySampling, both channels
// on); where the SDK leaves the time per division unwritten, the series of
// the other rows stands in for it.
struct TimeBase {
    double secondsPerDiv;
    double sampleRateHz;
};
TimeBase TimeBaseOf(uint16_t timeDiv);

// A setting with an SI prefix and as few digits as it needs: 0.0002 "s" gives
// "200 µs", 2.5e6 "S/s" "2.5 MS/s", 0 "V" "0 V".
std::string FormatSetting(double value, const char *unit);

}  // namespace ses
