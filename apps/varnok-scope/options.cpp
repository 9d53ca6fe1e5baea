/*
 * Declares the command's options with CLI11 and turns argv into a CommandLine that says whether to
 * run, show text or report an error. ParseCommandLine shows the path: DeclareOptions binds the
 * options to the fields of a RawOptions, ParseArguments fills them and turns the library's
 * exceptions into an outcome, GivenOptions notes which options were typed, and CheckOptions
 * converts the text into ScopeOptions. The RawOptions must live as long as the App is used,
 * because the App writes into it. NeedsAutoset works on the converted options and tells whether a
 * scale is still open.
 */
#include "varnok-scope/options.h"

#include <CLI/CLI.hpp>

#include <SDKVarnokDLL/sdk_api.h>
#include "varnok-scope/option_checks.h"

namespace scope {
namespace {

constexpr const char *kDescription =
    "varnok-scope: runs the storage scope SDK end to end on the simulated device and writes "
    "the screen as a PNG image.";

constexpr const char *kSignalsHelp = R"(Signals (--ch1, --ch2): KIND[:FIELD]...
  KIND   sine, square, triangle, sawtooth, pulse, dc, noise, off
  FIELD  known by its unit, in any order:
         frequency 1kHz (Hz kHz MHz), amplitude 2Vpp (Vpp mVpp), offset 0.5V (V mV),
         phase 90deg, duty cycle 25% (square, pulse), added noise 5mVrms (Vrms mVrms)
  e.g.   --ch1 sine:1kHz:2Vpp  --ch2 square:500Hz:1Vpp:25%  --ch2 dc:1.5V  --ch2 off
)";

constexpr const char *kFooter = R"(
Measurements (--measure): high, low, amplitude, max, min, vpp, mean, rms, rms_ac,
  cycle_mean, cycle_rms, freq, period, periods, rise, fall, pwidth, nwidth, duty,
  overshoot, undershoot; each with its status, all of them in the JSON summary.

Live view: varnok-scope serve [OPTIONS] serves the running scope to a browser page
  (see varnok-scope serve --help).

Exit status: 0 done; 1 a failure at run time (no device, a device gone during the run, a
capture that never completes, no trigger, no font, an output that could not be written;
nothing is written); 2 bad input (nothing is written).)";

}  // namespace

// Lets a caller with another option set show this text itself: DeclareOptions sets a footer only
// for the screen set, yet the help of --ch1 and --ch2 points to "Signals below" in both.
const char *SignalsHelp() { return kSignalsHelp; }

