// The session's C interface against the simulated device: every sweep, roll
// on both clocks, each reason why no frame comes, the checks of the settings,
// state across mode changes, autoset, measurements and the recording's
// metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_session.h>
#include "tests/support/sim_signal.h"

namespace {

namespace fs = std::filesystem;
using support::Signal;

// Runs the session's C calls from opening to recorded file on the simulated device and checks the
// codes, volts, settings and messages they hand back. The fixture resets the simulator and puts a
// 1 kHz, 2 Vpp sine on CH1; a test may swap the signal, then opens the session itself. Settings
// are read as a copy, changed and handed back, and an acquire or a roll then takes data with them.
// Traces and measurements read what was taken last, so they come after it. The recording tests add
// a temporary folder, and the tests of tables and settings checks need no session.
class SessionTest : public ::testing::Test {
protected:
    // No session is opened here, so that a test can change the signal or set a fault before the
    // device is searched and its calibration read.
    void SetUp() override {
        simReset();
        const SimSignal sine = Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0});
        simSetSignal(0, SIM_CH1, &sine);
    }
    // Closing a null session is accepted, so this also holds for tests whose open failed or that
    // closed the session themselves and cleared the pointer.
    void TearDown() override { sesClose(session_, nullptr); }

    // Opens device 0 on the device's instant clock, unless told otherwise.
    void Open(int32_t timing = SES_TIMING_DEVICE, uint16_t device = 0) {
        SesOpenOptions options{sizeof(SesOpenOptions), device, 0, timing, 0};
        ASSERT_EQ(sesOpen(&options, &session_, &status_), SES_OK) << status_.message;
    }

    // The result is a copy: changes to it reach the session only through Set.
    SesSettings Settings() const {
        SesSettings s{};
        s.size = sizeof s;
        sesGetSettings(session_, &s, nullptr);
        return s;
    }

    int32_t Set(const SesSettings &s) { return sesSetSettings(session_, &s, &status_); }

    std::vector<uint16_t> Codes(int channel) {
        std::vector<uint16_t> codes(SDK_FRAME_BUFFER_WORDS);
        // EXPECT is used because ASSERT needs a function that returns void. After a failed read
        // the test therefore goes on with whatever the buffer holds.
        EXPECT_EQ(sesFrameCodes(session_, channel, codes.data(), SDK_FRAME_BUFFER_WORDS), SES_OK);
        return codes;
    }

    SesSession *session_ = nullptr;
    SesStatus status_{};
};

// ---- Tables ---------------------------------------------------------------

TEST(SessionChoices, EveryTableHasItsRowsAndFindsTokensAndValues) {
    // Each row is looked up again by its own token, so two rows with the same token but different
    // values would fail here.
    for (int32_t setting = 0; setting < SES_SETTING_COUNT; ++setting) {
        ASSERT_NE(sesSettingName(setting), nullptr) << setting;
        ASSERT_GT(sesChoiceCount(setting), 0) << setting;
        for (int32_t i = 0; i < sesChoiceCount(setting); ++i) {
            SesChoice c{};
            ASSERT_EQ(sesGetChoice(setting, i, &c), SES_OK);
            SesChoice found{};
            // A token takes precedence over the value: 0 is passed for each row, yet the row found
            // must have the token's value. With a null token, as for time base 14 below, the value
            // decides.
            ASSERT_EQ(sesFindChoice(setting, c.token, 0, &found, nullptr), SES_OK) << c.token;
            EXPECT_EQ(found.value, c.value) << c.token;
            EXPECT_STRNE(c.label, "");
            EXPECT_STRNE(c.jsonName, "");
        }
    }
    EXPECT_EQ(sesSettingName(SES_SETTING_COUNT), nullptr);
    EXPECT_EQ(sesChoiceCount(-1), 0);
    SesChoice c{};
    // Coupling has three rows, 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(sesGetChoice(SES_SETTING_COUPLING, 3, &c), SES_ERR_ARGUMENT);

    // The series and the SDK words of a few rows.
    ASSERT_EQ(sesFindChoice(SES_SETTING_VOLTS_PER_DIV, "500mV", 0, &c, nullptr), SES_OK);
    EXPECT_EQ(c.word, 5);
    EXPECT_EQ(c.number, 0.5);
    EXPECT_STREQ(c.label, "500 mV");
    ASSERT_EQ(sesFindChoice(SES_SETTING_TIME_PER_DIV, nullptr, 14, &c, nullptr), SES_OK);
    // The two escaped bytes are the micro sign in UTF-8.
    EXPECT_STREQ(c.label, "200 \xC2\xB5s");
    EXPECT_EQ(c.number, 2e-4);
    ASSERT_EQ(sesFindChoice(SES_SETTING_INTERPOLATION, "sin(x)/x", 0, &c, nullptr), SES_OK);
    EXPECT_STREQ(c.jsonName, "sinc");
    EXPECT_EQ(c.word, SDK_RECONSTRUCT_SINC);
    ASSERT_EQ(sesFindChoice(SES_SETTING_TRIGGER_SOURCE, "ch2", 0, &c, nullptr), SES_OK);
    EXPECT_STREQ(c.jsonName, "CH2");

    SesStatus status{};
    // Tokens are matched with their case: "dc" is accepted, "DC" is not.
    EXPECT_EQ(sesFindChoice(SES_SETTING_COUPLING, "DC", 0, &c, &status), SES_ERR_SETTING);
    EXPECT_STREQ(status.message, "coupling \"DC\" is not accepted; accepted: dc, ac, gnd");
}

TEST(SessionStatus, EveryCodeHasANameAndAText) {
    for (int32_t code = 0; code < SES_STATUS_CODE_COUNT; ++code) {
        // "unknown" is the answer for a code without an entry, so getting it inside the range
        // means that a code was added without its name.
        EXPECT_STRNE(sesStatusName(code), "unknown") << code;
        EXPECT_STRNE(sesStatusText(code), "unknown status code") << code;
    }
    EXPECT_STREQ(sesStatusName(SES_ERR_NO_TRIGGER), "SES_ERR_NO_TRIGGER");
    EXPECT_STREQ(sesStatusName(SES_STATUS_CODE_COUNT), "unknown");
    EXPECT_EQ(sesClose(nullptr, nullptr), SES_OK);
}

