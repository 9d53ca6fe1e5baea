/*
 * Runs one recording from the command line to the exit status. The arguments are parsed and
 * checked into a RecordOptions, whose scope part configures the Session; Recording then starts the
 * session's recorder, and the acquisition calls back into it after each frame or roll point. The
 * callback writes nothing itself: it counts, shows progress and, by its return value, ends the
 * loop. The signal handler only sets gStopSignal, which the callbacks poll. Recording is opened
 * after the settings are applied and before the acquisition starts, and is closed however the
 * acquisition ended.
 */
#include "varnok-scope/record_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_recording.h>
#include <SDKVarnokDLL/sdk_session.h>
#include "recording/roll_stream.h"
#include "screen/quantities.h"
#include "screen/scope_tables.h"
#include "varnok-scope/option_checks.h"
#include "varnok-scope/option_choices.h"
#include "varnok-scope/options.h"
#include "varnok-scope/outputs.h"
#include "varnok-scope/progress.h"
#include "varnok-scope/session.h"
#include "simulator/signal_setup.h"

namespace scope {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitRunFailure = 1;
constexpr int kExitBadInput = 2;

// No cap that a user would meet; the bound keeps the frame counter in range.
constexpr uint64_t kMaxRecordFrames = 1000000000;
constexpr double kMaxDurationSeconds = 7.0 * 24 * 3600;
// Roll points are counted in 32 bits by the session.
constexpr double kMaxRollRecordPoints = 4.0e9;
// Frames the writer thread may fall behind before one is missed: 64 long
// records are 8 MiB.
constexpr uint32_t kWriterQueueFrames = 64;

// The recording library of a Windows build writes CSV alone (neither libzip
// nor libhdf5 is built for it); the others are refused when they are asked for.
#if defined(_WIN32)
constexpr bool kWritesSigrokAndHdf5 = false;
#else
constexpr bool kWritesSigrokAndHdf5 = true;
#endif

// The suffixes of each format; the format's token is the session's table's.
struct FormatChoice {
    int format;  // SES_FORMAT_...
    std::string_view suffixes[2];
    bool built;             // this build writes it
    std::string_view name;  // in the command's description
    // Footer joins these texts as they are, so each must end with a newline.
    std::string_view help;  // its lines under "Formats"
};

// A format with a single suffix repeats it, because both slots are compared with the output's
// suffix; an empty second slot would match a path without any suffix.
constexpr std::array<FormatChoice, 3> kFormats = {{
    {SES_FORMAT_SIGROK, {".sr", ".sr"}, kWritesSigrokAndHdf5, "sigrok session files",
     "  sr   .sr   sigrok session files: one file per frame, PATH-000001.sr, ...;\n"
     "             a roll recording in parts of 30000 points, each written whole:\n"
     "             the first at PATH, then PATH-000002.sr, ...\n"},
    {SES_FORMAT_HDF5, {".h5", ".hdf5"}, kWritesSigrokAndHdf5, "HDF5",
     "  h5   .h5   HDF5: datasets /CH1, /CH2 (frames x samples, raw codes) with their\n"
     "             scale, per-frame /frame_number, /utc_ns, /monotonic_s, /trigger_index\n"},
    {SES_FORMAT_CSV, {".csv", ".csv"}, true, "CSV",
     "  csv  .csv  CSV rows frame,time_s,CH1_V,CH2_V; PATH.frames.csv holds a row per\n"
     "             frame, PATH.meta.json the settings\n"},
}};

// What a file keeps of a run that ends early, by the formats the build writes.
constexpr const char *kKeptEarly =
    kWritesSigrokAndHdf5
        ? "The\nHDF5 and CSV files keep every frame written, the sigrok files every frame whose\n"
          "file was complete, a sigrok roll recording every complete part."
        : "The\nCSV files keep every frame written.";

// Footer joins this, kKeptEarly and kFooterTail into one paragraph, so the space at the end here
// and the one that opens kFooterTail are needed to keep the sentences apart.
constexpr const char *kFooterEnd = R"(Every frame carries its number, UTC time and seconds from the start.

Bounds: --frames N (triggered modes), --duration T (the run's wall-clock time in the
yt and xy modes; in roll mode the stream's own length, T / (timebase / 50) points),
or both (whichever comes first); one of them is required.

Ending early: Ctrl-C or SIGTERM closes the files valid with every complete frame
and says how many (a second one ends the program at once). A full disk stops
the run with exit 1 and "disk full: the recording keeps the N frames written
before it"; another write error with the path and the system's message. )";

constexpr const char *kFooterTail = R"( After an
autoset, the settings it chose are printed before the recording's summary.

Existing files are never replaced unless --replace is given.

Exit status: 0 done (also after Ctrl-C or SIGTERM); 1 a failure at run time (no device,
a device gone, no trigger, an output that exists or could not be written, a full disk);
2 bad input (nothing is written).)";

// "a, b or c" of the formats this build writes: part() of each.
template <typename Part>
std::string BuiltList(Part part) {
    std::vector<std::string> items;
    for (const FormatChoice &choice : kFormats) {
        if (choice.built) items.push_back(part(choice));
    }
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // Two items give "a or b"; a build with CSV alone gives just "CSV", since the first item
        // gets no separator even when it is also the last.
        text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    }
    return text;
}

