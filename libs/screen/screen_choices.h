// The settings with a fixed set of values that the screen shows, one table
// each: what the user types, how the summary and the JSON name the value, how
// the screen labels it, and the word the SDK takes for it. The command line,
// the outputs, the screen and the session all read these tables and nothing
// else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <SDKVarnokDLL/sdk_api.h>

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

// The display modes reach the SDK as calls, not as a word.
inline constexpr ChoiceTable<DisplayMode, 3> kDisplayModes = {{
    {DisplayMode::Yt, "yt", "yt", "Y-T", 0},
    {DisplayMode::Xy, "xy", "xy", "X-Y", 0},
    {DisplayMode::Roll, "roll", "roll", "Roll", 0},
}};

// TriggerData.triggerSweep.
inline constexpr ChoiceTable<Sweep, 3> kSweeps = {{
    {Sweep::Auto, "auto", "auto", "Auto", SDK_SWEEP_AUTO},
    {Sweep::Normal, "normal", "normal", "Normal", SDK_SWEEP_NORMAL},
    {Sweep::Single, "single", "single", "Single", SDK_SWEEP_SINGLE},
}};

// sdChannelDataBuffer's reconstructMode; sin(x)/x is also typed as such.
inline constexpr ChoiceTable<Interpolation, 4> kInterpolations = {{
    {Interpolation::Hold, "hold", "hold", "hold", SDK_RECONSTRUCT_HOLD},
    {Interpolation::Linear, "linear", "linear", "linear", SDK_RECONSTRUCT_LINEAR},
    {Interpolation::Sinc, "sinc", "sinc", "sin(x)/x", SDK_RECONSTRUCT_SINC},
    {Interpolation::Sinc, "sin(x)/x", "sinc", "sin(x)/x", SDK_RECONSTRUCT_SINC},
}};

// drawMode of sdDisplayData and sdDisplayDataXYMode.
inline constexpr ChoiceTable<DrawStyle, 2> kDrawStyles = {{
    {DrawStyle::Vector, "vector", "vector", "vector", SDK_DRAW_VECTOR},
    {DrawStyle::Dot, "dot", "dot", "dot", SDK_DRAW_DOT},
}};

// The coupling words of sdSetVoltageAndCoupling.
inline constexpr ChoiceTable<Coupling, 3> kCouplings = {{
    {Coupling::Dc, "dc", "dc", "DC", SDK_COUPLING_DC},
    {Coupling::Ac, "ac", "ac", "AC", SDK_COUPLING_AC},
    {Coupling::Ground, "gnd", "gnd", "GND", SDK_COUPLING_GND},
}};

// sdSoftFindTriggerPoint's slope; the simulated device reads the same values
// as bit 0 of triggerSetting. The screen shows an arrow (U+2191, U+2193).
inline constexpr ChoiceTable<Slope, 2> kSlopes = {{
    {Slope::Rising, "rising", "rising", "\xE2\x86\x91", SDK_SLOPE_RISING},
    {Slope::Falling, "falling", "falling", "\xE2\x86\x93", SDK_SLOPE_FALLING},
}};

// ControlData.triggerSource, by channel index.
inline constexpr ChoiceTable<int, 2> kTriggerSources = {{
    {0, "ch1", "CH1", "CH1", SDK_TRIGGER_SOURCE_CH1},
    {1, "ch2", "CH2", "CH2", SDK_TRIGGER_SOURCE_CH2},
}};

// ControlData.bufferSize, by whether the record is the long one.
inline constexpr ChoiceTable<bool, 2> kRecordLengths = {{
    {false, "10k", "10k", "10k", SDK_BUFFER_SIZE_SHORT},
    {true, "32k", "32k", "32k", SDK_BUFFER_SIZE_LONG},
}};

// The first row of table that holds value; every value has one.
template <typename Value, size_t N>
constexpr const Choice<Value> &ChoiceIn(const ChoiceTable<Value, N> &table, Value value) {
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