// ---- Settings -------------------------------------------------------------

struct BadSetting {
    const char *what;
    // Applied to fresh default settings, so that the refusal comes from this change.
    std::function<void(SesSettings &)> change;
    // Looked for anywhere in the message, so it may be just the part that matters.
    const char *fragment;
};

// The settings are checked without a session or a device. A refusal has to name the setting, its
// value and what is accepted, and for a value off the series also the steps around it or the end
// it passed. NaN needs its own case because it compares false with every step, so it is neither
// between two steps nor beyond an end; the message shows it as 0 V.
TEST(SessionSettings, BadSettingsAreRefusedNamingTheSettingAndTheAcceptedValues) {
    const BadSetting cases[] = {
        {"volts/div between steps", [](SesSettings &s) { s.channels[0].voltsPerDiv = 0.3; },
         "CH1 volts/div 300 mV is not accepted: it lies between the steps 200 mV and 500 mV; "
         "accepted: 10 mV, 20 mV, 50 mV, 100 mV, 200 mV, 500 mV, 1 V, 2 V, 5 V"},
        {"volts/div above the series", [](SesSettings &s) { s.channels[1].voltsPerDiv = 10.0; },
         "CH2 volts/div 10 V is not accepted: above the largest step, 5 V"},
        {"volts/div not a number", [](SesSettings &s) { s.channels[0].voltsPerDiv = NAN; },
         "CH1 volts/div 0 V is not accepted; accepted: 10 mV"},
        {"time/div between steps", [](SesSettings &s) { s.secondsPerDiv = 3e-4; },
         "time/div 300 \xC2\xB5s is not accepted: it lies between the steps 200 \xC2\xB5s and "
         "400 \xC2\xB5s"},
        {"time/div below the series", [](SesSettings &s) { s.secondsPerDiv = 1e-9; },
         "below the smallest step, 4 ns"},
        {"coupling", [](SesSettings &s) { s.channels[1].coupling = 3; },
         "CH2 coupling 3 is not accepted; accepted: 0 (dc), 1 (ac), 2 (gnd)"},
        {"position", [](SesSettings &s) { s.channels[0].positionDiv = 4.5; },
         "CH1 position 4.5 div is not accepted; accepted: -4 .. 4 divisions"},
        {"enabled", [](SesSettings &s) { s.channels[0].enabled = 2; },
         "CH1 enabled 2 is not accepted; accepted: 0 (off), 1 (on)"},
        {"record length", [](SesSettings &s) { s.recordLength = 20000; },
         "record length 20000 is not accepted; accepted: 10240, 32768 samples"},
        {"interpolation", [](SesSettings &s) { s.interpolation = 7; },
         "interpolation 7 is not accepted; accepted: 0 (hold), 1 (linear), 2 (sinc)"},
        {"trigger source", [](SesSettings &s) { s.triggerSource = 2; },
         "trigger source 2 is not accepted; accepted: 0 (CH1), 1 (CH2)"},
        {"slope", [](SesSettings &s) { s.slope = -1; }, "slope -1 is not accepted"},
        {"trigger level", [](SesSettings &s) { s.triggerLevelV = 51.0; },
         "trigger level 51 V is not accepted; accepted: -50 .. 50 V"},
        {"trigger position", [](SesSettings &s) { s.triggerPositionPercent = 101; },
         "trigger position 101 % is not accepted; accepted: 0 .. 100 %"},
        {"sweep", [](SesSettings &s) { s.sweep = 3; },
         "sweep 3 is not accepted; accepted: 0 (auto), 1 (normal), 2 (single)"},
        {"display mode", [](SesSettings &s) { s.displayMode = 3; },
         "display mode 3 is not accepted; accepted: 0 (yt), 1 (xy), 2 (roll)"},
        {"soft trigger on the short record", [](SesSettings &s) { s.softTrigger = 1; },
         "soft trigger needs record length 32768"},
        {"soft trigger in roll mode",
         [](SesSettings &s) {
             s.softTrigger = 1;
             // The long record is set as well, so that roll mode is what gets refused. On the
             // short record the record length alone would be reason enough.
             s.recordLength = 32768;
             s.displayMode = SES_MODE_ROLL;
         },
         "soft trigger needs record length 32768 and a triggered display mode"},
        {"x-y with a channel off",
         [](SesSettings &s) {
             s.displayMode = SES_MODE_XY;
             // CH2 off is accepted in Y-T mode, as the autoset test below uses it; here it is the
             // combination with X-Y that is refused.
             s.channels[1].enabled = 0;
         },
         "display mode xy needs both channels on"},
    };
    for (const BadSetting &c : cases) {
        SesSettings s{};
        sesDefaultSettings(&s);
        c.change(s);
        SesStatus status{};
        EXPECT_EQ(sesCheckSettings(&s, &status), SES_ERR_SETTING) << c.what;
        EXPECT_EQ(status.code, SES_ERR_SETTING) << c.what;
        EXPECT_NE(std::string(status.message).find(c.fragment), std::string::npos)
            << c.what << ": " << status.message;
    }
    SesSettings s{};
    sesDefaultSettings(&s);
    // A wrong structure size is an argument error and not a setting error, since the fields cannot
    // be relied on when the layout is in doubt.
    s.size = 8;
    SesStatus status{};
    EXPECT_EQ(sesCheckSettings(&s, &status), SES_ERR_ARGUMENT);
    EXPECT_NE(std::string(status.message).find("size 8"), std::string::npos) << status.message;
}

