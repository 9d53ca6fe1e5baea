/*
 * Turns the typed values of a RawOptions into ScopeOptions, or into one line that says what was
 * refused. CheckOptions drives the work: a Checker bound to the caller's error string goes through
 * the helpers, which parse a value, compare it with a table or range and write the result into
 * options. A non-empty error string is itself the failure flag, so it has to be empty at the
 * start. The display mode is checked first because the channel defaults depend on it, and the
 * rules between options come last, once the single values have passed. After a refusal, options
 * may be partly filled.
 */
#include "varnok-scope/option_checks.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <filesystem>

#include <SDKVarnokDLL/sdk_measure.h>
#include "screen/quantities.h"
#include "screen/scope_tables.h"
#include "varnok-scope/option_choices.h"

namespace scope {
namespace {

std::string Quote(const std::string &text) { return "\"" + text + "\""; }

// Keeps the first refusal; later checks still run but change nothing of it.
class Checker {
public:
    // Holds a reference, so the string must outlive the checker. A string that already has text in
    // it makes the checker count as failed from the start.
    explicit Checker(std::string &error) : error_(error) {}

    bool Failed() const { return !error_.empty(); }

    // Builds messages of the form: --size "10x10" is out of range; accepted: ... The why part
    // therefore has to read on from the quoted value.
    void Fail(const std::string &option, const std::string &value, const std::string &why) {
        Refuse(option + " " + Quote(value) + " " + why);
    }

    // A refusal in words of its own: settings that are fine alone but not
    // together, or a value whose parser explains itself.
    void Refuse(const std::string &message) {
        // The first message stays, so the order of the checks decides which of several mistakes
        // the user hears about.
        if (error_.empty()) error_ = message;
    }

    // One of the tokens of table.
    template <typename T, size_t N>
    void Choose(const std::string &option, const std::string &value,
                const ChoiceTable<T, N> &table, T &out) {
        // The list is gathered while searching. A match returns early and drops it, and a miss has
        // by then passed each token, so the list is complete when it is needed.
        std::string accepted;
        for (const Choice<T> &choice : table) {
            if (value == choice.token) {
                out = choice.value;
                return;
            }
            accepted += (accepted.empty() ? "" : ", ") + std::string(choice.token);
        }
        Fail(option, value, "is not accepted; accepted: " + accepted);
    }

