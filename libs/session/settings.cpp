// The settings in physical units and named choices, their checks, and the
// SDK's records derived from them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "session/choices.h"
#include "session/session_state.h"

namespace ses {
namespace {

// CheckSettings writes these three limits out as text in its messages, so a changed limit needs
// its message changed as well.
constexpr double kMaxPositionDiv = 4.0;
constexpr double kMaxTriggerLevelV = 50.0;
constexpr uint32_t kMaxTriggerPosition = 100;
// A value counts as a step of a series within this relative distance, so
// that 0.1 typed as 1e-1 or computed as 0.2 / 2 is the step it names.
constexpr double kSeriesTolerance = 1e-9;

// The version-1 struct ends with its reserved word.
constexpr size_t kSettingsV1Size = offsetof(SesSettings, reserved) + sizeof(int32_t);

// Channels count from 0 in the code and from 1 in messages: index 0 gives "CH1 ". The trailing
// space lets the setting's name follow directly.
std::string Channel(int ch) { return "CH" + std::to_string(ch + 1) + " "; }

// The row of a numeric series (volts/div, time/div) that value names, or why not.
Outcome FindStep(int32_t setting, const std::string &what, double value, const char *unit,
                 const ChoiceRow *&found) {
    // The table is dereferenced unchecked, so setting must be one that has a table.
    const ChoiceTable &table = *TableOf(setting);
    std::string accepted;
    for (const ChoiceRow &row : table.rows) {
        if (!accepted.empty()) accepted += ", ";
        accepted += row.label;
    }
    accepted = "; accepted: " + accepted;
    // Stays null on each refusal; VoltDivIndexOf and TimeDivIndexOf ignore the Outcome and go by
    // this alone.
    found = nullptr;
    // Refused before the search, since NaN compares false with each row and would find neither a
    // step nor a neighbour.
    if (!std::isfinite(value) || value <= 0.0) {
        return Fail(SES_ERR_SETTING, what + " " + FormatSetting(value, unit) +
                                         " is not accepted" + accepted);
    }
    // The neighbours are right only if the rows ascend: below keeps the last smaller row, above
    // the first larger one. With adjacent steps 0.5 and 1, a value of 0.7 ends with below at 0.5
    // and above at 1.
    const ChoiceRow *below = nullptr;
    const ChoiceRow *above = nullptr;
    for (const ChoiceRow &row : table.rows) {
        // The tolerance scales with the step, so small steps are matched as strictly as large
        // ones: 1e-9 around 1, but 1e-13 around 1e-4.
        if (std::fabs(value - row.number) <= kSeriesTolerance * row.number) {
            found = &row;
            return Outcome::Ok();
        }
        if (row.number < value) below = &row;
        if (row.number > value && !above) above = &row;
    }
    std::string where;
    if (below && above) {
        where = ": it lies between the steps " + std::string(below->label) + " and " +
                above->label;
    } else if (above) {
        where = ": below the smallest step, " + std::string(above->label);
    } else if (below) {
        where = ": above the largest step, " + std::string(below->label);
    }
    return Fail(SES_ERR_SETTING,
                what + " " + FormatSetting(value, unit) + " is not accepted" + where + accepted);
}

// Named choices must match a row's value exactly; the list of accepted values is built only for a
// refusal.
Outcome CheckChoice(int32_t setting, const std::string &what, int32_t value) {
    if (RowOf(setting, value)) return Outcome::Ok();
    std::string accepted;
    const ChoiceTable &table = *TableOf(setting);
    int32_t last = -1;
    for (const ChoiceRow &row : table.rows) {
        // Only neighbouring rows are compared, so alias rows must directly follow the row whose
        // value they share. The start value -1 must not be the value of the first row, or that row
        // would be missing from the list.
        if (row.value == last) continue;  // an alias row
        last = row.value;
        if (!accepted.empty()) accepted += ", ";
        accepted += std::to_string(row.value) + " (" + row.jsonName + ")";
    }
    return Fail(SES_ERR_SETTING, what + " " + std::to_string(value) +
                                     " is not accepted; accepted: " + accepted);
}

// Short form for messages, with at most six significant digits and no trailing zeros: 4.50 becomes
// "4.5". It also prints nan and inf, which the range checks below pass to it.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// The detail comes last here so that callers can leave it out, but second in Outcome; the
// initialiser swaps the two.
Outcome Fail(int32_t code, std::string message, int32_t detail) {
    return Outcome{code, detail, std::move(message)};
}

void DefaultSettings(SesSettings &s) {
    // Clearing first gives fields not named below, the reserved word among them, a defined zero.
    s = SesSettings{};
    s.size = sizeof(SesSettings);
    s.displayMode = SES_MODE_YT;
    for (SesChannelSettings &channel : s.channels) {
        channel.enabled = 1;
        channel.coupling = SES_COUPLING_DC;
        channel.voltsPerDiv = 1.0;
        channel.positionDiv = 0.0;
    }
    s.secondsPerDiv = 1e-4;
    s.recordLength = SDK_SHORT_RECORD_SAMPLES;
    s.interpolation = SES_INTERPOLATION_SINC;
    s.triggerSource = SES_SOURCE_CH1;
    s.slope = SES_SLOPE_RISING;
    s.triggerLevelV = 0.0;
    s.triggerPositionPercent = 50;
    s.sweep = SES_SWEEP_AUTO;
    // Has to stay off while the default record is the short one, since CheckSettings accepts the
    // soft trigger only with the long record.
    s.softTrigger = 0;
}

// Copies without judging the values; that is left to CheckSettings. On a refusal out is not
// touched.
Outcome ReadSettings(const SesSettings *given, SesSettings &out) {
    if (!given) return Fail(SES_ERR_ARGUMENT, "settings: a null pointer");
    // The size is checked before the rest is read, because it tells how many bytes the caller's
    // struct really has.
    if (given->size < kSettingsV1Size) {
        return Fail(SES_ERR_ARGUMENT, "settings: size " + std::to_string(given->size) +
                                          " is smaller than the first version's " +
                                          std::to_string(kSettingsV1Size) +
                                          "; set size to sizeof(SesSettings)");
    }
    // The defaults must be in place before the copy: a shorter, older struct overwrites only the
    // fields it has, and the rest keep them.
    DefaultSettings(out);
    // The smaller size wins, so a longer struct from a newer caller is cut off at the fields known
    // here instead of writing past out.
    std::memcpy(&out, given, std::min<size_t>(given->size, sizeof(SesSettings)));
    // The copy brought in the caller's size; out is a full struct of this version, whatever was
    // given.
    out.size = sizeof(SesSettings);
    return Outcome::Ok();
}

// Stops at the first setting refused and returns its message. Single values come first and the
// rules that combine settings last, so those can rely on values already checked. DeriveRecords
// depends on this check having passed.
Outcome CheckSettings(const SesSettings &s) {
    Outcome o = CheckChoice(SES_SETTING_DISPLAY_MODE, "display mode", s.displayMode);
    if (!o.ok()) return o;
    // A channel that is off is checked in full too, because DeriveRecords converts the settings of
    // both channels regardless.
    for (int ch = 0; ch < 2; ++ch) {
        const SesChannelSettings &c = s.channels[ch];
        if (c.enabled != 0 && c.enabled != 1) {
            return Fail(SES_ERR_SETTING, Channel(ch) + "enabled " + std::to_string(c.enabled) +
                                             " is not accepted; accepted: 0 (off), 1 (on)");
        }
        const ChoiceRow *step = nullptr;
        o = FindStep(SES_SETTING_VOLTS_PER_DIV, Channel(ch) + "volts/div", c.voltsPerDiv, "V",
                     step);
        if (!o.ok()) return o;
        o = CheckChoice(SES_SETTING_COUPLING, Channel(ch) + "coupling", c.coupling);
        if (!o.ok()) return o;
        // The finite test is needed beside the range: NaN > 4 is false, so NaN would pass the
        // range alone. Both ends, -4 and 4, are accepted.
        if (!std::isfinite(c.positionDiv) || std::fabs(c.positionDiv) > kMaxPositionDiv) {
            return Fail(SES_ERR_SETTING, Channel(ch) + "position " + Number(c.positionDiv) +
                                             " div is not accepted; accepted: -4 .. 4 divisions");
        }
    }
    const ChoiceRow *step = nullptr;
    o = FindStep(SES_SETTING_TIME_PER_DIV, "time/div", s.secondsPerDiv, "s", step);
    if (!o.ok()) return o;
    if (s.recordLength != SDK_SHORT_RECORD_SAMPLES && s.recordLength != SDK_LONG_RECORD_SAMPLES) {
        return Fail(SES_ERR_SETTING, "record length " + std::to_string(s.recordLength) +
                                         " is not accepted; accepted: 10240, 32768 samples");
    }
    o = CheckChoice(SES_SETTING_INTERPOLATION, "interpolation", s.interpolation);
    if (!o.ok()) return o;
    o = CheckChoice(SES_SETTING_TRIGGER_SOURCE, "trigger source", s.triggerSource);
    if (!o.ok()) return o;
    o = CheckChoice(SES_SETTING_SLOPE, "slope", s.slope);
    if (!o.ok()) return o;
    if (!std::isfinite(s.triggerLevelV) || std::fabs(s.triggerLevelV) > kMaxTriggerLevelV) {
        return Fail(SES_ERR_SETTING, "trigger level " + Number(s.triggerLevelV) +
                                         " V is not accepted; accepted: -50 .. 50 V");
    }
    // With at most 100 let through, the cast to 16 bits in DeriveRecords loses nothing.
    if (s.triggerPositionPercent > kMaxTriggerPosition) {
        return Fail(SES_ERR_SETTING, "trigger position " +
                                         std::to_string(s.triggerPositionPercent) +
                                         " % is not accepted; accepted: 0 .. 100 %");
    }
    o = CheckChoice(SES_SETTING_SWEEP, "sweep", s.sweep);
    if (!o.ok()) return o;
    if (s.softTrigger != 0 && s.softTrigger != 1) {
        return Fail(SES_ERR_SETTING, "soft trigger " + std::to_string(s.softTrigger) +
                                         " is not accepted; accepted: 0 (off), 1 (on)");
    }
    // Each of the two settings may be valid alone; only the combination is refused.
    if (s.softTrigger == 1 &&
        (s.recordLength != SDK_LONG_RECORD_SAMPLES || s.displayMode == SES_MODE_ROLL)) {
        return Fail(SES_ERR_SETTING,
                    "soft trigger needs record length 32768 and a triggered display mode "
                    "(yt, xy)");
    }
    if (s.displayMode == SES_MODE_XY && !(s.channels[0].enabled && s.channels[1].enabled)) {
        return Fail(SES_ERR_SETTING, "display mode xy needs both channels on");
    }
    return Outcome::Ok();
}

// The level falls as the position rises, so a line moved up gets a smaller word. The clamp comes
// before the cast because converting a double outside the range of uint16_t is undefined.
uint16_t ZeroLevelForPosition(double positionDiv) {
    const double zero = std::round((255.0 - kCentreCode) - positionDiv * kCodesPerDiv);
    return static_cast<uint16_t>(std::clamp(zero, 0.0, 255.0));
}

// Undoes ZeroLevelForPosition only to within its rounding, half a code; a position that was
// clamped there comes back as the edge.
double PositionOfZeroLevel(uint16_t zeroLevel) {
    return ((255.0 - kCentreCode) - static_cast<double>(zeroLevel)) / kCodesPerDiv;
}

// Meant for values CheckSettings has accepted. A value that is no step raises no error here but
// gets the fixed word 6, so a wrong input goes unnoticed.
uint16_t VoltDivIndexOf(double voltsPerDiv) {
    const ChoiceRow *step = nullptr;
    FindStep(SES_SETTING_VOLTS_PER_DIV, "", voltsPerDiv, "V", step);
    return step ? step->word : 6;
}

// Works as VoltDivIndexOf does, with 13 as the word for a value that is no step.
uint16_t TimeDivIndexOf(double secondsPerDiv) {
    const ChoiceRow *step = nullptr;
    FindStep(SES_SETTING_TIME_PER_DIV, "", secondsPerDiv, "s", step);
    return step ? step->word : 13;
}

uint32_t RecordSamples(const ControlData &control) {
    // Tests for the short size only; other words count as the long record.
    return control.bufferSize == SDK_BUFFER_SIZE_SHORT ? SDK_SHORT_RECORD_SAMPLES
                                                       : SDK_LONG_RECORD_SAMPLES;
}

uint32_t TriggerSampleOf(uint16_t hTriggerPos, uint32_t recordSamples) {
    // Multiplying first keeps the fraction: 50 % of 10240 is 512000 / 100 = 5120. The largest
    // product for a checked position, 100 * 32768, fits easily in 32 bits.
    const uint32_t index = static_cast<uint32_t>(hTriggerPos) * recordSamples / 100u;
    // At 100 % the index would be one past the end, 10240 of 10240 samples, so it is held at
    // 10239. recordSamples must not be 0, or the subtraction wraps.
    return std::min(index, recordSamples - 1);
}

// Needs settings that passed CheckSettings: the rows from RowOf are dereferenced without a null
// test, and the trigger source is used as a channel index.
SesRecords DeriveRecords(const SesSettings &s) {
    SesRecords r{};
    r.size = sizeof(SesRecords);
    const int source = s.triggerSource;
    for (int ch = 0; ch < 2; ++ch) {
        r.voltDiv[ch] = VoltDivIndexOf(s.channels[ch].voltsPerDiv);
        r.zeroLevel[ch] = ZeroLevelForPosition(s.channels[ch].positionDiv);
        r.coupling[ch] = RowOf(SES_SETTING_COUPLING, s.channels[ch].coupling)->word;
    }
    r.timeDiv = TimeDivIndexOf(s.secondsPerDiv);
    const uint16_t bufferSize = s.recordLength == SDK_LONG_RECORD_SAMPLES ? SDK_BUFFER_SIZE_LONG
                                                                          : SDK_BUFFER_SIZE_SHORT;
    r.control = ControlData{RowOf(SES_SETTING_TRIGGER_SOURCE, source)->word,
                            SDK_CAPTURE_BOTH,
                            r.timeDiv,
                            static_cast<uint16_t>(s.triggerPositionPercent),
                            bufferSize,
                            SDK_ALT_TRIGGER_OFF};
    // The simulated device takes the slope as bit 0 of the trigger word.
    r.trigger = TriggerData{0, 0, 0, RowOf(SES_SETTING_SWEEP, s.sweep)->word,
                            RowOf(SES_SETTING_SLOPE, s.slope)->word};

    // The trigger level as a code on the source's scale; a level beyond the
    // screen is held at its edge.
    const double voltsPerDiv = s.channels[source].voltsPerDiv;
    // 255 minus the zero level is the code of the source's 0 V line, and the level adds its height
    // in divisions. At 0.5 V/div a level of 1 V lies 1 / 0.5 = 2 divisions, or 2 * kCodesPerDiv
    // codes, above that line.
    const double code = std::round((255.0 - r.zeroLevel[source]) +
                                   s.triggerLevelV / voltsPerDiv * kCodesPerDiv);
    // Taken from the code before it is clamped, since afterwards the overrun can no longer be
    // seen. Rounding came first, so -0.4 counts as 0 and is not reported as clamped.
    r.triggerLevelClamped = code < 0.0 || code > 255.0;
    r.triggerLevelCode = static_cast<uint16_t>(std::clamp(code, 0.0, 255.0));
    // The simulated device reads its trigger levels as LevelData words 2 and 3,
    // measured like the zero levels: the trigger code is 255 - word.
    const uint16_t word = static_cast<uint16_t>(255 - r.triggerLevelCode);
    // Only the source channel gets the trigger word; the other one gets its own zero level there,
    // which puts its trigger level on its 0 V line.
    r.levels = LevelData{r.zeroLevel[0], r.zeroLevel[1],
                         source == SES_SOURCE_CH1 ? word : r.zeroLevel[0],
                         source == SES_SOURCE_CH2 ? word : r.zeroLevel[1], kNeutralLevel};
    // Rate and seconds per division come from the chosen time base, not from the caller's number,
    // so a value matched within the tolerance is replaced by the table's. Roll takes its point
    // interval from this secondsPerDiv.
    const TimeBase timeBase = TimeBaseOf(r.timeDiv);
    r.sampleRateHz = timeBase.sampleRateHz;
    r.secondsPerDiv = timeBase.secondsPerDiv;
    return r;
}

}  // namespace ses
