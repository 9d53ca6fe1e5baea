/*
 * Turns a partial JSON change into a checked settings value, and settings back into JSON or into
 * the session's own structure. ApplyChange copies the current settings, lets a Reader walk the
 * change and write each value into the copy, then tests the merged result for combinations that do
 * not fit and finally asks the session. The Reader's error text doubles as its state: once it is
 * filled, later reads do nothing, so the calls can follow one another without a check after each.
 * Choices go through the session's tables in both directions, so the words read and the words
 * written come from one place.
 */
#include "webview/live_settings.h"

#include <cmath>
#include <initializer_list>
#include <SDKVarnokDLL/sdk_api.h>
#include <utility>

namespace webview {
namespace {

using nlohmann::json;

// Words a change may still use for a choice whose JSON name is now the
// session's: the live view's draw style "dots" before it.
struct LegacyWord {
    int32_t setting;
    const char *word;
    int32_t value;
};
// FindWord scans this after the session's table, so a further legacy word needs just a row here,
// and a table word wins over an equal legacy one.
constexpr LegacyWord kLegacyWords[] = {{SES_SETTING_DRAW_STYLE, "dots", SES_DRAW_DOT}};

// The JSON names of a setting's table, each once: "yt, xy, roll".
std::string JsonNames(int32_t setting) {
    std::string out;
    int32_t previous = -1;
    for (int32_t i = 0; i < sesChoiceCount(setting); ++i) {
        SesChoice row{};
        sesGetChoice(setting, i, &row);
        // Rows that share a value must be neighbours for this to drop the repeats: values 0, 0, 1
        // give the first and third names. The test on i keeps a first row whose value happens to
        // be -1.
        if (i > 0 && row.value == previous) continue;  // an alias row
        previous = row.value;
        out += (out.empty() ? "" : ", ") + std::string(row.jsonName);
    }
    return out;
}

// The value a word names: a JSON name or a token of the setting's table, or
// a legacy word.
bool FindWord(int32_t setting, const std::string &word, int32_t &value) {
    for (int32_t i = 0; i < sesChoiceCount(setting); ++i) {
        SesChoice row{};
        sesGetChoice(setting, i, &row);
        if (word == row.jsonName || word == row.token) {
            value = row.value;
            return true;
        }
    }
    // The setting is compared as well as the word, so "dots" is accepted for the draw style and
    // for no other choice.
    for (const LegacyWord &legacy : kLegacyWords) {
        if (legacy.setting == setting && word == legacy.word) {
            value = legacy.value;
            return true;
        }
    }
    return false;
}

std::string JsonNameOf(int32_t setting, int32_t value) { return ChoiceOf(setting, value).jsonName; }

// A value as a message quotes it: JSON, cut short when long.
std::string Shown(const json &value) {
    constexpr size_t kLongest = 40;
    // Escaping to ASCII means the cut below cannot split a multi-byte character, and the replace
    // handler keeps dump from throwing on invalid UTF-8 that came with the change.
    std::string text = value.dump(-1, ' ', true, json::error_handler_t::replace);
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
    return text;
}

// Goes through the JSON writer so that a limit reads as JSON would show it: 4 becomes "4.0".
std::string Number(double value) {
    json j = value;
    return j.dump();
}

// Reads one change object; the first fault ends the reading with its message.
class Reader {
public:
    // The string is held by reference and must outlive the reader. It has to be empty at the
    // start, since leftover text would count as a fault and make each read a no-op.
    explicit Reader(std::string &error) : error_(error) {}
    bool ok() const { return error_.empty(); }

    // Checks that value is an object whose keys are all in allowed.
    bool Object(const json &value, const std::string &path, std::initializer_list<const char *> allowed) {
        // An earlier fault also gives false, so a caller that returns on false skips its fields in
        // both cases. An empty object passes and changes nothing.
        if (!ok()) return false;
        if (!value.is_object()) return Fail(Describe(path) + " must be a JSON object");
        for (const auto &item : value.items()) {
            bool known = false;
            for (const char *key : allowed) known = known || item.key() == key;
            if (!known) {
                // The list is put together on failure alone, as in "unknown setting trigger.foo
                // (known: source, slope, level, position, sweep)".
                std::string keys;
                for (const char *key : allowed) keys += (keys.empty() ? "" : ", ") + std::string(key);
                return Fail("unknown setting " + Join(path, item.key()) + " (known: " + keys + ")");
            }
        }
        return true;
    }