// Every option with its help line; the values land in raw as typed.
void DeclareOptions(CLI::App &app, RawOptions &raw, OptionSet set) {
    // Options outside the screen set are not declared for other sets, so their fields in raw keep
    // the defaults, which still pass through CheckOptions if it is called.
    const bool screen = set == OptionSet::Screen;
    if (screen) app.footer(std::string(kSignalsHelp) + kFooter);
    app.get_formatter()->column_width(34);
    // Only text is taken here. A wrong mode gets through the parser and is refused later by
    // CheckOptions. capture_default_str copies the field's present value into the help, so raw
    // must hold its defaults before this call.
    app.add_option("--mode", raw.mode,
                   screen ? "Display: yt, xy (Lissajous), roll, fft (spectrum)\nor split (yt over the spectrum)"
                          : "Display: yt, xy (Lissajous) or roll")
        ->type_name("MODE")->capture_default_str();
    for (int ch = 0; ch < 2; ++ch) {
        // CheckChannel builds the same names to ask what was given, so a change here has to be
        // made there as well.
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
    app.add_option("--autoset", raw.autoset,
                   "fit: 2..7 div tall, centred, 2..5 periods; sdk: the SDK's own")
        ->type_name("MODE")->capture_default_str();
    app.add_option("--measure", raw.measure,
                   "Quantities shown, e.g. vpp,freq,rise (the JSON has all of them)")
        ->type_name("LIST")->capture_default_str();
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
    app.add_flag("--soft-trigger", raw.softTrigger,
                 "Align both channels on a crossing found in software (needs --record 32k)");
    if (screen) {
    app.add_option("--roll-points", raw.rollPoints, "Points to take in roll mode")->type_name("N")
        ->capture_default_str();
    app.add_option("--draw", raw.draw, "Trace drawing: vector or dot")->type_name("STYLE")->capture_default_str();
    app.add_option("--size", raw.size, "Image size WIDTHxHEIGHT")->type_name("WxH")->capture_default_str();
    app.add_option("-o,--output", raw.imagePath, "The screen image (PNG)")->type_name("PATH")->capture_default_str();
    app.add_option("--csv", raw.csvPath, "Write the calibrated samples as CSV (- for stdout)")->type_name("PATH");
    app.add_option("--json", raw.jsonPath, "Write the summary as JSON (- for stdout)")->type_name("PATH");
    }
    // The spectrum options have their own declaration and their own part of raw;
    // CheckSpectrumOptions reads them from there.
    if (screen) DeclareSpectrumOptions(app, raw.spectrum);
    app.add_flag("--realtime", raw.realtime, "Let the simulated device take real time");
    if (screen) {
        app.add_option("--frames", raw.frames, "Frames to acquire; the last one is shown. With more than one,\n"
                       "each is measured: mean, min, max, std dev and valid count per quantity\n"
                       "in the summary, the JSON and a table on the screen")
            ->type_name("N")->capture_default_str();
    }
    app.add_option("--seed", raw.seed, "Seed of the simulated noise")->type_name("N")->capture_default_str();
    app.add_option("--device", raw.device, "Device number 0 .. 3")->type_name("N")->capture_default_str();
    // Each --fault takes exactly one value, and take_all collects the repeats, so "--fault a
    // --fault b" gives two entries in raw.faults.
    app.add_option("--fault", raw.faults,
                   "Simulated device fault: unplugged, capture-stuck or wild-samples,\n"
                   "on after calibration, or FAULT@N after N frames or roll points")
        ->type_name("FAULT")->expected(1)->take_all();
    if (screen) {
        app.add_option("--font", raw.fontPath, "TrueType font for the labels (default DejaVu Sans)")
            ->type_name("PATH");
    }
    // Parsing this flag raises CallForVersion, which ParseArguments catches and answers with text
    // of its own.
    app.set_version_flag("--version", std::string("varnok-scope ") + SDKVARNOK_VERSION_STRING,
                         "Print the version and exit");
}

// Call it after the parse, since the counts are zero before. It is what lets the checks tell a
// typed value from an equal default.
std::set<std::string> GivenOptions(const CLI::App &app) {
    std::set<std::string> given;
    for (const CLI::Option *option : app.get_options()) {
        if (option->count() == 0) continue;
        // Long names come without their dashes, so "--" is put back to match the spelling the
        // checks use. "-o x.png" is thus recorded as "--output".
        for (const std::string &name : option->get_lnames()) given.insert("--" + name);
    }
    return given;
}

// True when a scale that the display needs was left open: the time base, or volts/div of a channel
// that is on. With --timebase and --ch1-vdiv given and CH2 off it is false, because a channel that
// is off needs no scale. Roll mode answers false whatever else is set.
bool ScopeOptions::NeedsAutoset() const {
    if (mode == DisplayMode::Roll) return false;
    if (!timeDiv) return true;
    for (const ChannelOptions &channel : channels) {
        if (channel.enabled && !channel.voltDiv) return true;
    }
    return false;
}

CommandLine::Outcome ParseArguments(CLI::App &app, int argc, const char *const *argv,
                                   const char *helpCommand, std::string &text) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion &) {
        text = std::string("varnok-scope ") + SDKVARNOK_VERSION_STRING + "\n";
        return CommandLine::Outcome::Help;
    } catch (const CLI::CallForHelp &) {
        text = app.help();
        return CommandLine::Outcome::Help;
    } catch (const CLI::ParseError &error) {
        // helpCommand is passed in so that the hint names the help of the command that was
        // actually run.
        text = std::string(error.what()) + " (see " + helpCommand + ")";
        return CommandLine::Outcome::Error;
    }
    return CommandLine::Outcome::Run;
}

// On Help or Error, text holds what there is to show. On Run it is still empty and options are
// filled.
CommandLine ParseCommandLine(int argc, const char *const *argv) {
    CommandLine result;
    // Declared before the App, so it is destroyed after it and the App's bindings never outlast
    // the fields.
    RawOptions raw;
    CLI::App app(kDescription, "varnok-scope");
    DeclareOptions(app, raw, OptionSet::Screen);
    result.outcome = ParseArguments(app, argc, argv, "--help", result.text);
    if (result.outcome != CommandLine::Outcome::Run) return result;
    raw.given = GivenOptions(app);
    // result.text doubles as the error string. ParseArguments leaves it untouched on Run, so it is
    // empty here, as CheckOptions needs.
    const bool accepted = CheckOptions(raw, result.options, result.text);
    result.outcome = accepted ? CommandLine::Outcome::Run : CommandLine::Outcome::Error;
    return result;
}

}  // namespace scope
