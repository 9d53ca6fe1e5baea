// The session over the SDK's modules with the scripted fake as their driver:
// what the device is sent, in which order, when the session arms a capture
// by itself, and the readout failures that only a scripted device shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_session.h>
#include "driver/driver_table.h"
#include "session/device_link.h"
#include "tests/support/fake_driver.h"

namespace {

using fake::FakeDriver;

// Each test calls the session's C interface and then reads the fake driver's call log to check
// which calls were made, in what order and how often. The fixture resets the fake and installs the
// link before it opens the session, so opening already runs through both. The link's clock is the
// variable below, which moves on only when the session sleeps, so thousands of polls take no real
// time. Tests clear the log just before the step they count.
double gClock = 0.0;

// The session's link to the device, through the fake as well.
const ses::DeviceLink kFakeLink{
    [](uint16_t device) -> uint32_t {
        // The call wants a pointer to write through, but the session gets the function's return
        // value, cut to its low 16 bits; what lands in state is dropped.
        uint32_t state = 0;
        return sdk::Driver().drvGetCaptureState(device, &state) & 0xFFFFu;
    },
    [](uint16_t) -> uint32_t { return 0; },
    []() { return gClock; },
    [](double seconds) { gClock += seconds; },
    []() { return true; },
};

class SessionFakeDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::StartAfresh();
        gClock = 0.0;
        // The link is shared by the whole program, so the one it replaces is kept for TearDown to
        // put back; otherwise later tests would run on this clock.
        previous_ = ses::InstallLink(kFakeLink);
        SesOpenOptions options{sizeof(SesOpenOptions), 0, 0, SES_TIMING_DEVICE, 0};
        ASSERT_EQ(sesOpen(&options, &session_, &status_), SES_OK) << status_.message;
        FakeDriver::Get().ClearCalls();
    }
    void TearDown() override {
        // The session closes first, while the link it was opened with is still in place.
        sesClose(session_, nullptr);
        ses::InstallLink(previous_);
    }

    std::vector<std::string> Names() const { return FakeDriver::Get().CallNames(); }

    static long Count(const std::vector<std::string> &names, const std::string &name) {
        return std::count(names.begin(), names.end(), name);
    }

    SesSettings Settings() const {
        SesSettings s{};
        s.size = sizeof s;
        sesGetSettings(session_, &s, nullptr);
        return s;
    }

    SesSession *session_ = nullptr;
    SesStatus status_{};
    ses::DeviceLink previous_{};
};

TEST_F(SessionFakeDriverTest, TheFirstAcquireSendsTheRecordsArmsAndPollsUntilTheFrame) {
    SesSettings s = Settings();
    s.channels[0].voltsPerDiv = 0.5;
    s.channels[1].voltsPerDiv = 2.0;
    s.channels[1].coupling = SES_COUPLING_AC;
    s.triggerSource = SES_SOURCE_CH2;
    s.sweep = SES_SWEEP_NORMAL;
    ASSERT_EQ(sesSetSettings(session_, &s, &status_), SES_OK);
    EXPECT_TRUE(Names().empty()) << "settings reach the device at the acquire";

    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    const std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 9u);
    const std::vector<std::string> apply(names.begin(), names.begin() + 8);
    EXPECT_EQ(apply, (std::vector<std::string>{
                         "drvPreSetVoltage", "drvSetVoltageAndCoupling", "drvSetOffset",
                         "drvGetDeviceVariant", "drvSetTriggerAndRate", "drvSetFilt",
                         "drvCaptureStart", "drvTriggerEnabled"}));
    const fake::DriverCall voltage = FakeDriver::Get().CallsNamed("drvSetVoltageAndCoupling")[0];
    // 5 and 7 are places in the volts/div series counted from 0: 10 mV is 0, 500 mV is 5 and 2 V
    // is 7.
    EXPECT_EQ(voltage.args, (std::vector<uint64_t>{5, 7, SDK_COUPLING_DC, SDK_COUPLING_AC,
                                                   SDK_TRIGGER_SOURCE_CH2}));
    EXPECT_EQ(Count(names, "drvReadData"), 1);
    // After the frame the device is searched: a readout of a device that went
    // away is no frame.
    EXPECT_EQ(names.back(), "drvSearchDevice");

    // The next frame needs no new settings and no arming: the acquisition
    // cycle started the next capture.
    FakeDriver::Get().ClearCalls();
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    const std::vector<std::string> next = Names();
    EXPECT_EQ(Count(next, "drvSetVoltageAndCoupling"), 0);
    EXPECT_EQ(next.front(), "drvGetCaptureState");
}

