#include "webview/scope_command_line.h"

#include <charconv>
#include <cmath>
#include <system_error>


namespace webview {
namespace {

// The shortest plain decimal that reads back as value (no exponent: the
// command's numbers take one, but a plain one reads more easily).
std::string Number(double value) {
    if (value == 0.0) return "0";  // also -0
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(text, end);
}

// The command's signal text of a channel that is on. The live view and the
// command share the signal's model, so its text reads back as the same
// setup; a signal that is off is an input at 0 V on a channel still drawn,
// which the command writes as dc:0V (its "off" switches the channel off).
std::string SignalText(const scope::SignalSetup &g) {
    if (g.waveform == scope::Waveform::Off) return "dc:0V";
    return scope::SignalSetupText(g);
}

// The scope command's word for a choice: the session table's token.
std::string Token(int32_t setting, int32_t value) { return ChoiceOf(setting, value).token; }

}  // namespace

bool ScopeCommandFor(const LiveSettings &s, const EngineOptions &o, std::vector<std::string> &args,
                     std::string &error) {
    if (!s.channels[0].enabled && !s.channels[1].enabled) {
        error = "both channels are off: the scope command draws at least one";
        return false;
    }
    if (s.mode == SES_MODE_XY && !(s.channels[0].enabled && s.channels[1].enabled)) {
        error = "the scope command draws X-Y with both channels on only";
        return false;
    }
    if (s.mode != SES_MODE_ROLL && !s.channels[s.trigger.source].enabled) {
        error = "the trigger source CH" + std::to_string(s.trigger.source + 1) +
                " is off: the scope command's channel that is off carries no signal to trigger on";
        return false;
    }
    std::vector<std::string> out;
    if (s.spectrum.view == scope::SpectrumView::Off) {
        out.push_back("--mode=" + Token(SES_SETTING_DISPLAY_MODE, s.mode));
    } else {  // the spectrum views (fft_settings.h) are the command's fft and split
        out.push_back(std::string("--mode=") + SpectrumViewName(s.spectrum.view));
        out.push_back(std::string("--window=") + scope::WindowToken(s.spectrum.window));
        out.push_back(std::string("--fft-unit=") + scope::SpectrumUnitToken(s.spectrum.unit));
        out.push_back("--fft-avg=" + std::to_string(s.spectrum.average));
    }
    out.push_back("--record=10k");
    out.push_back("--timebase=" + Token(SES_SETTING_TIME_PER_DIV, s.timeDiv));
    for (int ch = 0; ch < 2; ++ch) {
        const std::string prefix = "--ch" + std::to_string(ch + 1);
        const ChannelSettings &c = s.channels[ch];
        out.push_back(prefix + "=" + (c.enabled ? SignalText(s.signals[ch]) : std::string("off")));
        out.push_back(prefix + "-vdiv=" + Token(SES_SETTING_VOLTS_PER_DIV, c.voltDiv));
        out.push_back(prefix + "-coupling=" + Token(SES_SETTING_COUPLING, c.coupling));
        out.push_back(prefix + "-pos=" + Number(c.positionDiv));
    }
    out.push_back("--trigger-source=" + Token(SES_SETTING_TRIGGER_SOURCE, s.trigger.source));
    out.push_back("--trigger-slope=" + Token(SES_SETTING_SLOPE, s.trigger.slope));
    out.push_back("--trigger-level=" + Number(s.trigger.levelV) + "V");
    out.push_back("--trigger-pos=" + std::to_string(s.trigger.positionPercent));
    out.push_back("--sweep=" + Token(SES_SETTING_SWEEP, s.trigger.sweep));
    out.push_back("--interp=" + Token(SES_SETTING_INTERPOLATION, s.reconstruction));
    out.push_back("--draw=" + Token(SES_SETTING_DRAW_STYLE, s.drawStyle));
    out.push_back("--size=" + std::to_string(o.width) + "x" + std::to_string(o.height));
    out.push_back("--seed=" + std::to_string(o.seed));
    out.push_back("--device=" + std::to_string(o.device));
    if (o.realtime) out.push_back("--realtime");
    if (!o.fontPath.empty()) out.push_back("--font=" + o.fontPath);
    args = std::move(out);
    return true;
}

std::string ShellLine(const std::vector<std::string> &args) {
    std::string line;
    for (const std::string &arg : args) {
        if (!line.empty()) line += ' ';
        const bool plain = !arg.empty() &&
                           arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789-_=.,:/%+@") == std::string::npos;
        if (plain) {
            line += arg;
            continue;
        }
        line += '\'';
        for (const char c : arg) {
            if (c == '\'') line += "'\\''";
            else line += c;
        }
        line += '\'';
    }
    return line;
}

}  // namespace webview