TEST(SessionSettings, TheRecordsComeFromThePhysicalSettings) {
    SesSettings s{};
    sesDefaultSettings(&s);
    s.channels[0].voltsPerDiv = 0.5;
    s.channels[0].positionDiv = 1.5;
    s.channels[1].voltsPerDiv = 0.1 * 2.0;  // a step, however it was computed
    s.channels[1].coupling = SES_COUPLING_AC;
    s.secondsPerDiv = 2e-4;
    s.recordLength = 32768;
    s.triggerSource = SES_SOURCE_CH1;
    s.slope = SES_SLOPE_FALLING;
    s.triggerLevelV = 0.25;
    s.triggerPositionPercent = 30;
    s.sweep = SES_SWEEP_NORMAL;
    SesRecords r{};
    r.size = sizeof r;
    ASSERT_EQ(sesDeriveRecords(&s, &r, nullptr), SES_OK);
    EXPECT_EQ(r.voltDiv[0], 5);
    EXPECT_EQ(r.voltDiv[1], 4);
    // Zero levels count down from the top of the screen and codes count up from the bottom, so a
    // channel moved up gets a smaller zero level, and its 0 V line is at code 255 - 80 = 175.
    EXPECT_EQ(r.zeroLevel[0], 80);   // 128 - 1.5 x 32
    EXPECT_EQ(r.zeroLevel[1], 128);
    EXPECT_EQ(r.timeDiv, 14);
    EXPECT_EQ(r.control.bufferSize, SDK_BUFFER_SIZE_LONG);
    EXPECT_EQ(r.control.hTriggerPos, 30);
    EXPECT_EQ(r.control.captureChannels, SDK_CAPTURE_BOTH);
    EXPECT_EQ(r.trigger.triggerSweep, SDK_SWEEP_NORMAL);
    EXPECT_EQ(r.trigger.triggerSetting, SDK_SLOPE_FALLING);
    EXPECT_EQ(r.coupling[1], SDK_COUPLING_AC);
    // 0.25 V at 0.5 V/div is 16 codes above the 0 V line at code 175.
    EXPECT_EQ(r.triggerLevelCode, 191);
    // The trigger level is sent counted from the top, like the zero levels: code 191 becomes 64.
    // CH1 is the trigger source here, and level3 holds the zero level of the other channel.
    EXPECT_EQ(r.levels.level2, 255 - 191);
    EXPECT_EQ(r.levels.level3, r.zeroLevel[1]);
    EXPECT_EQ(r.triggerLevelClamped, 0);
    // One division spans 1000 samples at this time base: 1000 / 200 us = 5 MS/s.
    EXPECT_EQ(r.sampleRateHz, 5e6);  // 200 us/div

    // 5 V at 0.5 V/div is 320 codes, which would put the level at 175 + 320 = 495. The call still
    // succeeds, and the flag alone tells that the level was moved to 255.
    s.triggerLevelV = 5.0;  // beyond the screen: held at its edge
    ASSERT_EQ(sesDeriveRecords(&s, &r, nullptr), SES_OK);
    EXPECT_EQ(r.triggerLevelCode, 255);
    EXPECT_EQ(r.triggerLevelClamped, 1);
}

// ---- Open -------------------------------------------------------------------

TEST_F(SessionTest, OpenFindsTheDeviceAndReadsItsCalibration) {
    Open();
    uint16_t words[SES_CALIBRATION_WORDS] = {};
    ASSERT_EQ(sesCalibration(session_, words), SES_OK);
    EXPECT_EQ(words[40], 10120);
    EXPECT_EQ(words[41], 9880);
    // Nothing but the search, the level range and the calibration reached it.
    SimSettings s{};
    simGetSettings(0, &s);
    // Opening starts no capture; that is left to the acquire, which sends the settings first.
    EXPECT_EQ(s.captureStarts, 0u);
}

TEST_F(SessionTest, OpenFailsClearlyWithoutADeviceOrItsCalibration) {
    SesOpenOptions options{sizeof(SesOpenOptions), 1, 0, SES_TIMING_DEVICE, 0};
    EXPECT_EQ(sesOpen(&options, &session_, &status_), SES_ERR_NO_DEVICE);
    // A failed open leaves the pointer null, so TearDown has nothing to close.
    EXPECT_EQ(session_, nullptr);
    EXPECT_STREQ(status_.message, "no device found: device 1 does not answer");
    simSetFault(0, SIM_FAULT_CALIBRATION_FAILS, 1);
    options.device = 0;
    EXPECT_EQ(sesOpen(&options, &session_, &status_), SES_ERR_CALIBRATION);
    EXPECT_EQ(session_, nullptr);
    options.size = 4;
    // The calibration fault is still set, so getting the argument error here shows that the size
    // is checked before the device's calibration is read.
    EXPECT_EQ(sesOpen(&options, &session_, &status_), SES_ERR_ARGUMENT);
}

// ---- Frames ---------------------------------------------------------------------

TEST_F(SessionTest, EverySweepTakesAFrameWithItsFacts) {
    Open();
    for (const int32_t sweep : {SES_SWEEP_AUTO, SES_SWEEP_NORMAL, SES_SWEEP_SINGLE}) {
        SesSettings s = Settings();
        s.sweep = sweep;
        s.secondsPerDiv = 2e-4;
        s.channels[0].voltsPerDiv = 0.5;
        ASSERT_EQ(Set(s), SES_OK);
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK)
                << sweep << ": " << status_.message;
            SesFrameInfo info{};
            info.size = sizeof info;
            ASSERT_EQ(sesFrameInfo(session_, &info), SES_OK);
            EXPECT_EQ(info.recordLength, 10240u);
            // Half of the 10240 samples: the default trigger position is the middle of the record.
            EXPECT_EQ(info.triggerIndex, 5120u);
            EXPECT_EQ(info.forced, 0) << "a sine crosses 0 V";
            EXPECT_DOUBLE_EQ(info.sampleIntervalSeconds, 2e-7);  // 5 MS/s at 200 us/div
            EXPECT_EQ(info.settings.sweep, sweep);
            // A time in nanoseconds since the Unix epoch has to exceed this floor, which a clock
            // left at zero or one counting in microseconds would not.
            EXPECT_GT(info.utcNanoseconds, 1600000000LL * 1000000000LL);
            EXPECT_GE(info.monotonicSeconds, 0.0);
            // The frame crosses the trigger level (0 V: code 127) rising at
            // its trigger sample.
            const std::vector<uint16_t> codes = Codes(0);
            // Equality is allowed because the sine hardly moves in three samples. At 0 V it climbs
            // about 6283 V/s, so 0.6 us brings 3.8 mV, or a quarter of a code at 64 codes per
            // volt.
            EXPECT_LE(codes[info.triggerIndex - 3], 127);
            EXPECT_GE(codes[info.triggerIndex + 3], 127);
        }
    }
    SesFrameInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(sesFrameInfo(session_, &info), SES_OK);
    // Three sweeps with two frames each: changing the settings does not restart the count.
    EXPECT_EQ(info.number, 6u);
}

