#include "webview/live_settings.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace webview {
namespace {

using nlohmann::json;

constexpr std::array<double, kLastTimeDiv + 1> kSecondsPerDiv = {
    4e-9, 1e-8, 2e-8, 4e-8, 1e-7, 2e-7, 4e-7, 1e-6, 2e-6, 4e-6, 1e-5, 2e-5, 4e-5,
    1e-4, 2e-4, 4e-4, 1e-3, 2e-3, 4e-3, 1e-2, 2e-2, 4e-2, 0.1,  0.2,  0.4};
constexpr std::array<double, kLastVoltDiv + 1> kVoltsPerDiv = {0.01, 0.02, 0.05, 0.1, 0.2,
                                                               0.5,  1.0,  2.0,  5.0};

// The names of an enumeration's values, in the order of its enumerators.
template <typename E>
struct Names;
template <>
struct Names<DisplayMode> {
    static constexpr std::array<const char *, 3> list = {"yt", "xy", "roll"};
};
template <>
struct Names<Coupling> {
    static constexpr std::array<const char *, 3> list = {"dc", "ac", "gnd"};
};
template <>
struct Names<Sweep> {
    static constexpr std::array<const char *, 3> list = {"auto", "normal", "single"};
};
template <>
struct Names<Slope> {
    static constexpr std::array<const char *, 2> list = {"rising", "falling"};
};
template <>
struct Names<Reconstruction> {
    static constexpr std::array<const char *, 3> list = {"hold", "linear", "sinc"};
};
template <>
struct Names<DrawStyle> {
    static constexpr std::array<const char *, 2> list = {"vector", "dots"};
};
template <>
struct Names<Waveform> {
    static constexpr std::array<const char *, 7> list = {"sine",  "square", "triangle", "sawtooth",
                                                         "pulse", "dc",     "noise"};
};

template <typename E>
std::string NameOf(E value) {
    return Names<E>::list[static_cast<size_t>(value)];
}

template <typename E>
std::string NameList() {
    std::string out;
    for (const char *name : Names<E>::list) out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

// A value as a message quotes it: JSON, cut short when long.
std::string Shown(const json &value) {
    constexpr size_t kLongest = 40;
    std::string text = value.dump(-1, ' ', true, json::error_handler_t::replace);
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
    return text;
}

std::string Number(double value) {
    json j = value;
    return j.dump();
}

// Reads one change object; the first fault ends the reading with its message.
class Reader {
public:
    explicit Reader(std::string &error) : error_(error) {}
    bool ok() const { return error_.empty(); }

    // Checks that value is an object whose keys are all in allowed.
    bool Object(const json &value, const std::string &path, std::initializer_list<const char *> allowed) {
        if (!ok()) return false;
        if (!value.is_object()) return Fail(Describe(path) + " must be a JSON object");
        for (const auto &item : value.items()) {
            bool known = false;
            for (const char *key : allowed) known = known || item.key() == key;
            if (!known) {
                std::string keys;
                for (const char *key : allowed) keys += (keys.empty() ? "" : ", ") + std::string(key);
                return Fail("unknown setting " + Join(path, item.key()) + " (known: " + keys + ")");
            }
        }
        return true;
    }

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
        if (!value->is_number_integer()) {
            Fail(Join(path, key) + range);
            return;
        }
        // Read as the widest type so that a huge value is refused, not wrapped.
        const bool negative = value->is_number_unsigned() ? false : value->get<int64_t>() < 0;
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
        if (!std::isfinite(v) || v < low || v > high) {
            Fail(Join(path, key) + range + ", not " + Shown(*value));
            return;
        }
        out = v;
    }

    template <typename E>
    void Choice(const json &object, const std::string &path, const char *key, E &out) {
        const json *value = Find(object, key);
        if (!value) return;
        if (value->is_string()) {
            const std::string s = value->get<std::string>();
            for (size_t i = 0; i < Names<E>::list.size(); ++i) {
                if (s == Names<E>::list[i]) {
                    out = static_cast<E>(i);
                    return;
                }
            }
        }
        Fail(Join(path, key) + " must be one of " + NameList<E>() + ", not " + Shown(*value));
    }

    bool Fail(std::string message) {
        if (ok()) error_ = std::move(message);
        return false;
    }

    static std::string Join(const std::string &path, const std::string &key) {
        return path.empty() ? key : path + "." + key;
    }

private:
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

const char *kChannelKeys[2] = {"ch1", "ch2"};

void ReadChannel(Reader &r, const json &value, const std::string &path, ChannelSettings &c) {
    if (!r.Object(value, path, {"enabled", "voltDiv", "coupling", "position"})) return;
    r.Bool(value, path, "enabled", c.enabled);
    r.Integer(value, path, "voltDiv", 0, kLastVoltDiv, c.voltDiv);
    r.Choice(value, path, "coupling", c.coupling);
    r.Real(value, path, "position", -kMaxPositionDiv, kMaxPositionDiv, c.positionDiv);
}

void ReadTrigger(Reader &r, const json &value, TriggerSettings &t) {
    const std::string path = "trigger";
    if (!r.Object(value, path, {"source", "slope", "level", "position", "sweep"})) return;
    if (value.contains("source")) {
        const json &s = value["source"];
        if (s == "ch1" || s == "ch2") {
            t.source = s == "ch1" ? 0 : 1;
        } else {
            r.Fail("trigger.source must be one of ch1, ch2, not " + Shown(s));
            return;
        }
    }
    r.Choice(value, path, "slope", t.slope);
    r.Real(value, path, "level", -kMaxTriggerLevelV, kMaxTriggerLevelV, t.levelV);
    r.Integer(value, path, "position", 0, 100, t.positionPercent);
    r.Choice(value, path, "sweep", t.sweep);
}

void ReadSignal(Reader &r, const json &value, const std::string &path, SignalSettings &s) {
    if (!r.Object(value, path, {"waveform", "frequency", "amplitude", "offset", "duty", "noise"})) {
        return;
    }
    r.Choice(value, path, "waveform", s.waveform);
    r.Real(value, path, "frequency", 0.0, kMaxSignalHz, s.frequencyHz);
    r.Real(value, path, "amplitude", 0.0, kMaxSignalVpp, s.amplitudeVpp);
    r.Real(value, path, "offset", -kMaxSignalOffsetV, kMaxSignalOffsetV, s.offsetV);
    r.Real(value, path, "duty", 0.0, 1.0, s.dutyCycle);
    r.Real(value, path, "noise", 0.0, kMaxNoiseVrms, s.noiseVrms);
}

}  // namespace

LiveSettings::LiveSettings() {
    channels[0].positionDiv = 1.5;
    channels[1].positionDiv = -2.0;
    signals[1].waveform = Waveform::Square;
    signals[1].frequencyHz = 2000.0;
    signals[1].amplitudeVpp = 1.2;
}

double SecondsPerDiv(int timeDiv) { return kSecondsPerDiv.at(static_cast<size_t>(timeDiv)); }
double VoltsPerDiv(int voltDiv) { return kVoltsPerDiv.at(static_cast<size_t>(voltDiv)); }

json ToJson(const LiveSettings &s) {
    json out;
    out["mode"] = NameOf(s.mode);
    out["timeDiv"] = s.timeDiv;
    out["reconstruction"] = NameOf(s.reconstruction);
    out["drawStyle"] = NameOf(s.drawStyle);
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &c = s.channels[ch];
        out["channels"][kChannelKeys[ch]] = {{"enabled", c.enabled},
                                             {"voltDiv", c.voltDiv},
                                             {"coupling", NameOf(c.coupling)},
                                             {"position", c.positionDiv}};
        const SignalSettings &g = s.signals[ch];
        out["signals"][kChannelKeys[ch]] = {{"waveform", NameOf(g.waveform)},
                                            {"frequency", g.frequencyHz},
                                            {"amplitude", g.amplitudeVpp},
                                            {"offset", g.offsetV},
                                            {"duty", g.dutyCycle},
                                            {"noise", g.noiseVrms}};
    }
    out["trigger"] = {{"source", kChannelKeys[s.trigger.source]},
                      {"slope", NameOf(s.trigger.slope)},
                      {"level", s.trigger.levelV},
                      {"position", s.trigger.positionPercent},
                      {"sweep", NameOf(s.trigger.sweep)}};
    out["spectrum"] = SpectrumToJson(s.spectrum);  // spectrum_settings.cpp
    return out;
}

