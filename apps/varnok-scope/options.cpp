#include "options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "quantities.h"
#include "sdk_api.h"
#include "scope_tables.h"

namespace scope {
namespace {

constexpr const char *kDescription =
    "varnok-scope: runs the storage scope SDK end to end on the simulated device and writes "
    "the screen as a PNG image.";

constexpr const char *kFooter = R"(Signals (--ch1, --ch2): KIND[:FIELD]...
  KIND   sine, square, triangle, sawtooth, pulse, dc, noise, off
  FIELD  known by its unit, in any order:
         frequency 1kHz (Hz kHz MHz), amplitude 2Vpp (Vpp mVpp), offset 0.5V (V mV),
         phase 90deg, duty cycle 25% (square, pulse), added noise 5mVrms (Vrms mVrms)
  e.g.   --ch1 sine:1kHz:2Vpp  --ch2 square:500Hz:1Vpp:25%  --ch2 dc:1.5V  --ch2 off

Exit status: 0 done; 1 a failure at run time (no device, no frame, no font, an output
that could not be written); 2 bad input (nothing is written).)";

// The values as typed; each is checked once parsing is done.
struct RawOptions {
    std::string mode = "yt";
    std::array<std::string, 2> signal, voltDiv, coupling, position;
    std::string timeBase, triggerSource = "ch1", slope = "rising", triggerLevel = "0V",
                triggerPos = "50", sweep = "auto", record = "10k", interpolation = "sinc",
                rollPoints = "500", draw = "vector", size = "800x600", frames = "1", seed = "1",
                device = "0";
};

std::string Quote(const std::string &text) { return "\"" + text + "\""; }

class Checker {
public:
    explicit Checker(std::string &error) : error_(error) {}

    bool Failed() const { return !error_.empty(); }

    void Fail(const std::string &option, const std::string &value, const std::string &why) {
        if (error_.empty()) error_ = option + " " + Quote(value) + " " + why;
    }

    // Settings that are fine alone but not together.
    void Conflict(const std::string &message) {
        if (error_.empty()) error_ = message;
    }

    template <typename T>
    void Choice(const std::string &option, const std::string &value,
                std::initializer_list<std::pair<const char *, T>> choices, T &out) {
        std::string accepted;
        for (const auto &[name, choice] : choices) {
            if (value == name) {
                out = choice;
                return;
            }
            accepted += accepted.empty() ? name : std::string(", ") + name;
        }
        Fail(option, value, "is not accepted; accepted: " + accepted);
    }