TEST_F(SessionTest, AutoSweepForcesAFrameOfASignalThatNeverCrosses) {
    const SimSignal dc = support::Dc(0.5);
    simSetSignal(0, SIM_CH1, &dc);
    Open();
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    SesFrameInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(sesFrameInfo(session_, &info), SES_OK);
    EXPECT_EQ(info.forced, 1);
    // The frame in volts, with its time axis from the trigger sample.
    std::vector<double> volts(10240), times(10240);
    ASSERT_EQ(sesFrameVolts(session_, 0, volts.data(), times.data(), 10240), SES_OK);
    // One code is 1/32 V at the default 1 V/div, so the volts may be off by one step of the
    // converter.
    EXPECT_NEAR(volts[100], 0.5, 1.0 / 32);
    EXPECT_EQ(times[info.triggerIndex], 0.0);
    EXPECT_DOUBLE_EQ(times[info.triggerIndex + 1], info.sampleIntervalSeconds);
    // A buffer one entry short is refused and not filled in part.
    EXPECT_EQ(sesFrameVolts(session_, 0, volts.data(), nullptr, 10239), SES_ERR_ARGUMENT);
}

struct NoFrameCase {
    const char *what;
    // Applied after a good frame was taken; an empty function keeps the settings of that frame.
    std::function<void(SesSettings &)> settings;
    int32_t fault;  // set after open, -1 none
    int32_t code;
    const char *message;
};

TEST_F(SessionTest, EachReasonWhyNoFrameComesIsToldAndNoStaleFrameStays) {
    const NoFrameCase cases[] = {
        {"a level beyond the swing in normal sweep",
         [](SesSettings &s) {
             s.sweep = SES_SWEEP_NORMAL;
             // The sine peaks at 1 V. A level of 2 V is two divisions up, code 127 + 64 = 191 and
             // still on the screen, so it is the signal that misses the level and not a clamped
             // level that decides.
             s.triggerLevelV = 2.0;
         },
         -1, SES_ERR_NO_TRIGGER,
         "no trigger: CH1 did not cross 2 V rising within 20000 polls at 1 V/div in normal "
         "sweep"},
        {"single sweep without a crossing",
         [](SesSettings &s) {
             s.sweep = SES_SWEEP_SINGLE;
             // Below the sine's lowest point of -1 V, so no falling edge reaches it.
             s.triggerLevelV = -1.5;
             s.slope = SES_SLOPE_FALLING;
         },
         -1, SES_ERR_NO_TRIGGER, "did not cross -1.5 V falling"},
        {"a capture that never completes", [](SesSettings &) {}, SIM_FAULT_CAPTURE_STUCK,
         SES_ERR_CAPTURE_STUCK,
         "capture never completes: the device reports a capture under way (state 1) within "
         "20000 polls; the trigger came but the frame did not"},
        {"a device unplugged", [](SesSettings &) {}, SIM_FAULT_UNPLUGGED, SES_ERR_DEVICE_GONE,
         "device gone: device 0 no longer answers a device search, after 1 frame; is it still "
         "plugged in?"},
        {"a device gone at its readout", [](SesSettings &) {}, SIM_FAULT_GONE_AT_READOUT,
         SES_ERR_DEVICE_GONE, "device gone: device 0 no longer answers a device search"},
        {"frames that cannot be read", [](SesSettings &) {}, SIM_FAULT_READ_FAILS,
         SES_ERR_READ_FAILED,
         "no frame: the device reports a complete frame (state 2) that could not be read"},
    };
    for (const NoFrameCase &c : cases) {
        // The test framework runs SetUp once per test, so the loop calls it again to reset the
        // simulator; a fault from one case could otherwise carry over into the next.
        SetUp();
        Open();
        // This frame gives the later checks something stale to catch, and it is the "1 frame" in
        // the message for the unplugged device.
        ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << c.what;  // a good frame first
        SesSettings s = Settings();
        c.settings(s);
        ASSERT_EQ(Set(s), SES_OK) << c.what;
        if (c.fault >= 0) simSetFault(0, c.fault, 1);
        EXPECT_EQ(sesAcquire(session_, 0.0, &status_), c.code) << c.what << ": "
                                                              << status_.message;
        EXPECT_EQ(status_.code, c.code);
        EXPECT_NE(std::string(status_.message).find(c.message), std::string::npos)
            << c.what << ": " << status_.message;
        // The good frame before is not handed out as if it were this one.
        SesFrameInfo info{};
        info.size = sizeof info;
        EXPECT_EQ(sesFrameInfo(session_, &info), SES_ERR_STATE) << c.what;
        uint16_t codes[SDK_FRAME_BUFFER_WORDS];
        EXPECT_EQ(sesFrameCodes(session_, 0, codes, SDK_FRAME_BUFFER_WORDS), SES_ERR_STATE);
        sesClose(session_, nullptr);
        // Cleared so that TearDown does not close the same session twice.
        session_ = nullptr;
    }
}

