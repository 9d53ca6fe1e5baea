// The command line of varnok-scope: every option, its default and its check.
//
// Choices made here:
// - Autoset is the framing autoset of the measurement library (--autoset
//   fit): a trace 2..7 divisions tall, centred with its DC offset, 2..5
//   periods on screen; it moves the 0 V line and the trigger level unless
//   --chN-pos or --trigger-level is typed. --autoset sdk is the SDK's own
//   sdAutoset, with the positions below. --autoset where autoset does not
//   run (every setting given, or roll mode) is refused.
// - Autoset runs unless every channel that is on has a --chN-vdiv and a
//   --timebase is given; values given by hand replace what autoset chose.
//   Roll mode never runs autoset: its captures at time bases 9 and 18 see
//   only a sliver of a signal slow enough to roll, so roll mode starts from
//   500 mV/div and 100 ms/div instead.
// - The trace positions (--chN-pos, in divisions from the centre line) are
//   the application's: +1.5 for CH1 and -2 for CH2 in the yt and roll modes,
//   0 for both in xy mode, whatever autoset left in LevelData.
// - The default signals are CH1 sine:1kHz:2Vpp and CH2 square:2kHz:1.2Vpp
//   (both show a full period or more at the time base autoset picks for CH1);
//   in xy mode CH2 is sine:2kHz:2Vpp (a 1:2 figure) and in roll mode the two
//   are slowed down to 2 Hz and 4 Hz, which a roll screen can follow.
// - Settings that do not fit together are refused rather than ignored:
//   --soft-trigger needs --record 32k and a triggered mode, --roll-points
//   needs --mode roll, --frames a triggered mode, xy both channels on, and
//   the image, CSV and JSON outputs three different files.
// - --fault switches a fault of the simulated device on during the run, so
//   that the command's failure handling can be tried: a device that goes
//   away, a capture that never completes, samples outside the converter's
//   range.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_measure.h>
#include "screen/screen_choices.h"
#include "simulator/signal_setup.h"
#include "varnok-scope/fft_options.h"

namespace scope {

// Each value's token, names and SDK word: option_choices.h, and for the
// settings the screen shows (DisplayMode, Sweep, Interpolation, DrawStyle,
// Coupling, Slope) screen_choices.h.
enum class SimFault { Unplugged, CaptureStuck, WildSamples };
enum class AutosetMode { Fit, Sdk };

// A fault of the simulated device, switched on once the device has been
// found, calibrated and set up, after `after` frames or roll points.
struct FaultPlan {
    SimFault fault = SimFault::Unplugged;
    unsigned after = 0;
};

struct ChannelOptions {
    SignalSetup signal;
    bool enabled = true;
    std::optional<uint16_t> voltDiv;  // given by hand
    Coupling coupling = Coupling::Dc;
    double positionDiv = 0.0;  // 0 V line, divisions above the centre line
    bool positionGiven = false;  // --chN-pos typed: the framing autoset keeps it
};

struct ScopeOptions {
    DisplayMode mode = DisplayMode::Yt;
    std::array<ChannelOptions, 2> channels;
    std::optional<uint16_t> timeDiv;  // given by hand
    int triggerChannel = 0;           // 0 CH1, 1 CH2
    Slope slope = Slope::Rising;
    double triggerLevelV = 0.0;
    bool triggerLevelGiven = false;  // --trigger-level typed: the framing autoset keeps it
    uint16_t triggerPosPercent = 50;
    Sweep sweep = Sweep::Auto;
    bool longRecord = false;  // 32768 samples instead of 10240
    Interpolation interpolation = Interpolation::Sinc;
    bool softTrigger = false;
    unsigned rollPoints = 500;
    DrawStyle drawStyle = DrawStyle::Vector;
    int width = 800;
    int height = 600;
    std::string imagePath = "scope.png";
    std::optional<std::string> csvPath;   // "-" is standard output
    std::optional<std::string> jsonPath;  // "-" is standard output
    bool realtime = false;
    unsigned frames = 1;
    uint64_t seed = 1;
    uint16_t device = 0;
    std::optional<std::string> fontPath;
    std::vector<FaultPlan> faults;
    AutosetMode autoset = AutosetMode::Fit;
    // The measurement library's quantities (MEAS_...) the summary and the
    // screen show, in the order typed; the JSON summary holds all of them.
    std::vector<int32_t> measureSet = {MEAS_PEAK_TO_PEAK, MEAS_FREQUENCY};
    // --mode fft and --mode split: mode is then yt (fft_options.h).
    SpectrumOptions spectrum;

    bool NeedsAutoset() const;
};

struct CommandLine {
    enum class Outcome { Run, Help, Error };
    Outcome outcome = Outcome::Error;
    ScopeOptions options;
    std::string text;  // the help text, or the one-line error
};

CommandLine ParseCommandLine(int argc, const char *const *argv);

}  // namespace scope

namespace CLI {
class App;
}

namespace scope {

struct RawOptions;

// The option tables, shared by the main command and "varnok-scope record":
// Screen is the main command's whole set (with its footer); Acquisition
// leaves out what only a screen image needs (--draw, --size, --output,
// --csv, --json, --roll-points, --frames, --font), which a subcommand
// declares in its own way or not at all.
enum class OptionSet { Screen, Acquisition };
// The help text of --ch1 and --ch2's signals, for a subcommand's footer.
const char *SignalsHelp();
void DeclareOptions(CLI::App &app, RawOptions &raw, OptionSet set);

// Parses the arguments: Help with --version's or --help's text, Error with
// the parser's message and "(see HELPCOMMAND)", else Run.
CommandLine::Outcome ParseArguments(CLI::App &app, int argc, const char *const *argv,
                                   const char *helpCommand, std::string &text);

// The long names ("--ch1-vdiv") of the options the user gave, for the checks
// that depend on whether a value was typed or is the default.
std::set<std::string> GivenOptions(const CLI::App &app);

// Limits the checks enforce, for the messages and the tests.
constexpr int kMinWidth = 320, kMaxWidth = 4096;
constexpr int kMinHeight = 240, kMaxHeight = 4096;
constexpr unsigned kMaxFrames = 1000;
constexpr unsigned kMaxRollPoints = 10000;
constexpr double kMaxPositionDiv = 4.0;
constexpr double kMaxTriggerLevelV = 50.0;
constexpr uint16_t kRollVoltDiv = 5;   // 500 mV/div
constexpr uint16_t kRollTimeDiv = 22;  // 100 ms/div

}  // namespace scope