    // An absent key leaves out as it was, which is what makes a partial change work; the other
    // field readers do the same. The numbers 0 and 1 are refused here, not converted.
    void Bool(const json &object, const std::string &path, const char *key, bool &out) {
        const json *value = Find(object, key);
        if (!value) return;
        if (!value->is_boolean()) {
            Fail(Join(path, key) + " must be true or false");
            return;
        }
        out = value->get<bool>();
    }

    void Integer(const json &object, const std::string &path, const char *key, int low, int high,
                 int &out) {
        const json *value = Find(object, key);
        if (!value) return;
        const std::string range = " must be an integer " + std::to_string(low) + ".." +
                                  std::to_string(high);
        // True for signed and unsigned JSON integers but not for floats, so 5.0 is refused even
        // though its value is whole.
        if (!value->is_number_integer()) {
            Fail(Join(path, key) + range);
            return;
        }
        // Read as the widest type so that a huge value is refused, not wrapped.
        const bool negative = value->is_number_unsigned() ? false : value->get<int64_t>() < 0;
        // The parser stores non-negative integers as unsigned, which may exceed int64_t. Such a
        // value is capped at INT64_MAX, still above any int limit, so 2^63 fails the range test
        // below instead of turning negative.
        const int64_t v = negative ? value->get<int64_t>()
                                   : static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(), INT64_MAX));
        if (v < low || v > high) {
            Fail(Join(path, key) + range + ", not " + Shown(*value));
            return;
        }
        out = static_cast<int>(v);
    }

    void Real(const json &object, const std::string &path, const char *key, double low, double high,
              double &out) {
        const json *value = Find(object, key);
        if (!value) return;
        const std::string range = " must be a number " + Number(low) + ".." + Number(high);
        if (!value->is_number()) {
            Fail(Join(path, key) + range);
            return;
        }
        const double v = value->get<double>();
        // NaN compares false with both limits and would slip through the range test alone, hence
        // the isfinite check.
        if (!std::isfinite(v) || v < low || v > high) {
            Fail(Join(path, key) + range + ", not " + Shown(*value));
            return;
        }
        out = v;
    }

    // A choice of the session's table setting, by JSON name or token.
    void Choice(const json &object, const std::string &path, const char *key, int32_t setting,
                int32_t &out) {
        const json *value = Find(object, key);
        if (!value) return;
        int32_t found = 0;
        // A non-string falls through to the same message as an unknown word. The result lands in
        // found first, so out changes on a match alone.
        if (value->is_string() && FindWord(setting, value->get<std::string>(), found)) {
            out = found;
            return;
        }
        // The message lists JSON names; tokens and legacy words are accepted but not shown.
        Fail(Join(path, key) + " must be one of " + JsonNames(setting) + ", not " + Shown(*value));
    }

    void WaveformChoice(const json &object, const std::string &path, const char *key,
                        scope::Waveform &out) {
        const json *value = Find(object, key);
        if (!value) return;
        if (value->is_string()) {
            // WaveformNamed yields an empty result for an unknown name, which then shares the
            // message below with values that are not strings.
            if (const auto waveform = scope::WaveformNamed(value->get<std::string>())) {
                out = *waveform;
                return;
            }
        }
        Fail(Join(path, key) + " " + Shown(*value) + " is not a waveform; accepted: " +
             std::string(scope::WaveformList()));
    }

    // A number of the signal setup, in the range (and with the words) of the
    // scope command's signal text; scale turns the JSON's number into the
    // setup's unit.
    void SignalNumber(const json &object, const std::string &path, const char *key,
                      scope::SignalField field, double scale, double &out) {
        const json *value = Find(object, key);
        if (!value) return;
        const std::string accepted = "; accepted: " + std::string(scope::SignalFieldRange(field));
        if (!value->is_number()) {
            Fail(Join(path, key) + " must be a number" + accepted);
            return;
        }
        // The range is tested after scaling, in the setup's unit: a duty of 0.25 with scale 100 is
        // checked and stored as 25.
        const double v = value->get<double>() * scale;
        if (!std::isfinite(v) || !scope::SignalFieldInRange(field, v)) {
            // The message quotes the number as sent and, when scaled, what it became: 1.5 is
            // followed by "(150.0 %)". The percent sign is fixed text, so a scale other than 1 for
            // a field not in percent would need its own unit here.
            const std::string converted = scale == 1.0 ? "" : " (" + Number(v) + " %)";
            Fail(Join(path, key) + " " + Shown(*value) + converted + " is out of range" + accepted);
            return;
        }
        out = v;
    }