    // A whole number from low to high.
    template <typename T>
    void Whole(const std::string &option, const std::string &value, T low, T high, T &out) {
        unsigned long long parsed = 0;
        const char *first = value.data();
        const char *last = value.data() + value.size();
        auto [end, error] = std::from_chars(first, last, parsed);
        const std::string range = "accepted: " + std::to_string(low) + " to " + std::to_string(high);
        if (value.empty() || end != last ||
            (error != std::errc() && error != std::errc::result_out_of_range)) {
            Fail(option, value, "is not a whole number; " + range);
        } else if (error == std::errc::result_out_of_range ||
                   parsed < static_cast<unsigned long long>(low) ||
                   parsed > static_cast<unsigned long long>(high)) {
            Fail(option, value, "is out of range; " + range);
        } else {
            out = static_cast<T>(parsed);
        }
    }

private:
    std::string &error_;
};

std::string VoltDivList() {
    std::string list;
    for (uint16_t i = 0; i < kVoltsPerDiv.size(); ++i) {
        list += (i ? ", " : "") + VoltsPerDivToken(i);
    }
    return list;
}

std::string TimeBaseList() {
    std::string list;
    for (uint16_t i = 0; i <= kLastTimeDiv; ++i) list += (i ? ", " : "") + TimePerDivToken(i);
    return list;
}

bool SameSetting(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::fabs(b); }

void CheckVoltDiv(Checker &check, const std::string &option, const std::string &text,
                  std::optional<uint16_t> &out) {
    const std::optional<double> volts = ParseVolts(text);
    for (uint16_t i = 0; volts && i < kVoltsPerDiv.size(); ++i) {
        if (SameSetting(*volts, kVoltsPerDiv[i])) {
            out = i;
            return;
        }
    }
    check.Fail(option, text, "is not a volts/div setting; accepted: " + VoltDivList());
}

void CheckTimeBase(Checker &check, const std::string &text, std::optional<uint16_t> &out) {
    const std::optional<double> seconds = ParseSeconds(text);
    for (uint16_t i = 0; seconds && i <= kLastTimeDiv; ++i) {
        if (SameSetting(*seconds, TimeBaseOf(i).secondsPerDiv)) {
            out = i;
            return;
        }
    }
    check.Fail("--timebase", text, "is not a time base; accepted: " + TimeBaseList());
}

void CheckSize(Checker &check, const std::string &text, int &width, int &height) {
    const size_t x = text.find('x');
    int w = 0, h = 0;
    const std::string range = "accepted: WIDTHxHEIGHT from " + std::to_string(kMinWidth) + "x" +
                              std::to_string(kMinHeight) + " to " + std::to_string(kMaxWidth) +
                              "x" + std::to_string(kMaxHeight);
    auto whole = [](std::string_view part, int &out) {
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return !part.empty() && error == std::errc() && end == part.data() + part.size();
    };
    const std::string_view view(text);
    if (x == std::string::npos || !whole(view.substr(0, x), w) || !whole(view.substr(x + 1), h)) {
        check.Fail("--size", text, "is not a size; " + range);
    } else if (w < kMinWidth || w > kMaxWidth || h < kMinHeight || h > kMaxHeight) {
        check.Fail("--size", text, "is out of range; " + range);
    } else {
        width = w;
        height = h;
    }
}

// The signals each mode starts from when the user gives none.
SignalSetup DefaultSignal(DisplayMode mode, int channel) {
    SignalSetup setup;
    setup.waveform = channel == 0 ? Waveform::Sine : Waveform::Square;
    setup.frequencyHz = channel == 0 ? 1000.0 : 2000.0;
    setup.amplitudeVpp = channel == 0 ? 2.0 : 1.2;
    if (mode == DisplayMode::Xy && channel == 1) {  // a 1:2 figure with CH1
        setup.waveform = Waveform::Sine;
        setup.amplitudeVpp = 2.0;
    }
    if (mode == DisplayMode::Roll) setup.frequencyHz = channel == 0 ? 2.0 : 4.0;
    return setup;
}

double DefaultPosition(DisplayMode mode, int channel) {
    if (mode == DisplayMode::Xy) return 0.0;
    return channel == 0 ? 1.5 : -2.0;
}

void CheckOutputs(Checker &check, const ScopeOptions &options) {
    if (options.imagePath.empty()) check.Fail("--output", "", "is not a file name");
    if (options.csvPath && options.csvPath->empty()) check.Fail("--csv", "", "is not a file name");
    if (options.jsonPath && options.jsonPath->empty()) {
        check.Fail("--json", "", "is not a file name");
    }
    if (options.csvPath && options.jsonPath && *options.csvPath == "-" &&
        *options.jsonPath == "-") {
        check.Conflict("--csv - and --json - cannot both go to standard output");
    }
    // Two outputs on one path would leave only the one renamed last.
    const auto same = [](const std::string &a, const std::optional<std::string> &b) {
        return b && *b != "-" &&
               std::filesystem::path(a).lexically_normal() ==
                   std::filesystem::path(*b).lexically_normal();
    };
    if (same(options.imagePath, options.csvPath) || same(options.imagePath, options.jsonPath) ||
        (options.csvPath && same(*options.csvPath, options.jsonPath))) {
        check.Conflict("--output, --csv and --json need three different files");
    }
    if (options.imagePath == "-") {
        check.Conflict("--output - is not accepted: the image goes to a file");
    }
}

void CheckCombinations(Checker &check, const ScopeOptions &options, const CLI::App &app) {
    const bool triggered = options.mode != DisplayMode::Roll;
    if (options.softTrigger && !options.longRecord) {
        check.Conflict("--soft-trigger needs --record 32k: it searches the long record");
    }
    if (options.softTrigger && !triggered) {
        check.Conflict("--soft-trigger applies to the yt and xy modes, not to roll");
    }
    if (app.count("--roll-points") && options.mode != DisplayMode::Roll) {
        check.Conflict("--roll-points applies to --mode roll only");
    }
    if (app.count("--frames") && !triggered) {
        check.Conflict("--frames applies to the yt and xy modes, not to roll");
    }
    const bool bothOn = options.channels[0].enabled && options.channels[1].enabled;
    if (!options.channels[0].enabled && !options.channels[1].enabled) {
        check.Conflict("--ch1 off and --ch2 off leave nothing to show");
    } else if (options.mode == DisplayMode::Xy && !bothOn) {
        check.Conflict("--mode xy draws CH1 against CH2 and needs both channels on");
    }
}

}  // namespace

bool ScopeOptions::NeedsAutoset() const {
    if (mode == DisplayMode::Roll) return false;
    if (!timeDiv) return true;
    for (const ChannelOptions &channel : channels) {
        if (channel.enabled && !channel.voltDiv) return true;
    }
    return false;
}