TEST_F(SessionTest, AWallClockTimeoutEndsTheWaitForATrigger) {
    Open(SES_TIMING_WALL);
    SesSettings s = Settings();
    s.sweep = SES_SWEEP_NORMAL;
    s.triggerLevelV = 3.0;
    ASSERT_EQ(Set(s), SES_OK);
    const auto start = std::chrono::steady_clock::now();
    // The sine stays below 3 V, so the timeout ends the wait. Only the lower bound is checked,
    // because a busy machine may take longer.
    EXPECT_EQ(sesAcquire(session_, 0.05, &status_), SES_ERR_NO_TRIGGER) << status_.message;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.05);
    EXPECT_EQ(sesAcquire(session_, -1.0, &status_), SES_ERR_ARGUMENT);
}

// ---- Roll and state across modes ---------------------------------------------------

TEST_F(SessionTest, RollOnTheDeviceClockSamplesAMovingSignal) {
    const SimSignal slow = Signal({.waveform = SIM_WAVE_SINE, .hz = 2.0, .vpp = 2.0});
    simSetSignal(0, SIM_CH1, &slow);
    Open(SES_TIMING_DEVICE);
    SesSettings s = Settings();
    s.displayMode = SES_MODE_ROLL;
    s.secondsPerDiv = 0.1;
    s.channels[0].voltsPerDiv = 0.5;
    ASSERT_EQ(Set(s), SES_OK);
    const double clockBefore = simGetClock();
    ASSERT_EQ(sesRoll(session_, 1, &status_), SES_OK) << status_.message;
    // A second call continues the roll: 1 + 249 points make the 250 counted below.
    ASSERT_EQ(sesRoll(session_, 249, &status_), SES_OK) << status_.message;
    SesRollState roll{};
    roll.size = sizeof roll;
    ASSERT_EQ(sesRollInfo(session_, &roll), SES_OK);
    EXPECT_EQ(roll.pointsTaken, 250u);
    // A division holds 50 roll points, so 0.1 s/div gives one point every 2 ms.
    EXPECT_DOUBLE_EQ(roll.pointIntervalSeconds, 0.002);
    // One point interval of the device's clock per point: 0.5 s, a whole
    // period of the 2 Hz sine, not one frozen instant.
    EXPECT_NEAR(simGetClock() - clockBefore, 0.5, 0.01);
    // The newest point sits at the end of the buffer and older ones before it, so 250 points fill
    // the last 250 places and the start still holds gaps.
    const uint16_t *newest = roll.codes[0] + SES_ROLL_POINTS - 250;
    const uint16_t *end = roll.codes[0] + SES_ROLL_POINTS;
    const auto [lo, hi] = std::minmax_element(newest, end);
    EXPECT_GT(*hi - *lo, 100) << "2 Vpp at 0.5 V/div is 128 codes";
    EXPECT_EQ(roll.codes[0][0], 300) << "no point yet: a gap";
    // The roll's points are measured at the point interval.
    SesMeasurement m{};
    m.size = sizeof m;
    ASSERT_EQ(sesMeasure(session_, 0, &m, &status_), SES_OK) << status_.message;
    // Two fewer than the points taken, just as a frame of 10240 samples is measured over 10238.
    EXPECT_EQ(m.samples, 248u);
    EXPECT_EQ(m.sampleIntervalSeconds, 0.002);
    EXPECT_NEAR(m.vpp, 2.0, 0.1);
}

TEST_F(SessionTest, RollOnTheWallClockTakesPointsAsTimePasses) {
    simSetTimingMode(SIM_TIMING_REAL_TIME, 1.0);
    Open(SES_TIMING_WALL);
    SesSettings s = Settings();
    s.displayMode = SES_MODE_ROLL;
    s.secondsPerDiv = 1e-3;  // a point every 20 us
    ASSERT_EQ(Set(s), SES_OK);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(sesRoll(session_, 20, &status_), SES_OK) << status_.message;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SesRollState roll{};
    roll.size = sizeof roll;
    ASSERT_EQ(sesRollInfo(session_, &roll), SES_OK);
    EXPECT_EQ(roll.pointsTaken, 20u);
    // Twenty intervals of 20 us make 0.4 ms at the least; there is no upper limit, as the wall
    // clock depends on the machine's load.
    EXPECT_GE(seconds, 20 * 20e-6);
}

TEST_F(SessionTest, ARollStopsWhenTheDeviceGoes) {
    Open();
    SesSettings s = Settings();
    s.displayMode = SES_MODE_ROLL;
    s.secondsPerDiv = 0.1;
    ASSERT_EQ(Set(s), SES_OK);
    ASSERT_EQ(sesRoll(session_, 10, &status_), SES_OK);
    simSetFault(0, SIM_FAULT_UNPLUGGED, 1);
    // The ten points in the message are those of the call before: the failing call adds none.
    EXPECT_EQ(sesRoll(session_, 10, &status_), SES_ERR_DEVICE_GONE);
    EXPECT_STREQ(status_.message,
                 "device gone: device 0 no longer answers a device search, after 10 roll "
                 "points; is it still plugged in?");
}

TEST_F(SessionTest, ModesRefuseTheOtherModesCallAndATriggeredAcquireAfterARollNeedsNoArming) {
    Open();
    SesSettings yt = Settings();
    yt.sweep = SES_SWEEP_NORMAL;  // a frame only with an armed trigger
    ASSERT_EQ(Set(yt), SES_OK);
    EXPECT_EQ(sesRoll(session_, 1, &status_), SES_ERR_STATE);
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;

    SesSettings roll = yt;
    roll.displayMode = SES_MODE_ROLL;
    roll.secondsPerDiv = 0.1;
    ASSERT_EQ(Set(roll), SES_OK);
    EXPECT_EQ(sesAcquire(session_, 0.0, &status_), SES_ERR_STATE);
    // Autoset needs triggered frames too, so it is refused in roll mode just like the acquire.
    EXPECT_EQ(sesAutoset(session_, SES_AUTOSET_FIT, 0, nullptr, &status_), SES_ERR_STATE);
    ASSERT_EQ(sesRoll(session_, 30, &status_), SES_OK) << status_.message;

    // Back to Y-T, normal sweep: no call but the acquire.
    ASSERT_EQ(Set(yt), SES_OK);
    // The simulator's own count of frames read is compared, which shows that the frame came from
    // the device and is not one kept from before the roll.
    SimSettings before{};
    simGetSettings(0, &before);
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    SimSettings after{};
    simGetSettings(0, &after);
    EXPECT_GT(after.framesRead, before.framesRead);
    // And once more into roll and back, within the same settings objects.
    ASSERT_EQ(Set(roll), SES_OK);
    ASSERT_EQ(sesRoll(session_, 5, &status_), SES_OK);
    ASSERT_EQ(Set(yt), SES_OK);
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
}