TEST_F(SessionFakeDriverTest, AfterARollTheNextTriggeredAcquireArmsByItself) {
    SesSettings yt = Settings();
    yt.sweep = SES_SWEEP_NORMAL;
    SesSettings roll = yt;
    roll.displayMode = SES_MODE_ROLL;
    roll.secondsPerDiv = 0.1;
    ASSERT_EQ(sesSetSettings(session_, &yt, &status_), SES_OK);
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK);
    ASSERT_EQ(sesSetSettings(session_, &roll, &status_), SES_OK);
    FakeDriver::Get().ClearCalls();
    ASSERT_EQ(sesRoll(session_, 3, &status_), SES_OK) << status_.message;
    EXPECT_EQ(Count(Names(), "drvCaptureStart"), 0) << "roll mode starts no capture";
    EXPECT_EQ(Count(Names(), "drvTriggerEnabled"), 0);

    ASSERT_EQ(sesSetSettings(session_, &yt, &status_), SES_OK);
    FakeDriver::Get().ClearCalls();
    ASSERT_EQ(sesAcquire(session_, 0.0, &status_), SES_OK) << status_.message;
    const std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 8u);
    // Places 6 and 7 are those of the arming calls in the first acquire's list too: six calls of
    // setup come first, so the capture starts with the new settings in force.
    EXPECT_EQ(names[6], "drvCaptureStart");
    EXPECT_EQ(names[7], "drvTriggerEnabled");
}

TEST_F(SessionFakeDriverTest, AFrameThatIsCompleteButNeverReadsIsAReadFailure) {
    // The frame is reported complete while its readout returns 0, so the wait runs to its limit of
    // 20000 polls. One search per 100 polls makes 200, which means the search at the end is one of
    // the 200 and not an extra one.
    FakeDriver::Get().SetCaptureState(2);
    FakeDriver::Get().SetResult("drvReadData", 0);
    EXPECT_EQ(sesAcquire(session_, 0.0, &status_), SES_ERR_READ_FAILED);
    EXPECT_STREQ(status_.message,
                 "no frame: the device reports a complete frame (state 2) that could not be "
                 "read within 20000 polls");
    // The device was searched every 100 polls and at the end.
    EXPECT_EQ(Count(Names(), "drvSearchDevice"), 200);
}

TEST_F(SessionFakeDriverTest, ARollWhoseReadoutsKeepFailingIsAReadFailure) {
    SesSettings roll = Settings();
    roll.displayMode = SES_MODE_ROLL;
    roll.secondsPerDiv = 0.1;
    ASSERT_EQ(sesSetSettings(session_, &roll, &status_), SES_OK);
    // The device search keeps its normal answer, so the failure is told as a readout failure and
    // not as a device gone.
    FakeDriver::Get().SetResult("drvReadData", 0);
    EXPECT_EQ(sesRoll(session_, 5, &status_), SES_ERR_READ_FAILED);
    EXPECT_STREQ(status_.message,
                 "readout failed: device 0 answers a device search, but 100 readouts in a row "
                 "failed, after 0 roll points");
    SesRollState state{};
    state.size = sizeof state;
    ASSERT_EQ(sesRollInfo(session_, &state), SES_OK);
    EXPECT_EQ(state.pointsTaken, 0u);
    // The gap value 300 lies above the highest screen code, 255, so an unfilled place cannot pass
    // for a sample.
    for (uint16_t code : state.codes[0]) ASSERT_EQ(code, 300) << "no made-up points";
}

TEST_F(SessionFakeDriverTest, ADeviceThatStopsAnsweringBetweenPollsIsGone) {
    SesSettings s = Settings();
    s.sweep = SES_SWEEP_NORMAL;
    ASSERT_EQ(sesSetSettings(session_, &s, &status_), SES_OK);
    FakeDriver::Get().SetCaptureState(0);  // no trigger yet
    // With state 0 the session goes on waiting, and the failing search ends that wait: one search
    // in the log, against 200 for a wait that runs to its limit.
    FakeDriver::Get().SetResult("drvSearchDevice", 0);
    EXPECT_EQ(sesAcquire(session_, 0.0, &status_), SES_ERR_DEVICE_GONE);
    EXPECT_EQ(Count(Names(), "drvSearchDevice"), 1) << "noticed at the 100th poll";
}

}  // namespace