CommandLine ParseCommandLine(int argc, const char *const *argv) {
    CommandLine result;
    RawOptions raw;
    ScopeOptions &options = result.options;
    std::string imagePath = options.imagePath, csvPath, jsonPath, fontPath;

    CLI::App app(kDescription, "varnok-scope");
    app.footer(kFooter);
    app.get_formatter()->column_width(34);
    app.add_option("--mode", raw.mode, "Display: yt, xy (Lissajous) or roll")
        ->type_name("MODE")->capture_default_str();
    for (int ch = 0; ch < 2; ++ch) {
        const std::string name = "--ch" + std::to_string(ch + 1);
        const std::string label = "CH" + std::to_string(ch + 1);
        app.add_option(name, raw.signal[ch], "Signal on " + label + " (see Signals below)")
            ->type_name("SIGNAL");
        app.add_option(name + "-vdiv", raw.voltDiv[ch],
                       label + " volts/div instead of autoset's: 10mV .. 5V")
            ->type_name("V");
        app.add_option(name + "-coupling", raw.coupling[ch], label + " coupling: dc, ac or gnd")
            ->type_name("C");
        app.add_option(name + "-pos", raw.position[ch],
                       label + " 0 V line, divisions above the centre: -4 .. 4")
            ->type_name("DIV");
    }
    app.add_option("--timebase", raw.timeBase, "Time/div instead of autoset's: 4ns .. 400ms")
        ->type_name("T");
    app.add_option("--trigger-source", raw.triggerSource, "ch1 or ch2")->type_name("CH")->capture_default_str();
    app.add_option("--trigger-slope", raw.slope, "rising or falling")->type_name("SLOPE")->capture_default_str();
    app.add_option("--trigger-level", raw.triggerLevel, "Trigger level in volts")->type_name("V")
        ->capture_default_str();
    app.add_option("--trigger-pos", raw.triggerPos, "Trigger position, percent of the record")->type_name("PERCENT")
        ->capture_default_str();
    app.add_option("--sweep", raw.sweep, "auto, normal or single")->type_name("SWEEP")->capture_default_str();
    app.add_option("--record", raw.record, "Record length: 10k or 32k")->type_name("LENGTH")->capture_default_str();
    app.add_option("--interp", raw.interpolation,
                   "Interpolation at 4ns .. 40ns/div: hold, linear or sinc (sin(x)/x);\n"
                   "100ns .. 4us/div are always linear")->type_name("MODE")
        ->capture_default_str();
    app.add_flag("--soft-trigger", options.softTrigger,
                 "Align both channels on a crossing found in software (needs --record 32k)");
    app.add_option("--roll-points", raw.rollPoints, "Points to take in roll mode")->type_name("N")
        ->capture_default_str();
    app.add_option("--draw", raw.draw, "Trace drawing: vector or dot")->type_name("STYLE")->capture_default_str();
    app.add_option("--size", raw.size, "Image size WIDTHxHEIGHT")->type_name("WxH")->capture_default_str();
    app.add_option("-o,--output", imagePath, "The screen image (PNG)")->type_name("PATH")->capture_default_str();
    app.add_option("--csv", csvPath, "Write the calibrated samples as CSV (- for stdout)")->type_name("PATH");
    app.add_option("--json", jsonPath, "Write the summary as JSON (- for stdout)")->type_name("PATH");
    app.add_flag("--realtime", options.realtime, "Let the simulated device take real time");
    app.add_option("--frames", raw.frames, "Frames to acquire; the last one is shown")->type_name("N")
        ->capture_default_str();
    app.add_option("--seed", raw.seed, "Seed of the simulated noise")->type_name("N")->capture_default_str();
    app.add_option("--device", raw.device, "Device number 0 .. 3")->type_name("N")->capture_default_str();
    app.add_option("--font", fontPath, "TrueType font for the labels (default DejaVu Sans)")->type_name("PATH");
    app.set_version_flag("--version", std::string("varnok-scope ") + SDKVARNOK_VERSION_STRING,
                         "Print the version and exit");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion &) {
        result.outcome = CommandLine::Outcome::Help;
        result.text = std::string("varnok-scope ") + SDKVARNOK_VERSION_STRING + "\n";
        return result;
    } catch (const CLI::CallForHelp &) {
        result.outcome = CommandLine::Outcome::Help;
        result.text = app.help();
        return result;
    } catch (const CLI::ParseError &error) {
        result.text = std::string(error.what()) + " (see --help)";
        return result;
    }

    std::string &error = result.text;
    Checker check(error);
    check.Choice("--mode", raw.mode,
                 {{"yt", DisplayMode::Yt}, {"xy", DisplayMode::Xy}, {"roll", DisplayMode::Roll}},
                 options.mode);
    for (int ch = 0; ch < 2 && !check.Failed(); ++ch) {
        const std::string name = "--ch" + std::to_string(ch + 1);
        ChannelOptions &channel = options.channels[ch];
        channel.signal = DefaultSignal(options.mode, ch);
        if (app.count(name)) {
            Parsed<SignalSetup> parsed = ParseSignalSetup(raw.signal[ch]);
            if (!parsed.value) {
                if (error.empty()) error = name + " " + parsed.error;
            } else {
                channel.signal = *parsed.value;
            }
        }
        channel.enabled = channel.signal.waveform != Waveform::Off;
        if (app.count(name + "-vdiv")) {
            CheckVoltDiv(check, name + "-vdiv", raw.voltDiv[ch], channel.voltDiv);
        }
        if (app.count(name + "-coupling")) {
            check.Choice(name + "-coupling", raw.coupling[ch],
                         {{"dc", Coupling::Dc}, {"ac", Coupling::Ac}, {"gnd", Coupling::Ground}},
                         channel.coupling);
        }
        channel.positionDiv = DefaultPosition(options.mode, ch);
        if (app.count(name + "-pos")) {
            const std::optional<double> div = ParseWithUnit(
                raw.position[ch], std::array{UnitScale{"", 1.0}, UnitScale{"div", 1.0}});
            if (!div || std::fabs(*div) > kMaxPositionDiv) {
                check.Fail(name + "-pos", raw.position[ch],
                           "is not a position; accepted: -4 to 4 divisions");
            } else {
                channel.positionDiv = *div;
            }
        }
    }
    if (app.count("--timebase")) CheckTimeBase(check, raw.timeBase, options.timeDiv);
    check.Choice("--trigger-source", raw.triggerSource, {{"ch1", 0}, {"ch2", 1}},
                 options.triggerChannel);
    check.Choice("--trigger-slope", raw.slope,
                 {{"rising", Slope::Rising}, {"falling", Slope::Falling}}, options.slope);
    {
        const std::optional<double> level = ParseVolts(raw.triggerLevel);
        if (!level || std::fabs(*level) > kMaxTriggerLevelV) {
            check.Fail("--trigger-level", raw.triggerLevel,
                       "is not a level; accepted: -50V to 50V (V or mV)");
        } else {
            options.triggerLevelV = *level;
        }
    }
    {
        std::string percent = raw.triggerPos;
        if (!percent.empty() && percent.back() == '%') percent.pop_back();
        uint16_t position = 0;
        std::string positionError;
        Checker positionCheck(positionError);
        positionCheck.Whole<uint16_t>("--trigger-pos", percent, 0, 100, position);
        if (positionCheck.Failed()) {
            check.Fail("--trigger-pos", raw.triggerPos,
                       "is not a position; accepted: 0 to 100 percent, whole numbers");
        } else {
            options.triggerPosPercent = position;
        }
    }
    check.Choice("--sweep", raw.sweep,
                 {{"auto", Sweep::Auto}, {"normal", Sweep::Normal}, {"single", Sweep::Single}},
                 options.sweep);
    check.Choice("--record", raw.record, {{"10k", false}, {"32k", true}}, options.longRecord);
    check.Choice("--interp", raw.interpolation,
                 {{"hold", Interpolation::Hold},
                  {"linear", Interpolation::Linear},
                  {"sinc", Interpolation::Sinc},
                  {"sin(x)/x", Interpolation::Sinc}},
                 options.interpolation);
    check.Whole<unsigned>("--roll-points", raw.rollPoints, 1, kMaxRollPoints, options.rollPoints);
    check.Choice("--draw", raw.draw, {{"vector", DrawStyle::Vector}, {"dot", DrawStyle::Dot}},
                 options.drawStyle);
    CheckSize(check, raw.size, options.width, options.height);
    check.Whole<unsigned>("--frames", raw.frames, 1, kMaxFrames, options.frames);
    check.Whole<uint64_t>("--seed", raw.seed, 0, UINT64_MAX, options.seed);
    check.Whole<uint16_t>("--device", raw.device, 0, 3, options.device);

    options.imagePath = imagePath;
    if (app.count("--csv")) options.csvPath = csvPath;
    if (app.count("--json")) options.jsonPath = jsonPath;
    if (app.count("--font")) options.fontPath = fontPath;
    CheckOutputs(check, options);
    if (!check.Failed()) CheckCombinations(check, options, app);

    result.outcome = check.Failed() ? CommandLine::Outcome::Error : CommandLine::Outcome::Run;
    return result;
}

}  // namespace scope