    // Keeps the first message and drops later ones. It returns false every time so that Object can
    // return the call directly.
    bool Fail(std::string message) {
        if (ok()) error_ = std::move(message);
        return false;
    }

    // Builds the dotted name used in messages: "channels.ch1" and "voltDiv" give
    // "channels.ch1.voltDiv", while an empty path, the top level, gives the key alone.
    static std::string Join(const std::string &path, const std::string &key) {
        return path.empty() ? key : path + "." + key;
    }

private:
    // Each field reader starts here, and null means either an absent key or an earlier fault; both
    // tell the reader to leave its output alone. The pointer refers into object, which must stay
    // alive while it is used.
    const json *Find(const json &object, const char *key) {
        if (!ok()) return nullptr;
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }
    static std::string Describe(const std::string &path) {
        return path.empty() ? "the change" : path;
    }

    std::string &error_;
};

// Index 0 is "ch1". Reading and writing share these names, so the two directions agree on which
// array element a key means.
const char *kChannelKeys[2] = {"ch1", "ch2"};

// Fields read before a fault stay written in c, so the caller must pass a working copy that it can
// throw away.
void ReadChannel(Reader &r, const json &value, const std::string &path, ChannelSettings &c) {
    if (!r.Object(value, path, {"enabled", "voltDiv", "coupling", "position"})) return;
    r.Bool(value, path, "enabled", c.enabled);
    r.Integer(value, path, "voltDiv", 0, kLastVoltDiv, c.voltDiv);
    r.Choice(value, path, "coupling", SES_SETTING_COUPLING, c.coupling);
    r.Real(value, path, "position", -kMaxPositionDiv, kMaxPositionDiv, c.positionDiv);
}

void ReadTrigger(Reader &r, const json &value, TriggerSettings &t) {
    const std::string path = "trigger";
    if (!r.Object(value, path, {"source", "slope", "level", "position", "sweep"})) return;
    r.Choice(value, path, "source", SES_SETTING_TRIGGER_SOURCE, t.source);
    r.Choice(value, path, "slope", SES_SETTING_SLOPE, t.slope);
    r.Real(value, path, "level", -kMaxTriggerLevelV, kMaxTriggerLevelV, t.levelV);
    r.Integer(value, path, "position", 0, 100, t.positionPercent);
    r.Choice(value, path, "sweep", SES_SETTING_SWEEP, t.sweep);
}

void ReadSignal(Reader &r, const json &value, const std::string &path, scope::SignalSetup &s) {
    if (!r.Object(value, path, {"waveform", "frequency", "amplitude", "offset", "phase",
                                "dutyPercent", "duty", "noise"})) {
        return;
    }
    // Both keys write the same field, so without this test the one read last would silently win.
    if (value.contains("dutyPercent") && value.contains("duty")) {
        r.Fail(path + " takes the duty once: dutyPercent (25 for 25 %) or the older duty (0.25)");
        return;
    }
    using scope::SignalField;
    r.WaveformChoice(value, path, "waveform", s.waveform);
    r.SignalNumber(value, path, "frequency", SignalField::Frequency, 1.0, s.frequencyHz);
    r.SignalNumber(value, path, "amplitude", SignalField::Amplitude, 1.0, s.amplitudeVpp);
    r.SignalNumber(value, path, "offset", SignalField::Offset, 1.0, s.offsetV);
    r.SignalNumber(value, path, "phase", SignalField::Phase, 1.0, s.phaseDegrees);
    r.SignalNumber(value, path, "dutyPercent", SignalField::Duty, 1.0, s.dutyPercent);
    // Runs after dutyPercent but finds nothing when that key was given, because of the test above.
    r.SignalNumber(value, path, "duty", SignalField::Duty, 100.0, s.dutyPercent);  // a fraction
    r.SignalNumber(value, path, "noise", SignalField::Noise, 1.0, s.noiseVrms);
}

}  // namespace

