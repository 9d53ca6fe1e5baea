// The settings of the command line as the simulated device receives them:
// every choice's SDK word, through the session's Apply step.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <SDKVarnokDLL/dso_simulator.h>
#include "varnok-scope/options.h"
#include "varnok-scope/session.h"

namespace scope {
namespace {

struct Received {
    SimSettings device{};
    TriggerData trigger{};
};

// Manual volts/div and time base, so that autoset does not run.
Received ApplyCommandLine(std::vector<const char *> args) {
    std::vector<const char *> argv = {"varnok-scope", "--ch1-vdiv", "1V", "--ch2-vdiv", "1V",
                                      "--timebase",   "200us"};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.outcome, CommandLine::Outcome::Run) << line.text;
    Session session(line.options, false);
    session.ConfigureDevice();
    std::string error;
    EXPECT_TRUE(session.Connect(error) && session.ChooseSettings(error)) << error;
    session.Apply();
    Received received;
    simGetSettings(line.options.device, &received.device);
    received.trigger = session.settings().trigger;
    return received;
}

TEST(Session, EachChoiceReachesTheDeviceAsItsWord) {
    // The words as the simulated device reads them: couplings 0 DC, 1 AC,
    // 2 ground; record code 3 for the long record; the slope in bit 0 of the
    // trigger word; sweeps 0 auto, 1 normal, 2 single.
    struct Case {
        const char *what;
        std::vector<const char *> args;
        uint32_t ch1Coupling, ch2Coupling, recordCode, triggerSource, triggerSetting;
        uint16_t sweep;
    };
    const Case cases[] = {
        {"defaults", {}, 0, 0, 0, 0, 0, 0},
        {"ac and ground", {"--ch1-coupling", "ac", "--ch2-coupling", "gnd"}, 1, 2, 0, 0, 0, 0},
        {"ground and dc", {"--ch1-coupling", "gnd", "--ch2-coupling", "dc"}, 2, 0, 0, 0, 0, 0},
        {"long record", {"--record", "32k"}, 0, 0, 3, 0, 0, 0},
        {"CH2 falling",
         {"--trigger-source", "ch2", "--trigger-slope", "falling"}, 0, 0, 0, 1, 1, 0},
        {"normal sweep", {"--sweep", "normal"}, 0, 0, 0, 0, 0, 1},
        {"single sweep", {"--sweep", "single"}, 0, 0, 0, 0, 0, 2},
    };
    for (const Case &c : cases) {
        const Received r = ApplyCommandLine(c.args);
        EXPECT_EQ(r.device.ch1Coupling, c.ch1Coupling) << c.what;
        EXPECT_EQ(r.device.ch2Coupling, c.ch2Coupling) << c.what;
        EXPECT_EQ(r.device.recordCode, c.recordCode) << c.what;
        EXPECT_EQ(r.device.triggerSource, c.triggerSource) << c.what;
        EXPECT_EQ(r.device.triggerSetting, c.triggerSetting) << c.what;
        EXPECT_EQ(r.trigger.triggerSweep, c.sweep) << c.what;
    }
}

}  // namespace
}  // namespace scope
