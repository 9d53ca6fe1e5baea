/*
 * Turns setting numbers, time-base indices and physical values into the rows and texts that the
 * rest of the library shows or sends. Constant tables hold one row per choice, and kTables gathers
 * them so that a setting number is an index. Lookups by value and the listing of tokens both go
 * through TableOf, which does the range check for them. TimeBaseOf asks the SDK first and falls
 * back on the time/div rows, while FormatSetting works on plain numbers without a table. Nothing
 * here changes at run time, so the functions need no order of calls.
 */
#include "session/choices.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_scales.h>

namespace ses {
namespace {

// The display modes reach the SDK as calls, not as a word.
constexpr ChoiceRow kDisplayModes[] = {
    {"yt", "Y-T", "yt", SES_MODE_YT, 0, 0.0},
    {"xy", "X-Y", "xy", SES_MODE_XY, 0, 0.0},
    {"roll", "Roll", "roll", SES_MODE_ROLL, 0, 0.0},
};

// The series of sdk_scales.h, by index.
constexpr const auto &kV = sdk_scales::kVoltsPerDiv;
// Rows take their number from this series, but their tokens and labels are typed by hand. If the
// series changes order, the texts must change with it.
constexpr const auto &kS = sdk_scales::kSecondsPerDiv;

// Volts/div index 0..8 of the front end, 1-2-5 series; the word is the index.
constexpr ChoiceRow kVoltsPerDiv[] = {
    {"10mV", "10 mV", "10mV", 0, 0, kV[0]},   {"20mV", "20 mV", "20mV", 1, 1, kV[1]},
    {"50mV", "50 mV", "50mV", 2, 2, kV[2]},   {"100mV", "100 mV", "100mV", 3, 3, kV[3]},
    {"200mV", "200 mV", "200mV", 4, 4, kV[4]}, {"500mV", "500 mV", "500mV", 5, 5, kV[5]},
    {"1V", "1 V", "1V", 6, 6, kV[6]},         {"2V", "2 V", "2V", 7, 7, kV[7]},
    {"5V", "5 V", "5V", 8, 8, kV[8]},
};

// The coupling words of sdSetVoltageAndCoupling.
constexpr ChoiceRow kCouplings[] = {
    {"dc", "DC", "dc", SES_COUPLING_DC, SDK_COUPLING_DC, 0.0},
    {"ac", "AC", "ac", SES_COUPLING_AC, SDK_COUPLING_AC, 0.0},
    {"gnd", "GND", "gnd", SES_COUPLING_GND, SDK_COUPLING_GND, 0.0},
};

// The time bases of the SDK's table (sdDisplaySampling), 4 ns .. 0.4 s per
// division; the word is ControlData.timeDiv.
constexpr ChoiceRow kTimePerDiv[] = {
    {"4ns", "4 ns", "4ns", 0, 0, kS[0]},
    {"10ns", "10 ns", "10ns", 1, 1, kS[1]},
    {"20ns", "20 ns", "20ns", 2, 2, kS[2]},
    {"40ns", "40 ns", "40ns", 3, 3, kS[3]},
    {"100ns", "100 ns", "100ns", 4, 4, kS[4]},
    {"200ns", "200 ns", "200ns", 5, 5, kS[5]},
    {"400ns", "400 ns", "400ns", 6, 6, kS[6]},
    {"1us", "1 \xC2\xB5s", "1us", 7, 7, kS[7]},
    {"2us", "2 \xC2\xB5s", "2us", 8, 8, kS[8]},
    {"4us", "4 \xC2\xB5s", "4us", 9, 9, kS[9]},
    {"10us", "10 \xC2\xB5s", "10us", 10, 10, kS[10]},
    {"20us", "20 \xC2\xB5s", "20us", 11, 11, kS[11]},
    {"40us", "40 \xC2\xB5s", "40us", 12, 12, kS[12]},
    {"100us", "100 \xC2\xB5s", "100us", 13, 13, kS[13]},
    {"200us", "200 \xC2\xB5s", "200us", 14, 14, kS[14]},
    {"400us", "400 \xC2\xB5s", "400us", 15, 15, kS[15]},
    {"1ms", "1 ms", "1ms", 16, 16, kS[16]},
    {"2ms", "2 ms", "2ms", 17, 17, kS[17]},
    {"4ms", "4 ms", "4ms", 18, 18, kS[18]},
    {"10ms", "10 ms", "10ms", 19, 19, kS[19]},
    {"20ms", "20 ms", "20ms", 20, 20, kS[20]},
    {"40ms", "40 ms", "40ms", 21, 21, kS[21]},
    {"100ms", "100 ms", "100ms", 22, 22, kS[22]},
    {"200ms", "200 ms", "200ms", 23, 23, kS[23]},
    {"400ms", "400 ms", "400ms", 24, 24, kS[24]},
};

// ControlData.bufferSize, by record length.
constexpr ChoiceRow kRecordLengths[] = {
    {"10k", "10k", "10k", 10240, SDK_BUFFER_SIZE_SHORT, 10240.0},
    {"32k", "32k", "32k", 32768, SDK_BUFFER_SIZE_LONG, 32768.0},
};

// sdChannelDataBuffer's reconstructMode; sin(x)/x is also typed as such.
constexpr ChoiceRow kInterpolations[] = {
    {"hold", "hold", "hold", SES_INTERPOLATION_HOLD, SDK_RECONSTRUCT_HOLD, 0.0},
    {"linear", "linear", "linear", SES_INTERPOLATION_LINEAR, SDK_RECONSTRUCT_LINEAR, 0.0},
    {"sinc", "sin(x)/x", "sinc", SES_INTERPOLATION_SINC, SDK_RECONSTRUCT_SINC, 0.0},
    {"sin(x)/x", "sin(x)/x", "sinc", SES_INTERPOLATION_SINC, SDK_RECONSTRUCT_SINC, 0.0},
};

// ControlData.triggerSource; the JSON and the metadata name channels from 1.
constexpr ChoiceRow kTriggerSources[] = {
    {"ch1", "CH1", "CH1", SES_SOURCE_CH1, SDK_TRIGGER_SOURCE_CH1, 0.0},
    {"ch2", "CH2", "CH2", SES_SOURCE_CH2, SDK_TRIGGER_SOURCE_CH2, 0.0},
};

// sdSoftFindTriggerPoint's slope; the simulated device reads the same values
// as bit 0 of triggerSetting. The screen shows an arrow (U+2191, U+2193).
constexpr ChoiceRow kSlopes[] = {
    {"rising", "\xE2\x86\x91", "rising", SES_SLOPE_RISING, SDK_SLOPE_RISING, 0.0},
    {"falling", "\xE2\x86\x93", "falling", SES_SLOPE_FALLING, SDK_SLOPE_FALLING, 0.0},
};

// TriggerData.triggerSweep.
constexpr ChoiceRow kSweeps[] = {
    {"auto", "Auto", "auto", SES_SWEEP_AUTO, SDK_SWEEP_AUTO, 0.0},
    {"normal", "Normal", "normal", SES_SWEEP_NORMAL, SDK_SWEEP_NORMAL, 0.0},
    {"single", "Single", "single", SES_SWEEP_SINGLE, SDK_SWEEP_SINGLE, 0.0},
};

// drawMode of sdDisplayData and sdDisplayDataXYMode.
constexpr ChoiceRow kDrawStyles[] = {
    {"vector", "vector", "vector", SES_DRAW_VECTOR, SDK_DRAW_VECTOR, 0.0},
    {"dot", "dot", "dot", SES_DRAW_DOT, SDK_DRAW_DOT, 0.0},
};

// The autosets: the measurement library's framing autoset, or the SDK's own.
constexpr ChoiceRow kAutosets[] = {
    {"fit", "fit", "fit", SES_AUTOSET_FIT, 0, 0.0},
    {"sdk", "SDK", "sdk", SES_AUTOSET_SDK, 0, 0.0},
};

// The recording's formats; the word is the recording library's REC_FORMAT_
// number (sdk_recording.h: 1 CSV, 2 sigrok, 3 HDF5).
constexpr ChoiceRow kRecordFormats[] = {
    {"sr", "sigrok session", "sigrok", SES_FORMAT_SIGROK, 2, 0.0},
    {"h5", "HDF5", "hdf5", SES_FORMAT_HDF5, 3, 0.0},
    {"csv", "CSV", "csv", SES_FORMAT_CSV, 1, 0.0},
};

// TableOf indexes this array by setting number, so the rows must stand in the order of the
// SES_SETTING_ values. A swapped pair still compiles, and a row too few leaves a last entry with a
// null name and no rows.
constexpr ChoiceTable kTables[SES_SETTING_COUNT] = {
    {"display mode", kDisplayModes},
    {"volts/div", kVoltsPerDiv},
    {"coupling", kCouplings},
    {"time/div", kTimePerDiv},
    {"record length", kRecordLengths},
    {"interpolation", kInterpolations},
    {"trigger source", kTriggerSources},
    {"slope", kSlopes},
    {"sweep", kSweeps},
    {"draw style", kDrawStyles},
    {"autoset", kAutosets},
    {"record format", kRecordFormats},
};
// These check the number of rows only, not their order.
static_assert(std::size(kVoltsPerDiv) == kVoltDivCount);
// TimeBaseOf relies on this one: it tests an index against kTimeDivCount and then reads
// kTimePerDiv without a further check.
static_assert(std::size(kTimePerDiv) == kTimeDivCount);

struct Prefix {
    double scale;
    const char *symbol;
};
// Largest scale first, because PrefixFor returns the first one that fits; in rising order every
// value from 1e-9 up would get "n". The two bytes of the 1e-6 symbol are the UTF-8 micro sign.
constexpr Prefix kPrefixes[] = {{1e9, "G"},  {1e6, "M"},         {1e3, "k"}, {1.0, ""},
                                {1e-3, "m"}, {1e-6, "\xC2\xB5"}, {1e-9, "n"}};

// Expects a magnitude without sign, since a negative number would fall through to the smallest
// prefix.
const Prefix &PrefixFor(double magnitude) {
    for (const Prefix &prefix : kPrefixes) {
        // The tiny relative slack absorbs rounding: a millivolt computed as 0.9999999999999e-3
        // still gets "m" and prints as "1 mV", not "1000 µV".
        if (magnitude >= prefix.scale * (1.0 - 1e-12)) return prefix;
    }
    // Values below the nano range stay in nano, so 5e-12 prints as 0.005 with "n".
    return kPrefixes[std::size(kPrefixes) - 1];
}

}  // namespace

const ChoiceTable *TableOf(int32_t setting) {
    if (setting < 0 || setting >= SES_SETTING_COUNT) return nullptr;
    return &kTables[setting];
}

// Matches the row's value, not its position or word: a record length is found by 10240, not by 0.
// Two interpolation rows share SES_INTERPOLATION_SINC, and the earlier one, with token "sinc", is
// returned. The pointer refers to a constant table, so it stays valid.
const ChoiceRow *RowOf(int32_t setting, int32_t value) {
    const ChoiceTable *table = TableOf(setting);
    if (!table) return nullptr;
    for (const ChoiceRow &row : table->rows) {
        if (row.value == value) return &row;
    }
    return nullptr;
}

// An unknown setting gives an empty text. Aliases are listed too, so interpolation yields "hold,
// linear, sinc, sin(x)/x".
std::string AcceptedTokens(int32_t setting) {
    const ChoiceTable *table = TableOf(setting);
    std::string text;
    if (!table) return text;
    for (const ChoiceRow &row : table->rows) {
        if (!text.empty()) text += ", ";
        text += row.token;
    }
    return text;
}

TimeBase TimeBaseOf(uint16_t timeDiv) {
    // NaN marks the value as not written by the SDK; a zero could not be told from a written
    // result.
    double secondsPerDiv = std::numeric_limits<double>::quiet_NaN();
    const double rateMega = sdDisplaySampling(1, 1, 0, timeDiv, 0, &secondsPerDiv);
    // The range test guards the table read. An index past the series that the SDK does not fill in
    // keeps NaN as its time per division.
    if (std::isnan(secondsPerDiv) && timeDiv < kTimeDivCount) {
        secondsPerDiv = kTimePerDiv[timeDiv].number;
    }
    // The SDK's rate is scaled from millions to single samples per second, so 100 becomes 1e8.
    return TimeBase{secondsPerDiv, rateMega * 1e6};
}

std::string FormatSetting(double value, const char *unit) {
    // Zero has no fitting prefix and would otherwise print with "n". Infinity and NaN also read as
    // zero here, including a NaN time per division from TimeBaseOf.
    if (value == 0.0 || !std::isfinite(value)) return std::string("0 ") + unit;
    // The prefix is chosen by magnitude but the signed value is divided, so -0.05 with "V" gives
    // "-50 mV".
    const Prefix &prefix = PrefixFor(std::fabs(value));
    char text[48];
    // Four significant digits without trailing zeros: 0.4 falls below 1.0, takes 1e-3 and prints
    // "400 m", to which the unit is added directly.
    std::snprintf(text, sizeof text, "%.4g %s", value / prefix.scale, prefix.symbol);
    return text + std::string(unit);
}

}  // namespace ses