// ---- Traces ------------------------------------------------------------------------

TEST_F(SessionTest, TracesShowAGroundedChannelOnItsGroundLineAndXyPoints) {
    Open();
    SesTraces traces{};
    traces.size = sizeof traces;
    EXPECT_EQ(sesTraces(session_, &traces, &status_), SES_ERR_STATE);
    SesSettings s = Settings();
    s.channels[1].coupling = SES_COUPLING_GND;
    s.channels[1].positionDiv = -2.0;  // zero level 192: the line at code 63
    ASSERT_EQ(Set(s), SES_OK);
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    ASSERT_EQ(sesTraces(session_, &traces, &status_), SES_OK) << status_.message;
    // Position -2 moves the zero level to 128 + 2 x 32 = 192, and 255 - 192 = 63. A grounded
    // channel has to show that code at each point, in both kinds of trace.
    for (uint16_t point : traces.display[1]) ASSERT_EQ(point, 63);
    for (uint16_t point : traces.xy[1]) ASSERT_EQ(point, 63);
    EXPECT_EQ(traces.enabled[0], 1);
    const auto [lo, hi] = std::minmax_element(std::begin(traces.display[0]),
                                              std::end(traces.display[0]));
    EXPECT_GT(*hi, *lo);
    std::vector<uint16_t> trace(32768);
    uint32_t written = 0;
    ASSERT_EQ(sesTraceCodes(session_, 0, trace.data(), 32768, &written), SES_OK);
    EXPECT_EQ(written, 10240u);

    // At the fastest time bases the trace is rebuilt to 32768 entries.
    s.secondsPerDiv = 4e-8;
    s.recordLength = 32768;
    ASSERT_EQ(Set(s), SES_OK);
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    ASSERT_EQ(sesTraces(session_, &traces, &status_), SES_OK) << status_.message;
    ASSERT_EQ(sesTraceCodes(session_, 0, trace.data(), 32768, &written), SES_OK);
    EXPECT_EQ(written, 32768u);
    // The buffer must hold the whole trace, whose length depends on the settings: 10240 entries
    // before, 32768 now. One entry short is refused.
    EXPECT_EQ(sesTraceCodes(session_, 0, trace.data(), 32767, &written), SES_ERR_ARGUMENT);
}

// ---- Autoset --------------------------------------------------------------------

TEST_F(SessionTest, TheFramingAutosetMakesTheSettingsWhatItChose) {
    // The offset moves the swing to 0 V .. 1 V, so the middle of the trace, 0.5 V, differs from
    // the default trigger level of 0 V.
    const SimSignal sine =
        Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 1.0, .offsetV = 0.5});
    simSetSignal(0, SIM_CH1, &sine);
    Open();
    SesSettings s = Settings();
    s.channels[1].enabled = 0;
    ASSERT_EQ(Set(s), SES_OK);
    SesAutosetResult result{};
    result.size = sizeof result;
    ASSERT_EQ(sesAutoset(session_, SES_AUTOSET_FIT, 0, &result, &status_), SES_OK)
        << status_.message;
    EXPECT_EQ(result.kind, SES_AUTOSET_FIT);
    EXPECT_EQ(result.channel[0].outcome, 0);  // framed
    EXPECT_EQ(result.channel[1].outcome, 1);  // off
    EXPECT_EQ(result.triggerLevelChosen, 1);
    EXPECT_NEAR(result.triggerLevelV, 0.5, 0.05) << "the middle of the trace";
    const SesSettings chosen = Settings();
    // Compared exactly: the settings have to hold the very values that autoset reported, so that a
    // caller can use either.
    EXPECT_EQ(chosen.channels[0].voltsPerDiv, result.channel[0].voltsPerDiv);
    EXPECT_EQ(chosen.channels[0].positionDiv, result.channel[0].positionDiv);
    EXPECT_EQ(chosen.secondsPerDiv, result.secondsPerDiv);
    EXPECT_EQ(chosen.triggerLevelV, result.triggerLevelV);
    SesRecords records{};
    records.size = sizeof records;
    sesGetSettings(session_, nullptr, &records);
    EXPECT_EQ(records.zeroLevel[0], result.channel[0].zeroLevel);
    EXPECT_EQ(records.timeDiv, result.timeDiv);
    // The frames come at those settings, on the middle of the trace.
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    SesFrameInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(sesFrameInfo(session_, &info), SES_OK);
    EXPECT_EQ(info.forced, 0);
    SesAutosetResult again{};
    again.size = sizeof again;
    // The last autoset's result stays available after frames have been taken.
    ASSERT_EQ(sesAutosetInfo(session_, &again), SES_OK);
    EXPECT_EQ(again.triggerLevelV, result.triggerLevelV);
}

TEST_F(SessionTest, AutosetKeepsPositionsAndTriggerLevelWhenTold) {
    const SimSignal sine =
        Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 1.0, .offsetV = 0.5});
    simSetSignal(0, SIM_CH1, &sine);
    Open();
    SesSettings s = Settings();
    s.channels[0].positionDiv = 1.5;
    // Inside the sine's swing of 0 V .. 1 V but away from its middle, so a level chosen by autoset
    // would show.
    s.triggerLevelV = 0.25;
    ASSERT_EQ(Set(s), SES_OK);
    SesAutosetResult result{};
    result.size = sizeof result;
    ASSERT_EQ(sesAutoset(session_, SES_AUTOSET_FIT,
                         SES_AUTOSET_KEEP_POSITIONS | SES_AUTOSET_KEEP_TRIGGER_LEVEL, &result,
                         &status_),
              SES_OK);
    const SesSettings kept = Settings();
    EXPECT_EQ(kept.channels[0].positionDiv, 1.5);
    EXPECT_EQ(kept.triggerLevelV, 0.25);
    EXPECT_EQ(result.triggerLevelChosen, 0);
    // At the default 1 V/div the 1 Vpp sine fills just one division, so a framing autoset has to
    // pick another step.
    EXPECT_NE(kept.channels[0].voltsPerDiv, 1.0) << "the volts/div is autoset's";
}