bool ApplyChange(const LiveSettings &settings, const json &change, LiveSettings &updated,
                 std::string &error) {
    error.clear();
    LiveSettings next = settings;
    Reader r(error);
    if (r.Object(change, "", {"mode", "timeDiv", "reconstruction", "drawStyle", "channels",
                              "trigger", "signals", "spectrum"})) {
        r.Choice(change, "", "mode", next.mode);
        r.Integer(change, "", "timeDiv", 0, kLastTimeDiv, next.timeDiv);
        r.Choice(change, "", "reconstruction", next.reconstruction);
        r.Choice(change, "", "drawStyle", next.drawStyle);
        for (const char *group : {"channels", "signals"}) {
            if (!r.ok() || !change.contains(group)) continue;
            const json &value = change[group];
            if (!r.Object(value, group, {"ch1", "ch2"})) break;
            for (int ch = 0; ch < 2; ++ch) {
                if (!value.contains(kChannelKeys[ch])) continue;
                const std::string path = std::string(group) + "." + kChannelKeys[ch];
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
    // The spectrum's own keys (spectrum_settings.cpp); its views take mode yt.
    if (change.contains("spectrum") && !ReadSpectrumChange(change["spectrum"], next.spectrum, error)) {
        return false;
    }
    if (next.spectrum.view != scope::SpectrumView::Off && next.mode != DisplayMode::Yt) {
        error = "spectrum.view " + std::string(SpectrumViewName(next.spectrum.view)) +
                " needs mode yt, not " + NameOf(next.mode);
        return false;
    }
    // Settings that do not fit together are refused rather than ignored.
    if (next.mode == DisplayMode::Xy && !(next.channels[0].enabled && next.channels[1].enabled)) {
        error = "mode xy needs both channels on";
        return false;
    }
    if (next.mode == DisplayMode::Roll && next.timeDiv < kFirstRollTimeDiv) {
        error = "mode roll needs timeDiv " + std::to_string(kFirstRollTimeDiv) +
                " (10 ms/div) or slower, not " + std::to_string(next.timeDiv);
        return false;
    }
    updated = next;
    return true;
}

}  // namespace webview
