// The command line: defaults per mode, when autoset runs, and the one-line
// refusals of bad input.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "varnok-scope/options.h"
#include "varnok-scope/session.h"

namespace scope {
namespace {

// Feeds argument lists to ParseCommandLine in-process and checks the returned outcome, options and
// text. This helper puts the program name in front, because argument 0 is not an option, and takes
// a braced list. A vector held in a case table cannot become such a list, so the table-driven
// tests build the same argv themselves. Success is asserted before the options are read, and
// refused input is judged by outcome and text alone. The last test stands apart from parsing and
// checks the conversion of positions to zero levels.
CommandLine Parse(std::initializer_list<const char *> args) {
    std::vector<const char *> argv = {"varnok-scope"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Expected signals come from ParseSignalSetup rather than being spelled out field by field, so the
// fields a short form leaves unsaid are compared too. Without settings, yt reports that autoset is
// needed while roll does not.
TEST(Options, EachModeStartsFromSignalsAndPositionsItCanShow) {
    const CommandLine yt = Parse({});
    ASSERT_EQ(yt.outcome, CommandLine::Outcome::Run) << yt.text;
    const ScopeOptions &o = yt.options;
    EXPECT_EQ(o.mode, DisplayMode::Yt);
    EXPECT_EQ(o.channels[0].signal, *ParseSignalSetup("sine:1kHz:2Vpp").value);
    EXPECT_EQ(o.channels[1].signal, *ParseSignalSetup("square:2kHz:1.2Vpp").value);
    // Positions count divisions from the centre line, positive upwards, so CH1 starts above the
    // centre and CH2 below it.
    EXPECT_EQ(o.channels[0].positionDiv, 1.5);
    EXPECT_EQ(o.channels[1].positionDiv, -2.0);
    EXPECT_TRUE(o.NeedsAutoset());
    EXPECT_EQ(o.imagePath, "scope.png");
    EXPECT_FALSE(o.longRecord);

    const CommandLine xy = Parse({"--mode", "xy"});
    ASSERT_EQ(xy.outcome, CommandLine::Outcome::Run) << xy.text;
    EXPECT_EQ(xy.options.channels[1].signal, *ParseSignalSetup("sine:2kHz:2Vpp").value);
    EXPECT_EQ(xy.options.channels[0].positionDiv, 0.0);  // the figure about the centre
    EXPECT_EQ(xy.options.channels[1].positionDiv, 0.0);

    const CommandLine roll = Parse({"--mode", "roll"});
    ASSERT_EQ(roll.outcome, CommandLine::Outcome::Run) << roll.text;
    // At 2 Hz one period lasts half a second, slow enough to follow as the points roll in.
    EXPECT_EQ(roll.options.channels[0].signal.frequencyHz, 2.0);
    EXPECT_FALSE(roll.options.NeedsAutoset());

    // A signal given by hand replaces the mode's default.
    const CommandLine given = Parse({"--mode", "roll", "--ch1", "triangle:5Hz"});
    EXPECT_EQ(given.options.channels[0].signal.waveform, Waveform::Triangle);
}

// Autoset is skipped only when the time base and the volts/div of each enabled channel are all
// given. One missing setting brings it back: both volts/div without a time base still need it, and
// so does a time base alone. A channel that is off does not count, so the last case passes without
// a CH2 volts/div.
TEST(Options, AutosetRunsUnlessEveryChannelOnHasItsSettings) {
    struct Case {
        std::vector<const char *> args;
        bool autoset;
    };
    // The fourth case also gives volts/div as a bare 0.5, which is read as volts. A time base has
    // no such default unit: 200 alone is refused further down.
    const Case cases[] = {
        {{"--ch1-vdiv", "1V", "--ch2-vdiv", "500mV"}, true},
        {{"--timebase", "200us"}, true},
        {{"--ch1-vdiv", "1V", "--timebase", "200us"}, true},  // CH2 is on and has none
        {{"--ch1-vdiv", "1V", "--ch2-vdiv", "0.5", "--timebase", "200us"}, false},
        {{"--ch2", "off", "--ch1-vdiv", "1V", "--timebase", "200us"}, false},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv = {"varnok-scope"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << line.text;
        // The size counts flags and values separately, so a flag with its value adds two to the
        // number in the message.
        EXPECT_EQ(line.options.NeedsAutoset(), c.autoset) << c.args.size() << " arguments";
    }
}

TEST(Options, ReadsSettingsAsAUserTypesThem) {
    // Values that begin with a minus sign, such as -1.5 and -0.25V, must be taken as the value of
    // the flag before them and not as another option. The long record is part of the list because
    // --soft-trigger is refused without it.
    const CommandLine line =
        Parse({"--ch1-vdiv", "0.5V", "--ch2-vdiv", "10mV", "--timebase", "4ns", "--ch2-pos",
               "-1.5", "--trigger-level", "-0.25V", "--trigger-pos", "20%", "--trigger-slope",
               "falling", "--trigger-source", "ch2", "--record", "32k", "--soft-trigger",
               "--interp", "sin(x)/x", "--size", "1024x768", "--ch1-coupling", "gnd"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << line.text;
    const ScopeOptions &o = line.options;
    // Volts/div and time base are kept as indexes into the accepted settings, not as quantities.
    // 10mV is the first volts/div and gives 0, 0.5V gives 5, and 4ns is the first time base and
    // gives 0.
    EXPECT_EQ(o.channels[0].voltDiv, 5);
    EXPECT_EQ(o.channels[1].voltDiv, 0);
    EXPECT_EQ(o.timeDiv, 0);
    EXPECT_EQ(o.channels[1].positionDiv, -1.5);
    // Exact comparison is sound here because -0.25, like -1.5 above, has an exact binary form.
    EXPECT_EQ(o.triggerLevelV, -0.25);
    EXPECT_EQ(o.triggerPosPercent, 20);
    EXPECT_EQ(o.slope, Slope::Falling);
    // Channels count from 0 inside the options, so ch2 becomes 1.
    EXPECT_EQ(o.triggerChannel, 1);
    EXPECT_TRUE(o.longRecord);
    EXPECT_TRUE(o.softTrigger);
    EXPECT_EQ(o.interpolation, Interpolation::Sinc);
    EXPECT_EQ(o.width, 1024);
    EXPECT_EQ(o.height, 768);
    EXPECT_EQ(o.channels[0].coupling, Coupling::Ground);

    // Repeating --fault adds to the list in the order typed instead of replacing the earlier one.
    // The number after @ becomes the count in after, and a fault without it gets 0.
    const CommandLine faults = Parse({"--fault", "wild-samples", "--fault", "unplugged@12"});
    ASSERT_EQ(faults.outcome, CommandLine::Outcome::Run) << faults.text;
    ASSERT_EQ(faults.options.faults.size(), 2u);
    EXPECT_EQ(faults.options.faults[0].fault, SimFault::WildSamples);
    EXPECT_EQ(faults.options.faults[0].after, 0u);
    EXPECT_EQ(faults.options.faults[1].fault, SimFault::Unplugged);
    EXPECT_EQ(faults.options.faults[1].after, 12u);
}

// Each case holds a fragment that the refusal must contain, so wording around it may change
// freely. Many fragments include the quoted value and the start of the accepted list, which pins
// both halves of the message.
TEST(Options, RefusesBadInputInOneLineNamingTheValueAndWhatIsAccepted) {
    struct Bad {
        std::vector<const char *> args;
        const char *mentions;
    };
    // The table covers unknown names, a flag without its value, malformed values, values out of
    // range, and options that are valid alone but not together. Form and range can be refused
    // differently: --frames 1001 is out of range, while --frames -1 is not a whole number. The
    // paths out/a.png and out/./a.png differ as text but name one file, so comparing the strings
    // would not catch them.
    const Bad cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"stray"}, "stray"},
        {{"--ch1"}, "--ch1"},
        {{"--ch2", "sine:1kHz:2Vq"}, "--ch2 \"sine:1kHz:2Vq\": \"2Vq\" is not a field"},
        {{"--ch1-vdiv", "300mV"}, "\"300mV\" is not a volts/div setting; accepted: 10mV, 20mV"},
        {{"--timebase", "3us"}, "\"3us\" is not a time base; accepted: 4ns, 10ns"},
        {{"--timebase", "200"}, "\"200\" is not a time base"},
        {{"--trigger-pos", "101"}, "\"101\" is not a position; accepted: 0 to 100"},
        {{"--trigger-pos", "12.5"}, "\"12.5\" is not a position"},
        {{"--trigger-level", "60V"}, "\"60V\" is not a level; accepted: -50V to 50V"},
        {{"--ch1-pos", "4.5"}, "\"4.5\" is not a position; accepted: -4 to 4"},
        {{"--size", "100x100"}, "\"100x100\" is out of range; accepted: WIDTHxHEIGHT from 320x240"},
        {{"--size", "800by600"}, "\"800by600\" is not a size"},
        {{"--frames", "1001"}, "\"1001\" is out of range; accepted: 1 to 1000"},
        {{"--frames", "-1"}, "\"-1\" is not a whole number"},
        {{"--device", "4"}, "--device \"4\" is out of range; accepted: 0 to 3"},
        {{"--mode", "polar"}, "\"polar\" is not accepted; accepted: yt, xy, roll, fft, split"},
        {{"--sweep", "once"}, "accepted: auto, normal, single"},
        {{"--record", "16k"}, "accepted: 10k, 32k"},
        {{"--ch2-coupling", "hf"}, "accepted: dc, ac, gnd"},
        {{"--soft-trigger"}, "--soft-trigger needs --record 32k"},
        {{"--mode", "roll", "--record", "32k", "--soft-trigger"}, "not to roll"},
        {{"--roll-points", "100"}, "--roll-points applies to --mode roll only"},
        {{"--mode", "roll", "--frames", "2"}, "--frames applies to the yt and xy modes"},
        {{"--ch1", "off", "--ch2", "off"}, "nothing to show"},
        {{"--mode", "xy", "--ch2", "off"}, "needs both channels on"},
        {{"--csv", "-", "--json", "-"}, "cannot both go to standard output"},
        {{"-o", ""}, "--output \"\" is not a file name"},
        {{"-o", "out/a.png", "--json", "out/./a.png"}, "need three different files"},
        {{"--fault", "melted"}, "--fault \"melted\" is not a fault; accepted: FAULT or FAULT@N"},
        {{"--fault", "unplugged@"}, "\"unplugged@\" is not a fault"},
        {{"--fault", "capture-stuck@-1"}, "\"capture-stuck@-1\" is not a fault"},
    };
    for (const Bad &c : cases) {
        std::vector<const char *> argv = {"varnok-scope"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.outcome, CommandLine::Outcome::Error) << c.mentions;
        EXPECT_NE(line.text.find(c.mentions), std::string::npos)
            << "expected \"" << c.mentions << "\" in: " << line.text;
        // The text carries no newline even at its end, so whoever prints it has to add one.
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
    }
}

// Help has an outcome of its own, apart from Run and Error, and its text travels in the same field
// as a refusal.
TEST(Options, HelpListsTheOptionsAndTheSignalForm) {
    const CommandLine line = Parse({"--help"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::Help);
    for (const char *part : {"--ch1 SIGNAL", "--timebase", "--soft-trigger", "--json", "Signals",
                             "sine:1kHz:2Vpp", "Exit status"}) {
        EXPECT_NE(line.text.find(part), std::string::npos) << part;
    }
}

TEST(Options, PositionsBecomeZeroLevelsAboutTheCentreLine) {
    // Code 127 sits on the centre line; +-2 divisions are autoset's own positions.
    const std::pair<double, uint16_t> cases[] = {{0.0, 128}, {2.0, 64},  {-2.0, 192},
                                                 {1.5, 80},  {4.0, 0},   {-4.0, 255}};
    for (const auto &[position, zeroLevel] : cases) {
        EXPECT_EQ(ZeroLevelForPosition(position), zeroLevel) << position;
    }
}

}  // namespace
}  // namespace scope