std::string FormatToken(int format) {
    // choice starts zeroed, so a format the lookup does not fill in has a null token and gives an
    // empty string instead of a null pointer going into std::string.
    SesChoice choice{};
    sesFindChoice(SES_SETTING_RECORD_FORMAT, nullptr, format, &choice, nullptr);
    return choice.token ? choice.token : "";
}

std::string BuiltTokens() {
    return BuiltList([](const FormatChoice &c) { return FormatToken(c.format); });
}

std::string Description() {
    return "varnok-scope record: acquires frames (or a roll stream) on the simulated device and "
           "writes every one to disk as " +
           BuiltList([](const FormatChoice &c) { return std::string(c.name); }) + ".";
}

// The formats of this build, then the bounds, the ending and the exit codes.
std::string Footer() {
    std::string text = "\nFormats (--format, else by the suffix of --output):\n";
    for (const FormatChoice &choice : kFormats) {
        if (choice.built) text += choice.help;
    }
    return text + kFooterEnd + kKeptEarly + kFooterTail;
}

// Zero means no signal yet. volatile sig_atomic_t is the type that the C and C++ standards let a
// signal handler write to, so the handler stores the number and leaves the rest to the polling
// code.
volatile std::sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signo) { gStopSignal = signo; }

// The first SIGINT or SIGTERM asks the run to stop; the handler is reset, so a
// second one ends the program at once.
void CatchStopSignals() {
#if defined(_WIN32)
    // Windows resets a handler to the default before it runs it.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#else
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

// The checked form of the command line. scope is handed to the Session as it is, so limits the
// session needs are copied into it; the other fields are this command's own.
struct RecordOptions {
    ScopeOptions scope;
    std::string output;
    int format = SES_FORMAT_HDF5;
    // At least one of these two is set once CheckRecordOptions has accepted the options; roll mode
    // needs the duration.
    std::optional<uint64_t> frames;
    std::optional<double> durationSeconds;
    uint64_t rollPoints = 0;  // roll mode: the stream's length
    bool replace = false;
};

struct RecordCommandLine {
    CommandLine::Outcome outcome = CommandLine::Outcome::Error;
    RecordOptions options;
    // The help text when the outcome is Help, the error message when it is Error.
    std::string text;
};

// Takes the part from the last dot on, in lower case: "Run.H5" gives ".h5". A dot that lies before
// the last slash belongs to a folder, so "runs.d/out" (dot at 4, slash at 6) gives an empty
// suffix.
std::string Suffix(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string suffix = path.substr(dot);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix;
}

// Returns a pointer into kFormats, valid for the whole run, or null when the suffix is empty or
// unknown.
const FormatChoice *FormatOfSuffix(const std::string &suffix) {
    for (const FormatChoice &choice : kFormats) {
        if (suffix == choice.suffixes[0] || suffix == choice.suffixes[1]) return &choice;
    }
    return nullptr;
}

// The format: --format if given, else the suffix of the output; a suffix of
// another format is refused, so that no reader opens the wrong kind of file.
bool ChooseFormat(const std::string &output, const std::optional<std::string> &token,
                  int &format, std::string &error) {
    // Without --format the suffix must be known. With it, an unknown or missing suffix is fine and
    // a known one must agree: --format csv takes run.dat and run.csv but refuses run.h5.
    const FormatChoice *bySuffix = FormatOfSuffix(Suffix(output));
    if (!token) {
        if (!bySuffix) {
            std::string suffixes;
            for (const FormatChoice &choice : kFormats) {
                if (!choice.built) continue;
                suffixes += (suffixes.empty() ? "" : ", ") + std::string(choice.suffixes[0]);
                if (choice.suffixes[1] != choice.suffixes[0]) {
                    suffixes += ", " + std::string(choice.suffixes[1]);
                }
            }
            error = "--output \"" + output + "\" has no suffix of a format (" + suffixes +
                    "); give --format " + BuiltTokens();
            return false;
        }
        format = bySuffix->format;
        return true;
    }
    for (const FormatChoice &choice : kFormats) {
        if (*token != FormatToken(choice.format)) continue;
        if (bySuffix && bySuffix->format != choice.format) {
            error = "--format " + *token + " does not fit --output \"" + output +
                    "\", whose suffix names another format";
            return false;
        }
        format = choice.format;
        return true;
    }
    std::string accepted;
    for (const FormatChoice &choice : kFormats) {
        accepted += (accepted.empty() ? "" : ", ") + FormatToken(choice.format);
    }
    error = "--format \"" + *token + "\" is not accepted; accepted: " + accepted;
    return false;
}

// Turns the raw texts into checked values in out, stopping with error set at the first one that is
// not accepted; out may then be partly filled. out.output and out.replace are already there, since
// the parser writes them directly.
bool CheckRecordOptions(const RawOptions &raw, const std::optional<std::string> &format,
                        const std::optional<std::string> &frames,
                        const std::optional<std::string> &duration, RecordOptions &out,
                        std::string &error) {
    if (!CheckOptions(raw, out.scope, error)) return false;
    // The spectrum modes are screens: a recording holds the frames themselves.
    if (out.scope.spectrum.view != SpectrumView::Off) {
        error = "--mode \"" + raw.mode + "\" is not accepted: record takes yt, xy or roll";
        return false;
    }
    if (out.output.empty() || out.output == "-") {
        error = "--output \"" + out.output + "\" is not accepted: the recording goes to a file";
        return false;
    }
    if (!ChooseFormat(out.output, format, out.format, error)) return false;
    const bool roll = out.scope.mode == DisplayMode::Roll;
    if (frames) {
        // CheckOptions has refused --frames in roll mode.
        char *end = nullptr;
        // strtoull sets errno on overflow but never clears it, so an old value must go first. It
        // also accepts leading blanks and a minus sign, turning "-1" into a huge number; the test
        // that the text starts with a digit refuses those, and the test of *end refuses "10x".
        errno = 0;
        const unsigned long long n = std::strtoull(frames->c_str(), &end, 10);
        if (frames->empty() || !std::isdigit(static_cast<unsigned char>((*frames)[0])) ||
            *end != '\0' || errno != 0 || n < 1 || n > kMaxRecordFrames) {
            error = "--frames \"" + *frames + "\" is not accepted; accepted: 1 to " +
                    std::to_string(kMaxRecordFrames);
            return false;
        }
        out.frames = n;
    }
    if (duration) {
        const std::optional<double> seconds = ParseSeconds(*duration);
        // Written as !(x > 0) so that a NaN is refused too.
        if (!seconds || !(*seconds > 0.0) || *seconds > kMaxDurationSeconds) {
            error = "--duration \"" + *duration +
                    "\" is not a duration; accepted: above 0 up to 604800s (s, ms, us, ns)";
            return false;
        }
        out.durationSeconds = *seconds;
    }
    if (!out.frames && !out.durationSeconds) {
        error = roll ? "record in roll mode needs --duration T"
                     : "record needs --frames N or --duration T";
        return false;
    }
    if (roll) {
        // Roll mode runs at --timebase or at the roll mode's own time base.
        const uint16_t timeDiv = out.scope.timeDiv.value_or(kRollTimeDiv);
        // ceil rounds a part of a point up: 0.101 s of 2 ms points is 50.5, hence 51. The 1e-9
        // keeps a quotient such as 50.0000000001 at 50, and max gives at least one point however
        // short the duration.
        const double interval = rec::RollPointInterval(TimeBaseOf(timeDiv).secondsPerDiv);
        // Whole points, rounding error of the division aside (0.1 s of 2 ms points is 50).
        const double points = std::max(1.0, std::ceil(*out.durationSeconds / interval - 1e-9));
        // Checked before the casts below, since converting a double outside the target's range is
        // undefined; 4.0e9 still fits in 32 bits, whose largest value is 4294967295.
        if (points > kMaxRollRecordPoints) {
            error = "--duration \"" + *duration + "\" at " + TimePerDivLabel(timeDiv) +
                    "/div is more than 4e9 roll points; choose a slower --timebase";
            return false;
        }
        // The same count twice: here for the progress line's total, below for the Session, which
        // gets only scope.
        out.rollPoints = static_cast<uint64_t>(points);
        out.scope.rollPoints = static_cast<unsigned>(points);
    } else {
        // With --duration alone the session gets the cap of 1000000000 frames, which fits in 32
        // bits, and it is Recording::Done that ends the run in time.
        out.scope.frames = static_cast<unsigned>(out.frames.value_or(kMaxRecordFrames));
    }
    return true;
}

// Works in two stages: ParseArguments handles the syntax and the help, then CheckRecordOptions
// judges the values. Any outcome but Run from the first stage is returned at once with its text.
RecordCommandLine ParseRecordCommandLine(int argc, const char *const *argv) {
    RecordCommandLine result;
    RawOptions raw;
    CLI::App app(Description(), "varnok-scope record");
    DeclareOptions(app, raw, OptionSet::Acquisition);
    app.footer(std::string(SignalsHelp()) + Footer());
    std::optional<std::string> format, frames, duration;
    app.add_option("-o,--output", result.options.output,
                   "The recording (its suffix chooses the format)")
        ->type_name("PATH")->required();
    app.add_option("--format", format, BuiltTokens() + " (see Formats below)")->type_name("FORMAT");
    app.add_option("--frames", frames, "Frames to record (yt, xy)")->type_name("N");
    app.add_option("--duration", duration, "Time to record: 10s, 500ms")->type_name("T");
    app.add_flag("--replace", result.options.replace, "Replace files of an earlier recording");
    result.outcome = ParseArguments(app, argc, argv, "varnok-scope record --help", result.text);
    if (result.outcome != CommandLine::Outcome::Run) return result;
    raw.given = GivenOptions(app);
    const bool accepted =
        CheckRecordOptions(raw, format, frames, duration, result.options, result.text);
    result.outcome = accepted ? CommandLine::Outcome::Run : CommandLine::Outcome::Error;
    return result;
}

// What the command adds to the session's metadata: who wrote the file, the
// simulated device and its signals.
std::vector<std::pair<std::string, std::string>> CommandMetadata(const RecordOptions &options) {
    const ScopeOptions &o = options.scope;
    std::vector<std::pair<std::string, std::string>> items = {
        {"program", std::string("varnok-scope record ") + SDKVARNOK_VERSION_STRING},
        {"device", std::to_string(o.device) + " (simulated)"},
        {"seed", std::to_string(o.seed)},
    };
    for (int ch = 0; ch < 2; ++ch) {
        items.emplace_back("ch" + std::to_string(ch + 1) + ".signal",
                           DescribeSignal(o.channels[ch].signal));
    }
    return items;
}

// Decimal megabytes: 15728640 bytes shows as "15.7 MB".
std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One recording in progress: the recorder, the progress line and the first
// error of the writer.
class Recording {
public:
    // Keeps a reference to options, so the RecordOptions must outlive the object.
    Recording(const RecordOptions &options, bool showProgress)
        : options_(options), progress_(showProgress) {}
    // Stops a recording that Close has not ended, as when an exception leaves RunRecordCommand.
    // session_ is set only after a successful start and cleared by Close, so one recording is not
    // stopped twice.
    ~Recording() {
        if (session_) sesRecordStop(session_, nullptr, nullptr);
    }

    // Every frame or roll point the session takes from now on is written.
    bool Open(SesSession *session, std::string &error) {
        // items holds bare pointers into these strings; metadata_ is a member and is not changed
        // afterwards, so they do not dangle while the recording runs.
        metadata_ = CommandMetadata(options_);
        std::vector<SesMetadataItem> items;
        for (const auto &[key, value] : metadata_) items.push_back({key.c_str(), value.c_str()});
        SesRecordOptions run{};
        run.size = sizeof run;
        run.format = options_.format;
        run.flags = options_.replace ? SES_RECORD_REPLACE : 0u;
        run.queueFrames = kWriterQueueFrames;
        run.extra = items.data();
        run.extraCount = static_cast<uint32_t>(items.size());
        SesStatus status{};
        if (sesRecordStart(session, options_.output.c_str(), &run, &status) != SES_OK) {
            error = status.message;
            if (status.detail == REC_ERR_EXISTS) error += " (--replace replaces it)";
            return false;
        }
        // Set only now: a failed start leaves session_ null, so the destructor has nothing to
        // stop. The clock starts here as well, so connecting and the autoset do not count against
        // --duration.
        session_ = session;
        start_ = std::chrono::steady_clock::now();
        return true;
    }

    // A triggered frame, written by the session; false ends the acquisition.
    bool TakeFrame(const Acquisition &) {
        // Counts before asking Done, so the frame just taken is included: with --frames 3 the
        // third call makes taken_ 3 and returns false.
        ++taken_;
        ShowProgress("frame");
        return !Done();
    }

    // A roll point, written by the session; false ends the stream.
    bool TakeRollPoint(const RollCapture &) {
        ++taken_;
        ShowProgress("point");
        // --duration is not tested here, as it was already turned into the point count in
        // scope.rollPoints; only a signal ends the stream from this side.
        return gStopSignal == 0;
    }

    // Closes the files (a roll stream's last, partial block written first);
    // the first error of the recording, if any, in error.
    bool Close(SesRecordSummary &summary, std::string &error) {
        progress_.Finish();
        summary.size = sizeof summary;
        SesStatus status{};
        const int32_t code = sesRecordStop(session_, &summary, &status);
        // Cleared whether or not the stop succeeded, so that the destructor does not stop the
        // recording again.
        session_ = nullptr;
        if (code != SES_OK) {
            error = status.message;
            return false;
        }
        return true;
    }

    uint64_t taken() const { return taken_; }
    double elapsed() const { return Since(start_); }

private:
    // Asked once after each frame, so a run goes on to the end of the frame during which the time
    // runs out: with --duration 1s and a frame every 0.3 s it stops after the fourth, at 1.2 s. A
    // signal that arrives in between is noticed at the same point.
    bool Done() const {
        if (gStopSignal != 0) return true;
        if (options_.frames && taken_ >= *options_.frames) return true;
        return options_.durationSeconds && Since(start_) >= *options_.durationSeconds;
    }

    void ShowProgress(const char *unit) {
        if (!progress_.Enabled()) return;
        SesRecordSummary summary{};
        summary.size = sizeof summary;
        sesRecordProgress(session_, &summary);
        const double seconds = Since(start_);
        const double rate = seconds > 0.0 ? static_cast<double>(taken_) / seconds : 0.0;
        const uint64_t total = options_.scope.mode == DisplayMode::Roll
                                   ? options_.rollPoints
                                   : options_.frames.value_or(0);
        // Negative means unknown and prints as "?". With 20 of 100 frames taken at 10 frames/s the
        // count gives 80 / 10 = 8 s; if --duration leaves only 5 s, the smaller value is shown. A
        // total of 0 means no frame bound, leaving the time alone to decide.
        double left = -1.0;
        if (total != 0 && rate > 0.0) left = static_cast<double>(total - taken_) / rate;
        if (options_.durationSeconds && options_.scope.mode != DisplayMode::Roll) {
            const double byTime = std::max(0.0, *options_.durationSeconds - seconds);
            left = left < 0.0 ? byTime : std::min(left, byTime);
        }
        char text[160];
        std::snprintf(text, sizeof text, "%s %llu%s%s  %.0f %ss/s  %s  %s left", unit,
                      static_cast<unsigned long long>(taken_), total ? "/" : "",
                      total ? std::to_string(total).c_str() : "", rate, unit,
                      Megabytes(summary.bytesWritten).c_str(),
                      left < 0.0 ? "?" : Seconds(left).c_str());
        progress_.Show(text);
    }

    const RecordOptions &options_;
    Progress progress_;
    SesSession *session_ = nullptr;
    std::chrono::steady_clock::time_point start_{};
    uint64_t taken_ = 0;
    std::vector<std::pair<std::string, std::string>> metadata_;
};

// Returns status so that a caller can print and leave in one statement. RunRecordCommand also uses
// it for plain notices, ignoring the result.
int Fail(const std::string &message, int status) {
    std::fprintf(stderr, "varnok-scope record: %s\n", message.c_str());
    return status;
}

std::string Plural(uint64_t n, const char *unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// What the autoset chose, before the recording's line:
// "settings (autoset): CH1 500 mV/div DC, CH2 off, 200 µs/div, 2.5 MS/s,
// 10240 samples; trigger CH1 rising at -15.62 mV, 50%, auto sweep".
std::string SettingsLine(const ScopeOptions &o, const Settings &s) {
    std::ostringstream out;
    out << "settings (autoset):" << ChannelsText(s) << ", "
        << FormatSetting(s.timeBase.secondsPerDiv, "s") << "/div, "
        << FormatSetting(s.timeBase.sampleRateHz, "S/s") << ", " << s.recordLength() << " samples";
    if (o.mode != DisplayMode::Roll) {
        out << "; trigger " << TriggerSourceChoice(s.triggerChannel).name << " "
            << ChoiceOf(o.slope).name << " at " << FormatSetting(s.triggerLevelV, "V") << ", "
            << o.triggerPosPercent << "%, " << ChoiceOf(o.sweep).name << " sweep";
    }
    out << "\n";
    return out.str();
}

// "recorded 120 frames to run.h5 (0 missed): 15728640 bytes in 1 file, 1.52 s,
// 78.9 frames/s"; a roll: the points in the files, and points per second.
// Frames lost to a failed write are named when there are any.
std::string SummaryLine(const RecordOptions &options, const SesRecordSummary &summary) {
    const bool roll = options.scope.mode == DisplayMode::Roll;
    // In roll mode framesWritten counts the blocks that hold the points.
    std::string what = roll ? Plural(summary.pointsWritten, "roll point") + " in " +
                                  Plural(summary.framesWritten, "block")
                            : Plural(summary.framesWritten, "frame");
    std::string missed = std::to_string(summary.framesMissed) + " missed";
    if (summary.framesLost > 0) missed += ", " + std::to_string(summary.framesLost) + " lost";
    char rate[48];
    std::snprintf(rate, sizeof rate, "%.1f %s/s", summary.framesPerSecond,
                  roll ? "points" : "frames");
    return "recorded " + what + " to " + options.output + " (" + missed + "): " +
           Plural(summary.bytesWritten, "byte") + " in " + Plural(summary.filesWritten, "file") +
           ", " + Seconds(summary.seconds) + ", " + rate + "\n";
}

}  // namespace

int RunRecordCommand(int argc, const char *const *argv) {
    const RecordCommandLine commandLine = ParseRecordCommandLine(argc, argv);
    if (commandLine.outcome == CommandLine::Outcome::Help) {
        std::fputs(commandLine.text.c_str(), stdout);
        return kExitDone;
    }
    if (commandLine.outcome == CommandLine::Outcome::Error) {
        return Fail(commandLine.text, kExitBadInput);
    }
    const RecordOptions &options = commandLine.options;
#if defined(SIGPIPE)
    // With SIGPIPE ignored, writing to a closed pipe fails with EPIPE, which the test of standard
    // output below can report, instead of ending the program on the spot.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::string error;

    const bool terminal = isatty(STDERR_FILENO) == 1;
    // Declared before recording and so destroyed after it: Recording's destructor may still need
    // the session's handle.
    Session session(options.scope, terminal);
    session.ConfigureDevice();
    if (!session.Connect(error) || !session.ChooseSettings(error)) {
        return Fail(error, kExitRunFailure);
    }
    session.Apply();
    if (session.settings().autosetRan) {
        const std::string chosen = SettingsLine(options.scope, session.settings());
        std::fputs(chosen.c_str(), stdout);
    }

    Recording recording(options, terminal);
    if (!recording.Open(session.handle(), error)) {
        return Fail(error, kExitRunFailure);
    }
    // Installed only once a recording is open. Until here this command sets no handler of its own,
    // as there is no recording to close yet; from here on a first signal lets the run end in
    // order.
    CatchStopSignals();
    bool acquired;
    if (options.scope.mode == DisplayMode::Roll) {
        RollCapture capture;
        acquired = session.Roll(capture, error, [&](const RollCapture &c) {
            return recording.TakeRollPoint(c);
        });
    } else {
        Acquisition acquisition;
        acquired = session.Acquire(acquisition, error, [&](const Acquisition &a) {
            return recording.TakeFrame(a);
        });
    }
    const uint64_t taken = recording.taken();
    SesRecordSummary summary{};
    std::string writeError;
    // Closed before acquired is looked at, so that a failed acquisition still gets its files
    // closed and its summary printed. The failure itself is reported further down.
    const bool closed = recording.Close(summary, writeError);
    const std::string line = SummaryLine(options, summary);
    // Standard output is buffered, so an error such as a full disk may show only at the flush;
    // both results are tested.
    if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        return Fail(std::string("cannot write standard output: ") + std::strerror(errno),
                    kExitRunFailure);
    }
    // Frames the writer was too slow for; frames lost to a full disk are
    // said by the error below.
    if (summary.framesMissed > 0) {
        // The returned status is ignored: missed frames are a notice and do not change the exit
        // status.
        Fail("the disk did not keep up: " + Plural(summary.framesMissed, "frame") +
                 " not written (the frame numbers in the file show where)",
             kExitDone);
    }
    // A write error is reported ahead of an acquisition error, and either one ahead of a signal: a
    // run that was interrupted and also failed exits with 1, not 0.
    if (!closed) return Fail(writeError, kExitRunFailure);
    if (!acquired) {
        return Fail(error + "; the recording holds the " +
                        Plural(summary.framesWritten, options.scope.mode == DisplayMode::Roll
                                                          ? "block"
                                                          : "frame") +
                        " before it",
                    kExitRunFailure);
    }
    // Reached only when both the acquisition and the close succeeded, so a run stopped by a signal
    // counts as done and exits with 0.
    if (gStopSignal != 0) {
        const std::string kept = options.scope.mode == DisplayMode::Roll
                                     ? Plural(taken, "roll point")
                                     : Plural(summary.framesWritten, "frame");
        Fail(std::string("interrupted by ") + (gStopSignal == SIGINT ? "SIGINT" : "SIGTERM") +
                 ": the recording is closed with every complete frame, " + kept,
             kExitDone);
    }
    return kExitDone;
}

}  // namespace scope