    // A whole number from low to high.
    template <typename T>
    void Whole(const std::string &option, const std::string &value, T low, T high, T &out) {
        // Parsed in the widest unsigned type so that the range test comes before the narrowing:
        // 70000 for a uint16_t is refused here and does not wrap to 4464.
        unsigned long long parsed = 0;
        const char *first = value.data();
        const char *last = value.data() + value.size();
        auto [end, error] = std::from_chars(first, last, parsed);
        const std::string range = "accepted: " + std::to_string(low) + " to " + std::to_string(high);
        // from_chars takes no sign or leading space for an unsigned value, so "-1" lands here, as
        // does "5x", where end stops before the x. Overflow is let through to the next branch,
        // because a long run of digits is still a whole number, just too large.
        if (value.empty() || end != last ||
            (error != std::errc() && error != std::errc::result_out_of_range)) {
            Fail(option, value, "is not a whole number; " + range);
        } else if (error == std::errc::result_out_of_range ||
                   parsed < static_cast<unsigned long long>(low) ||
                   parsed > static_cast<unsigned long long>(high)) {
            Fail(option, value, "is out of range; " + range);
        } else {
            // Both bounds are of type T, so the cast loses nothing. On a refusal out keeps its old
            // value.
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
    // Text that does not parse leaves volts empty, so the loop body never runs and the refusal
    // below covers both cases. The result is the index of the setting, not its voltage.
    for (uint16_t i = 0; volts && i < kVoltsPerDiv.size(); ++i) {
        if (SameSetting(*volts, kVoltsPerDiv[i])) {
            out = i;
            return;
        }
    }
    check.Fail(option, text, "is not a volts/div setting; accepted: " + VoltDivList());
}

// Works as CheckVoltDiv does, with an inclusive last index. It is called only when the option was
// given; otherwise out stays empty, which NeedsAutoset takes as a time base still to be found.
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
    // Both numbers go into locals first, so a bad height cannot leave a new width beside the old
    // height.
    int w = 0, h = 0;
    const std::string range = "accepted: WIDTHxHEIGHT from " + std::to_string(kMinWidth) + "x" +
                              std::to_string(kMinHeight) + " to " + std::to_string(kMaxWidth) +
                              "x" + std::to_string(kMaxHeight);
    // The whole part must be used up by the number. "800x600" splits into "800" and "600";
    // "800x600x2" splits at the first x, and "600x2" fails because the parse stops before its end.
    auto whole = [](std::string_view part, int &out) {
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return !part.empty() && error == std::errc() && end == part.data() + part.size();
    };
    const std::string_view view(text);
    if (x == std::string::npos || !whole(view.substr(0, x), w) || !whole(view.substr(x + 1), h)) {
        check.Fail("--size", text, "is not a size; " + range);
    } else if (w < kMinWidth || w > kMaxWidth || h < kMinHeight || h > kMaxHeight) {
        // A negative number parses as an int, so "-5x600" is reported as out of range and not as a
        // malformed size.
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
    // CH1 keeps its 1000 Hz sine of 2 Vpp and CH2 becomes a 2000 Hz sine of the same height.
    if (mode == DisplayMode::Xy && channel == 1) {  // a 1:2 figure with CH1
        setup.waveform = Waveform::Sine;
        setup.amplitudeVpp = 2.0;
    }
    // Only the frequencies change for roll, down to 2 Hz and 4 Hz; waveforms and amplitudes stay
    // as chosen above.
    if (mode == DisplayMode::Roll) setup.frequencyHz = channel == 0 ? 2.0 : 4.0;
    return setup;
}

// In divisions from the centre, positive upwards. The two traces are set apart except in xy mode,
// where an offset would shift the figure off the centre.
double DefaultPosition(DisplayMode mode, int channel) {
    if (mode == DisplayMode::Xy) return 0.0;
    return channel == 0 ? 1.5 : -2.0;
}

// --chN, --chN-vdiv, --chN-coupling and --chN-pos of channel ch (0 or 1).
void CheckChannel(Checker &check, const RawOptions &raw, int ch, ScopeOptions &options) {
    // The names are put together just as DeclareOptions does it. If the two drift apart, Given
    // finds nothing and the typed value is ignored without an error.
    const std::string name = "--ch" + std::to_string(ch + 1);
    ChannelOptions &channel = options.channels[ch];
    // The default goes in first and needs options.mode to be settled. A given signal then replaces
    // it as a whole; fields are not merged here.
    channel.signal = DefaultSignal(options.mode, ch);
    if (raw.Given(name)) {
        Parsed<SignalSetup> parsed = ParseSignalSetup(raw.signal[ch]);
        if (!parsed.value) {
            check.Refuse(name + " " + parsed.error);
        } else {
            channel.signal = *parsed.value;
        }
    }
    // Derived from the final signal, so it must follow the parse above. CheckCombinations and
    // NeedsAutoset both rely on it.
    channel.enabled = channel.signal.waveform != Waveform::Off;
    if (raw.Given(name + "-vdiv")) {
        CheckVoltDiv(check, name + "-vdiv", raw.voltDiv[ch], channel.voltDiv);
    }
    if (raw.Given(name + "-coupling")) {
        check.Choose(name + "-coupling", raw.coupling[ch], kCouplings, channel.coupling);
    }
    channel.positionDiv = DefaultPosition(options.mode, ch);
    if (raw.Given(name + "-pos")) {
        // The empty unit and "div" have the same scale, so "1.5" and "1.5div" mean the same
        // position.
        const std::optional<double> div = ParseWithUnit(
            raw.position[ch], std::array{UnitScale{"", 1.0}, UnitScale{"div", 1.0}});
        if (!div || std::fabs(*div) > kMaxPositionDiv) {
            check.Fail(name + "-pos", raw.position[ch],
                       "is not a position; accepted: -4 to 4 divisions");
        } else {
            channel.positionDiv = *div;
            // Records that the position was typed, which the value alone cannot show, since a user
            // may type the default.
            channel.positionGiven = true;
        }
    }
}

void CheckTriggerLevel(Checker &check, const std::string &text, double &out) {
    const std::optional<double> level = ParseVolts(text);
    if (!level || std::fabs(*level) > kMaxTriggerLevelV) {
        check.Fail("--trigger-level", text, "is not a level; accepted: -50V to 50V (V or mV)");
    } else {
        out = *level;
    }
}

// A whole percentage, with or without its % sign.
void CheckTriggerPosition(Checker &check, const std::string &text, uint16_t &out) {
    std::string percent = text;
    // Drops a single sign: "50%" becomes "50", while "50%%" becomes "50%" and is refused, and "%"
    // becomes empty and is refused too.
    if (!percent.empty() && percent.back() == '%') percent.pop_back();
    uint16_t position = 0;
    std::string positionError;
    // A checker with its own error string lets Whole do the parsing while its wording is thrown
    // away; the refusal below quotes the text as typed, with its % sign.
    Checker positionCheck(positionError);
    positionCheck.Whole<uint16_t>("--trigger-pos", percent, 0, 100, position);
    if (positionCheck.Failed()) {
        check.Fail("--trigger-pos", text,
                   "is not a position; accepted: 0 to 100 percent, whole numbers");
    } else {
        out = position;
    }
}

// NAME or NAME@N, N the frames or roll points taken before the fault.
void CheckFault(Checker &check, const std::string &text, std::vector<FaultPlan> &out) {
    const size_t at = text.find('@');
    FaultPlan plan;
    std::string error;
    Checker part(error);
    // Without an @, at is npos and substr returns the whole text as the name. Both parts report to
    // the local checker, so either failure ends in the one message below, which explains the full
    // form.
    part.Choose("--fault", text.substr(0, at), kSimFaults, plan.fault);
    if (at != std::string::npos) {
        part.Whole<unsigned>("--fault", text.substr(at + 1), 0, kMaxRollPoints, plan.after);
    }
    if (part.Failed()) {
        std::string names;
        for (const Choice<SimFault> &choice : kSimFaults) {
            names += (names.empty() ? "" : ", ") + std::string(choice.token);
        }
        check.Fail("--fault", text,
                   "is not a fault; accepted: FAULT or FAULT@N (N 0 to " +
                       std::to_string(kMaxRollPoints) + " frames or roll points), FAULT one of " +
                       names);
        return;
    }
    // Reached only by a plan that passed in full. CheckOptions calls this once for each fault
    // given, so the plans keep the order of raw.faults.
    out.push_back(plan);
}

// NAME[,NAME]...: the measurement library's quantity names, each once.
void CheckMeasureSet(Checker &check, const std::string &text, std::vector<int32_t> &out) {
    std::vector<int32_t> chosen;
    // Empty text is refused before the loop, so at least one quantity must be named.
    bool bad = text.empty();
    size_t start = 0;
    // The test is <= so that a trailing comma still gives one more, empty name to look up. For
    // "vpp,freq" start goes 0, 4, 9, and 9 is past the size of 8, which ends the loop.
    while (!bad && start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string name = text.substr(start, comma - start);
        const int32_t quantity = measQuantityByName(name.c_str());
        // A repeated name is refused like an unknown one, so out never holds a quantity twice.
        if (quantity < 0 || std::find(chosen.begin(), chosen.end(), quantity) != chosen.end()) {
            bad = true;
        } else {
            chosen.push_back(quantity);
        }
        start = comma + 1;
    }
    if (bad) {
        std::string names;
        for (int32_t q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
            names += (q ? ", " : "") + std::string(measQuantityName(q));
        }
        check.Fail("--measure", text,
                   "is not a list of quantities; accepted: NAME[,NAME]..., each once, of " + names);
        return;
    }
    out = std::move(chosen);
}

void CheckOutputs(Checker &check, const ScopeOptions &options) {
    if (options.imagePath.empty()) check.Fail("--output", "", "is not a file name");
    if (options.csvPath && options.csvPath->empty()) check.Fail("--csv", "", "is not a file name");
    if (options.jsonPath && options.jsonPath->empty()) {
        check.Fail("--json", "", "is not a file name");
    }
    const std::optional<std::string> &fftCsv = options.spectrum.csvPath;
    // An empty optional never equals "-", so this counts just the outputs that were sent to
    // standard output. More than one would mix their text in a single stream.
    const int toStdout = (options.csvPath == "-") + (options.jsonPath == "-") + (fftCsv == "-");
    if (toStdout > 1) {
        check.Refuse(fftCsv == "-" ? "only one of --csv -, --json - and --fft-csv - can go to standard output"
                                   : "--csv - and --json - cannot both go to standard output");
    }
    // Two outputs on one path, or on one file through a link, would leave
    // only the one renamed last.
    const auto same = [](const std::string &a, const std::optional<std::string> &b) {
        std::error_code code;
        // Paths are first compared as text, so "out.csv" and "./out.csv" match even when neither
        // exists. Only an existing regular file is then compared on disk, which finds links. The
        // overloads with an error code report a failure as false and do not throw. Standard output
        // is left out, as it is no file.
        return b && *b != "-" &&
               (std::filesystem::path(a).lexically_normal() ==
                    std::filesystem::path(*b).lexically_normal() ||
                (std::filesystem::is_regular_file(a, code) &&
                 std::filesystem::equivalent(a, *b, code)));
    };
    if (same(options.imagePath, options.csvPath) || same(options.imagePath, options.jsonPath) ||
        (options.csvPath && same(*options.csvPath, options.jsonPath))) {
        check.Refuse("--output, --csv and --json need three different files");
    }
    if (fftCsv && *fftCsv != "-" &&
        (same(*fftCsv, options.imagePath) || (options.csvPath && same(*fftCsv, options.csvPath)) ||
         (options.jsonPath && same(*fftCsv, options.jsonPath)))) {
        check.Refuse("--fft-csv needs a file of its own, apart from --output, --csv and --json");
    }
    if (options.imagePath == "-") {
        check.Refuse("--output - is not accepted: the image goes to a file");
    }
}

void CheckCombinations(Checker &check, const ScopeOptions &options, const RawOptions &raw) {
    // options.mode is roll only for roll itself; fft and split leave it as it was, so they count
    // as triggered here.
    const bool triggered = options.mode != DisplayMode::Roll;
    if (options.softTrigger && !options.longRecord) {
        check.Refuse("--soft-trigger needs --record 32k: it searches the long record");
    }
    if (options.softTrigger && !triggered) {
        check.Refuse("--soft-trigger applies to the yt and xy modes, not to roll");
    }
    // Asks what was typed, because the raw value has a default and is never empty.
    if (raw.Given("--roll-points") && options.mode != DisplayMode::Roll) {
        check.Refuse("--roll-points applies to --mode roll only");
    }
    if (raw.Given("--frames") && !triggered) {
        check.Refuse("--frames applies to the yt and xy modes, not to roll");
    }
    // A choice of autoset that could have no effect is refused. This needs the final mode, time
    // base, volts/div and enabled flags, which is why it runs after the single checks.
    if (raw.Given("--autoset") && !options.NeedsAutoset()) {
        check.Refuse(std::string("--autoset applies when autoset runs: ") +
                     (triggered ? "not with --timebase and every channel's --chN-vdiv given"
                                : "roll mode never runs it"));
    }
    const bool bothOn = options.channels[0].enabled && options.channels[1].enabled;
    if (!options.channels[0].enabled && !options.channels[1].enabled) {
        check.Refuse("--ch1 off and --ch2 off leave nothing to show");
    } else if (options.mode == DisplayMode::Xy && !bothOn) {
        check.Refuse("--mode xy draws CH1 against CH2 and needs both channels on");
    }
}

}  // namespace

bool CheckOptions(const RawOptions &raw, ScopeOptions &options, std::string &error) {
    Checker check(error);
    // fft and split acquire as yt does; the spectrum is drawn in or below it.
    options.spectrum.view = SpectrumViewOf(raw.mode);
    if (options.spectrum.view == SpectrumView::Off) {
        check.Choose("--mode", raw.mode, kDisplayModes, options.mode);
        // Choose lists only the tokens of its own table, so the spectrum modes are added to its
        // message. Writing to error directly works because the checker refers to the same string.
        if (check.Failed()) error += std::string(", ") + SpectrumModeTokens();
    }
    // Stops at the first failure: with a refused mode the channel defaults would have no sound
    // basis.
    for (int ch = 0; ch < 2 && !check.Failed(); ++ch) CheckChannel(check, raw, ch, options);
    if (raw.Given("--timebase")) CheckTimeBase(check, raw.timeBase, options.timeDiv);
    // From here on the defaults in raw take the same path as typed values, so a default has to
    // pass its own check.
    check.Choose("--trigger-source", raw.triggerSource, kTriggerSources, options.triggerChannel);
    check.Choose("--trigger-slope", raw.slope, kSlopes, options.slope);
    CheckTriggerLevel(check, raw.triggerLevel, options.triggerLevelV);
    options.triggerLevelGiven = raw.Given("--trigger-level");
    CheckTriggerPosition(check, raw.triggerPos, options.triggerPosPercent);
    check.Choose("--sweep", raw.sweep, kSweeps, options.sweep);
    check.Choose("--record", raw.record, kRecordLengths, options.longRecord);
    check.Choose("--interp", raw.interpolation, kInterpolations, options.interpolation);
    options.softTrigger = raw.softTrigger;
    check.Whole<unsigned>("--roll-points", raw.rollPoints, 1, kMaxRollPoints, options.rollPoints);
    check.Choose("--draw", raw.draw, kDrawStyles, options.drawStyle);
    CheckSize(check, raw.size, options.width, options.height);
    options.realtime = raw.realtime;
    check.Whole<unsigned>("--frames", raw.frames, 1, kMaxFrames, options.frames);
    check.Whole<uint64_t>("--seed", raw.seed, 0, UINT64_MAX, options.seed);
    check.Whole<uint16_t>("--device", raw.device, 0, 3, options.device);
    check.Choose("--autoset", raw.autoset, kAutosetModes, options.autoset);
    CheckMeasureSet(check, raw.measure, options.measureSet);

    options.imagePath = raw.imagePath;
    // The optional paths are set only when given. This lets CheckOutputs tell an output nobody
    // asked for from one with an empty name, which it refuses.
    if (raw.Given("--csv")) options.csvPath = raw.csvPath;
    if (raw.Given("--json")) options.jsonPath = raw.jsonPath;
    if (raw.Given("--font")) options.fontPath = raw.fontPath;
    for (const std::string &fault : raw.faults) CheckFault(check, fault, options.faults);
    std::string spectrumError;
    if (!CheckSpectrumOptions(raw.spectrum, raw.given, options.spectrum, spectrumError)) {
        check.Refuse(spectrumError);
    }
    // --fft-avg N averages the last N frames: at least N are taken.
    options.frames = std::max(options.frames, options.spectrum.settings.average);
    CheckOutputs(check, options);
    // Skipped after a failure, since rules between options mean little when one of the values was
    // refused.
    if (!check.Failed()) CheckCombinations(check, options, raw);
    return !check.Failed();
}

}  // namespace scope