LiveSettings::LiveSettings() {
    // Sets what differs from the member defaults; the other values, such as CH1's waveform and
    // frequency, come from SignalSetup's own initialisers.
    channels[0].positionDiv = 1.5;
    channels[1].positionDiv = -2.0;
    signals[0].amplitudeVpp = 2.0;
    signals[1].waveform = scope::Waveform::Square;
    signals[1].frequencyHz = 2000.0;
    signals[1].amplitudeVpp = 1.2;
}

SesChoice ChoiceOf(int32_t setting, int32_t value) {
    SesChoice row{};
    // The null token makes this a search by value. Falling back to the first row means callers get
    // a usable row without checking, but also that a bad index is not reported here.
    if (sesFindChoice(setting, nullptr, value, &row, nullptr) != SES_OK) sesGetChoice(setting, 0, &row);
    return row;
}

// Index to physical value: timeDiv 14 gives 0.0002, that is 0.2 ms per division.
double SecondsPerDiv(int timeDiv) { return ChoiceOf(SES_SETTING_TIME_PER_DIV, timeDiv).number; }
double VoltsPerDiv(int voltDiv) { return ChoiceOf(SES_SETTING_VOLTS_PER_DIV, voltDiv).number; }

SesSettings SessionSettings(const LiveSettings &s) {
    SesSettings out{};
    // Comes first so that session fields not assigned below keep the session's defaults. Signals,
    // draw style and spectrum are not passed on here.
    sesDefaultSettings(&out);
    out.displayMode = s.mode;
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &c = s.channels[ch];
        out.channels[ch].enabled = c.enabled ? 1 : 0;
        out.channels[ch].coupling = c.coupling;
        out.channels[ch].voltsPerDiv = VoltsPerDiv(c.voltDiv);
        out.channels[ch].positionDiv = c.positionDiv;
    }
    out.secondsPerDiv = SecondsPerDiv(s.timeDiv);
    out.recordLength = SDK_SHORT_RECORD_SAMPLES;
    out.interpolation = s.reconstruction;
    out.triggerSource = s.trigger.source;
    out.slope = s.trigger.slope;
    out.triggerLevelV = s.trigger.levelV;
    // The cast relies on the 0..100 range that ReadTrigger enforces; a negative value would wrap
    // to a huge one.
    out.triggerPositionPercent = static_cast<uint32_t>(s.trigger.positionPercent);
    out.sweep = s.trigger.sweep;
    out.softTrigger = 0;
    return out;
}

// Writes both channels whether or not they are on, and the duty as dutyPercent only. The keys
// match those ApplyChange reads, so a page can send back any part it received.
json ToJson(const LiveSettings &s) {
    json out;
    out["mode"] = JsonNameOf(SES_SETTING_DISPLAY_MODE, s.mode);
    out["timeDiv"] = s.timeDiv;
    out["reconstruction"] = JsonNameOf(SES_SETTING_INTERPOLATION, s.reconstruction);
    out["drawStyle"] = JsonNameOf(SES_SETTING_DRAW_STYLE, s.drawStyle);
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &c = s.channels[ch];
        // Indexing a null JSON value turns it into an object, so "channels" comes into being on
        // the first pass and gains its second key on the next.
        out["channels"][kChannelKeys[ch]] = {{"enabled", c.enabled},
                                             {"voltDiv", c.voltDiv},
                                             {"coupling", JsonNameOf(SES_SETTING_COUPLING, c.coupling)},
                                             {"position", c.positionDiv}};
        const scope::SignalSetup &g = s.signals[ch];
        out["signals"][kChannelKeys[ch]] = {{"waveform", scope::WaveformName(g.waveform)},
                                            {"frequency", g.frequencyHz},
                                            {"amplitude", g.amplitudeVpp},
                                            {"offset", g.offsetV},
                                            {"phase", g.phaseDegrees},
                                            {"dutyPercent", g.dutyPercent},
                                            {"noise", g.noiseVrms}};
    }
    out["trigger"] = {{"source", JsonNameOf(SES_SETTING_TRIGGER_SOURCE, s.trigger.source)},
                      {"slope", JsonNameOf(SES_SETTING_SLOPE, s.trigger.slope)},
                      {"level", s.trigger.levelV},
                      {"position", s.trigger.positionPercent},
                      {"sweep", JsonNameOf(SES_SETTING_SWEEP, s.trigger.sweep)}};
    out["spectrum"] = SpectrumToJson(s.spectrum);  // fft_settings.cpp
    return out;
}