TEST_F(SessionTest, TheSdksAutosetReportsWhatItFound) {
    Open();
    SesAutosetResult result{};
    result.size = sizeof result;
    ASSERT_EQ(sesAutoset(session_, SES_AUTOSET_SDK, 0, &result, &status_), SES_OK)
        << status_.message;
    EXPECT_EQ(result.kind, SES_AUTOSET_SDK);
    EXPECT_EQ(result.channel[0].foundSignal, 1);
    EXPECT_EQ(result.triggerLevelChosen, 0);
    const SesSettings chosen = Settings();
    EXPECT_EQ(chosen.channels[0].voltsPerDiv, result.channel[0].voltsPerDiv);
    EXPECT_EQ(chosen.secondsPerDiv, result.secondsPerDiv);
    EXPECT_EQ(sesAutoset(session_, 5, 0, &result, &status_), SES_ERR_ARGUMENT);
}

// ---- Measurements ---------------------------------------------------------------

TEST_F(SessionTest, AFrameIsMeasuredPerChannelAndInPhase) {
    // CH2 runs a quarter period behind CH1. The measured phase counts a lag of CH2 as positive, so
    // -90 degrees here reads as +90 below, and the delay is 90/360 of 1 ms = 250 us.
    const SimSignal lagging =
        Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0, .phaseDegrees = -90.0});
    simSetSignal(0, SIM_CH2, &lagging);
    Open();
    SesMeasurement m{};
    m.size = sizeof m;
    EXPECT_EQ(sesMeasure(session_, 0, &m, &status_), SES_ERR_STATE);
    SesSettings s = Settings();
    s.channels[0].voltsPerDiv = 0.5;
    s.channels[1].voltsPerDiv = 0.5;
    // 10240 samples at 1000 per division span a little over ten periods of the sine.
    s.secondsPerDiv = 1e-3;
    ASSERT_EQ(Set(s), SES_OK);
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK);
    ASSERT_EQ(sesMeasure(session_, 0, &m, &status_), SES_OK) << status_.message;
    EXPECT_EQ(m.samples, 10238u);
    EXPECT_NEAR(m.values[11].value, 1000.0, 5.0);  // MEAS_FREQUENCY
    EXPECT_EQ(m.values[11].status, 0);
    EXPECT_NEAR(m.vpp, 2.0, 0.1);
    SesValue delay{}, phase{};
    ASSERT_EQ(sesMeasurePhase(session_, &delay, &phase, &status_), SES_OK) << status_.message;
    EXPECT_NEAR(phase.value, 90.0, 3.0);
    EXPECT_NEAR(delay.value, 250e-6, 10e-6);
    // A channel that does not exist is an argument error, while a real channel without data in the
    // frame is a state error, as CH2 gets below.
    EXPECT_EQ(sesMeasure(session_, 2, &m, &status_), SES_ERR_ARGUMENT);
    s.channels[1].enabled = 0;
    ASSERT_EQ(Set(s), SES_OK);
    // A new frame is needed: what counts is whether the channel was on when the frame was taken.
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK);
    EXPECT_EQ(sesMeasure(session_, 1, &m, &status_), SES_ERR_STATE);
    EXPECT_STREQ(status_.message, "CH2 was off in the frame");
}

// ---- Recording ---------------------------------------------------------------------

class SessionRecordingTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        folder_ = fs::temp_directory_path() /
                  ("ses_record_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by a run that ended early have to go, because a recording refuses a file that
        // already exists.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The session closes first, so that a recording still open lets go of its files before the
        // folder is removed.
        SessionTest::TearDown();
        fs::remove_all(folder_);
    }
    nlohmann::json Meta(const std::string &stem) {
        std::ifstream in(folder_ / (stem + ".meta.json"));
        // A missing or broken file makes the parser throw, which the test framework reports as a
        // failure of the test.
        return nlohmann::json::parse(in);
    }
    std::size_t Lines(const fs::path &path) {
        std::ifstream in(path);
        // Counts newline characters, so the header line counts too, and a last line without a
        // newline would not. A missing file gives 0.
        return static_cast<std::size_t>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
    fs::path folder_;
};

