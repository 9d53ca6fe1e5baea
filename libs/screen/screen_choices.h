// The settings with a fixed set of values that the screen shows, one table
// each: what the user types, how the summary and the JSON name the value, how
// the screen labels it, and the word the SDK takes for it. The rows are the
// session library's (sesGetChoice); this is their C++ view, with enums.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_session.h>

namespace scope {

enum class DisplayMode { Yt, Xy, Roll };
enum class Sweep { Auto, Normal, Single };
enum class Interpolation { Hold, Linear, Sinc };
enum class DrawStyle { Vector, Dot };
enum class Coupling { Dc, Ac, Ground };
enum class Slope { Rising, Falling };

template <typename Value>
struct Choice {
    Value value;
    std::string_view token;  // accepted on the command line
    std::string_view name;   // in the summary and the JSON
    std::string_view label;  // on the screen
    uint16_t word;           // what the SDK takes for the value
};

template <typename Value, size_t N>
using ChoiceTable = std::array<Choice<Value>, N>;

// A C++ view over the session library's tables (sdk_session.h), which hold
// the values: each row as the session gives it, its value as the enum. The
// enums count in the order of the session's SES_... values.
template <typename Value, size_t N>
ChoiceTable<Value, N> SessionTable(int32_t setting, Value (*valueOf)(const SesChoice &)) {
    ChoiceTable<Value, N> table{};
    for (size_t i = 0; i < N; ++i) {
        SesChoice c{};
        sesGetChoice(setting, static_cast<int32_t>(i), &c);
        table[i] = Choice<Value>{valueOf(c), c.token, c.jsonName, c.label, c.word};
    }
    return table;
}

template <typename Value>
Value ValueOfChoice(const SesChoice &c) {
    return static_cast<Value>(c.value);
}

inline bool IsLongRecord(const SesChoice &c) { return c.number == SDK_LONG_RECORD_SAMPLES; }

// The display modes reach the SDK as calls, not as a word.
inline const ChoiceTable<DisplayMode, 3> kDisplayModes =
    SessionTable<DisplayMode, 3>(SES_SETTING_DISPLAY_MODE, &ValueOfChoice<DisplayMode>);

// TriggerData.triggerSweep.
inline const ChoiceTable<Sweep, 3> kSweeps =
    SessionTable<Sweep, 3>(SES_SETTING_SWEEP, &ValueOfChoice<Sweep>);

// sdChannelDataBuffer's reconstructMode; sin(x)/x is also typed as such.
inline const ChoiceTable<Interpolation, 4> kInterpolations =
    SessionTable<Interpolation, 4>(SES_SETTING_INTERPOLATION, &ValueOfChoice<Interpolation>);

// drawMode of sdDisplayData and sdDisplayDataXYMode.
inline const ChoiceTable<DrawStyle, 2> kDrawStyles =
    SessionTable<DrawStyle, 2>(SES_SETTING_DRAW_STYLE, &ValueOfChoice<DrawStyle>);

// The coupling words of sdSetVoltageAndCoupling.
inline const ChoiceTable<Coupling, 3> kCouplings =
    SessionTable<Coupling, 3>(SES_SETTING_COUPLING, &ValueOfChoice<Coupling>);

// sdSoftFindTriggerPoint's slope; the screen shows an arrow.
inline const ChoiceTable<Slope, 2> kSlopes =
    SessionTable<Slope, 2>(SES_SETTING_SLOPE, &ValueOfChoice<Slope>);

// ControlData.triggerSource, by channel index.
inline const ChoiceTable<int, 2> kTriggerSources =
    SessionTable<int, 2>(SES_SETTING_TRIGGER_SOURCE, &ValueOfChoice<int>);

// ControlData.bufferSize, by whether the record is the long one.
inline const ChoiceTable<bool, 2> kRecordLengths =
    SessionTable<bool, 2>(SES_SETTING_RECORD_LENGTH, &IsLongRecord);

// The first row of table that holds value; every value has one.
template <typename Value, size_t N>
inline const Choice<Value> &ChoiceIn(const ChoiceTable<Value, N> &table, Value value) {
    for (const Choice<Value> &choice : table) {
        if (choice.value == value) return choice;
    }
    return table.front();
}

inline const Choice<DisplayMode> &ChoiceOf(DisplayMode v) { return ChoiceIn(kDisplayModes, v); }
inline const Choice<Sweep> &ChoiceOf(Sweep v) { return ChoiceIn(kSweeps, v); }
inline const Choice<Interpolation> &ChoiceOf(Interpolation v) {
    return ChoiceIn(kInterpolations, v);
}
inline const Choice<DrawStyle> &ChoiceOf(DrawStyle v) { return ChoiceIn(kDrawStyles, v); }
inline const Choice<Coupling> &ChoiceOf(Coupling v) { return ChoiceIn(kCouplings, v); }
inline const Choice<Slope> &ChoiceOf(Slope v) { return ChoiceIn(kSlopes, v); }
inline const Choice<int> &TriggerSourceChoice(int channel) {
    return ChoiceIn(kTriggerSources, channel);
}
inline const Choice<bool> &RecordChoice(bool longRecord) {
    return ChoiceIn(kRecordLengths, longRecord);
}

}  // namespace scope