bool ApplyChange(const LiveSettings &settings, const json &change, LiveSettings &updated,
                 std::string &error) {
    // Has to precede the Reader, which takes any text in the string for a fault.
    error.clear();
    // Everything below works on this copy, so a refusal leaves updated untouched, and updated may
    // be the same object as settings.
    LiveSettings next = settings;
    Reader r(error);
    if (r.Object(change, "", {"mode", "timeDiv", "reconstruction", "drawStyle", "channels",
                              "trigger", "signals", "spectrum"})) {
        r.Choice(change, "", "mode", SES_SETTING_DISPLAY_MODE, next.mode);
        r.Integer(change, "", "timeDiv", 0, kLastTimeDiv, next.timeDiv);
        r.Choice(change, "", "reconstruction", SES_SETTING_INTERPOLATION, next.reconstruction);
        r.Choice(change, "", "drawStyle", SES_SETTING_DRAW_STYLE, next.drawStyle);
        for (const char *group : {"channels", "signals"}) {
            // The contains test is required: operator[] on a const JSON object must not be given a
            // missing key.
            if (!r.ok() || !change.contains(group)) continue;
            const json &value = change[group];
            if (!r.Object(value, group, {"ch1", "ch2"})) break;
            for (int ch = 0; ch < 2; ++ch) {
                if (!value.contains(kChannelKeys[ch])) continue;
                const std::string path = std::string(group) + "." + kChannelKeys[ch];
                // Compares text; comparing the two char pointers would depend on how the literals
                // are stored.
                if (group == std::string("channels")) {
                    ReadChannel(r, value[kChannelKeys[ch]], path, next.channels[ch]);
                } else {
                    ReadSignal(r, value[kChannelKeys[ch]], path, next.signals[ch]);
                }
            }
        }
        if (r.ok() && change.contains("trigger")) ReadTrigger(r, change["trigger"], next.trigger);
    }
    if (!r.ok()) return false;
    // The spectrum's own keys (fft_settings.cpp); its views take mode yt.
    if (change.contains("spectrum") && !ReadSpectrumChange(change["spectrum"], next.spectrum, error)) {
        return false;
    }
    // From here on the tests look at the merged settings, not at the change. With a spectrum view
    // on, a change that names only another mode is refused too.
    if (next.spectrum.view != scope::SpectrumView::Off && next.mode != SES_MODE_YT) {
        error = "spectrum.view " + std::string(SpectrumViewName(next.spectrum.view)) +
                " needs mode yt, not " + JsonNameOf(SES_SETTING_DISPLAY_MODE, next.mode);
        return false;
    }
    // Settings that do not fit together are refused rather than ignored.
    if (next.mode == SES_MODE_XY && !(next.channels[0].enabled && next.channels[1].enabled)) {
        error = "mode xy needs both channels on";
        return false;
    }
    // From the default timeDiv of 14, "mode": "roll" alone is refused because 14 is below 19,
    // while one change holding both roll and timeDiv 19 gets past this test.
    if (next.mode == SES_MODE_ROLL && next.timeDiv < kFirstRollTimeDiv) {
        error = "mode roll needs timeDiv " + std::to_string(kFirstRollTimeDiv) +
                " (10 ms/div) or slower, not " + std::to_string(next.timeDiv);
        return false;
    }
    // The session takes exactly what it checks: a setting it would refuse is
    // refused here, with its message, never dropped on the way to the device.
    const SesSettings session = SessionSettings(next);
    SesStatus status{};
    if (sesCheckSettings(&session, &status) != SES_OK) {
        error = status.message;
        return false;
    }
    // The single write to updated, reached after the last check has passed.
    updated = next;
    return true;
}

}  // namespace webview