TEST_F(SessionRecordingTest, FramesAreRecordedWithOneMetadataLayoutAndTheRealTriggerLevel) {
    const SimSignal sine =
        Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 1.0, .offsetV = 0.5});
    simSetSignal(0, SIM_CH1, &sine);
    Open();
    SesAutosetResult result{};
    result.size = sizeof result;
    ASSERT_EQ(sesAutoset(session_, SES_AUTOSET_FIT, 0, &result, &status_), SES_OK);
    // The later check of the recorded level tells something only if autoset moved it away from the
    // default 0 V.
    ASSERT_NE(result.triggerLevelV, 0.0);
    const SesMetadataItem extra[] = {{"program", "session test"}};
    SesRecordOptions options{sizeof options, SES_FORMAT_CSV, 0, 0, extra, 1, 0};
    const std::string path = (folder_ / "run.csv").string();
    ASSERT_EQ(sesRecordStart(session_, path.c_str(), &options, &status_), SES_OK)
        << status_.message;
    // Settings stay as the file says while it is open.
    SesSettings s = Settings();
    s.channels[0].voltsPerDiv = 5.0;
    EXPECT_EQ(Set(s), SES_ERR_STATE);
    EXPECT_EQ(sesAutoset(session_, SES_AUTOSET_FIT, 0, nullptr, &status_), SES_ERR_STATE);
    EXPECT_EQ(sesRecordStart(session_, path.c_str(), &options, &status_), SES_ERR_STATE);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK);
    SesRecordSummary summary{};
    summary.size = sizeof summary;
    ASSERT_EQ(sesRecordStop(session_, &summary, &status_), SES_OK) << status_.message;
    EXPECT_EQ(summary.framesWritten, 3u);
    // The header and one line for each of the three frames.
    EXPECT_EQ(Lines(folder_ / "run.frames.csv"), 4u);

    const nlohmann::json meta = Meta("run");
    const nlohmann::json &m = meta["metadata"];
    const std::vector<std::string> keys = {
        "mode", "timebase", "sample_rate", "record_length", "trigger.source", "trigger.slope",
        "trigger.level", "trigger.position_percent", "sweep", "interpolation", "autoset",
        "timing", "calibration.ch1_gain_word", "calibration.ch2_gain_word", "ch1.vdiv",
        "ch1.coupling", "ch1.zero_code", "ch2.vdiv", "program"};
    for (const std::string &key : keys) EXPECT_TRUE(m.contains(key)) << key << " in " << meta;
    EXPECT_EQ(m["trigger.source"], "CH1");
    EXPECT_EQ(m["autoset"], "yes");
    EXPECT_EQ(m["timing"], "instant");
    EXPECT_EQ(m["calibration.ch1_gain_word"], "10120");
    EXPECT_EQ(m["program"], "session test");
    // One set of levels: the 0 V line as the code from the bottom that the
    // files' own scale gives.
    EXPECT_FALSE(m.contains("ch1.zero_level"));
    // The zero code is written twice, as text in the metadata and as a number in the channel's own
    // section, and the two have to agree.
    for (int ch = 0; ch < 2; ++ch) {
        const std::string key = "ch" + std::to_string(ch + 1) + ".zero_code";
        EXPECT_EQ(m[key], std::to_string(static_cast<int>(meta["channels"][ch]["zero_code"])))
            << key;
    }
    // Autoset settled on 400 us/div, as 1000 samples / 400 us = 2.5 MS/s; the record then holds
    // about four periods of the sine.
    EXPECT_EQ(m["sample_rate"], "2.5 MS/s");
    // The level the frames were taken at, not the 0 V before autoset.
    EXPECT_NE(m["trigger.level"], "0 V");
    EXPECT_NE(std::string(m["trigger.level"]).find(" mV"), std::string::npos) << m["trigger.level"];
    // All 64 calibration words go with the run.
    ASSERT_TRUE(meta.contains("calibration"));
    EXPECT_EQ(meta["calibration"].size(), 64u);
    EXPECT_EQ(meta["calibration"][40], 10120);
}

TEST_F(SessionRecordingTest, RollPointsAreRecordedAsAStreamAndAnExistingFileIsKept) {
    Open();
    SesSettings s = Settings();
    s.displayMode = SES_MODE_ROLL;
    s.secondsPerDiv = 0.1;
    s.channels[1].enabled = 0;
    ASSERT_EQ(Set(s), SES_OK);
    SesRecordOptions options{sizeof options, SES_FORMAT_CSV, 0, 0, nullptr, 0, 0};
    const std::string path = (folder_ / "roll.csv").string();
    ASSERT_EQ(sesRecordStart(session_, path.c_str(), &options, &status_), SES_OK)
        << status_.message;
    ASSERT_EQ(sesRoll(session_, 700, &status_), SES_OK) << status_.message;
    SesRecordSummary summary{};
    summary.size = sizeof summary;
    ASSERT_EQ(sesRecordStop(session_, &summary, &status_), SES_OK) << status_.message;
    EXPECT_EQ(summary.pointsTaken, 700u);
    EXPECT_EQ(summary.pointsWritten, 700u);
    EXPECT_EQ(summary.framesLost, 0u);
    EXPECT_EQ(summary.framesWritten, 2u) << "a block of 500 and the last 200";
    EXPECT_GT(summary.seconds, 0.0);
    // For a roll the rate counts points, not the two blocks they were written in.
    EXPECT_DOUBLE_EQ(summary.framesPerSecond, 700.0 / summary.seconds);
    // The header and one line per point, in the file at the given path itself.
    EXPECT_EQ(Lines(path), 701u);
    const nlohmann::json meta = Meta("roll");
    EXPECT_EQ(meta["metadata"]["mode"], "roll");
    // One sample rate: the roll points' (one every 2 ms at 100 ms/div), as the file's own.
    EXPECT_EQ(meta["metadata"]["sample_rate"], "500 S/s");
    EXPECT_DOUBLE_EQ(meta["sample_interval_s"], 0.002);

    // A caller built against the first layout of the summary gets its fields alone.
    SesRecordSummary first{};
    // The size ends the structure just before framesLost, as for a caller that does not know that
    // field. The 99 is a marker: if the session wrote past the stated size, it would be
    // overwritten.
    first.size = offsetof(SesRecordSummary, framesLost);
    first.framesLost = 99;
    ASSERT_EQ(sesRecordStart(session_, (folder_ / "again.csv").c_str(), &options, &status_),
              SES_OK);
    ASSERT_EQ(sesRoll(session_, 10, &status_), SES_OK) << status_.message;
    ASSERT_EQ(sesRecordStop(session_, &first, &status_), SES_OK) << status_.message;
    // The recording counts from its own start, so the 700 points rolled before it are not
    // included.
    EXPECT_EQ(first.pointsTaken, 10u);
    EXPECT_EQ(first.framesLost, 99u);
    EXPECT_EQ(first.size, offsetof(SesRecordSummary, framesLost));

    EXPECT_EQ(sesRecordStart(session_, path.c_str(), &options, &status_), SES_ERR_RECORDING);
    EXPECT_EQ(status_.detail, 2);  // REC_ERR_EXISTS
    // The refused start left no recording open, so there is nothing to stop.
    EXPECT_EQ(sesRecordStop(session_, &summary, &status_), SES_ERR_STATE);
}

}  // namespace
