/*
 * Polls sdGetData against a fake driver and checks the driver calls made, their order, the result,
 * and what is left in the frame buffers, the caller's settings and the shared state. PollIn clears
 * the call log, queues one capture state, polls and returns the call names, which the tests
 * compare with lists joined from kReadout and kSwitch. The alternate-trigger toggle and the auto
 * poll counter live in sdk::State and carry over between polls, so table tests that poll call
 * StartCase before each row. The readout wait is also tested on its own through sdGetDataSleep.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sdk/acquisition/acquisition_fixture.h"

namespace {

using acqtest::Address;
using acqtest::FrameBuffer;
using Names = std::vector<std::string>;

// Handed through sdGetData to drvSetOffset as its last argument, where the alternate-trigger test
// looks for this easily recognised value.
constexpr uint32_t kOffsetArg = 0xDEADBEEF;

// The calls of one readout after the capture state has been asked.
const Names kReadout = {"drvGetReadParams", "drvReadData", "drvCaptureStart",
                        "drvTriggerEnabled"};
// The alternate-trigger switch re-programs trigger, filter and offsets.
const Names kSwitch = {"drvGetDeviceVariant", "drvSetTriggerAndRate", "drvSetFilt",
                       "drvSetOffset"};

Names Join(std::initializer_list<Names> parts) {
    Names all;
    for (const Names &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class AcquisitionCycleTest : public acqtest::AcquisitionTest {
protected:
    // The 6 and 7 are passed on to drvSetOffset during a channel switch. Poll leaves the call log
    // alone, so calls add up over several polls unless a test clears them.
    uint16_t Poll(uint16_t singleArm = 0, uint16_t device = 1) {
        return sdGetData(device, 6, 7, ch1.data(), ch2.data(), &control, &trigger, &levels,
                         kOffsetArg, singleArm);
    }
    // Polls once with the capture state given and returns the calls it made.
    Names PollIn(uint32_t captureState, uint16_t singleArm = 0) {
        // Clearing first limits the returned names to this one poll. The poll's own result goes to
        // lastResult, since the return value is taken by the names.
        driver.ClearCalls();
        driver.QueueCaptureState(captureState);
        lastResult = Poll(singleArm);
        return driver.CallNames();
    }
    // Raw frames whose word i is i + base, so each index is recognisable.
    void DeliverRamps(uint16_t ch1Base, uint16_t ch2Base) {
        driver.SetFrameWriter([=](uint16_t *c1, uint16_t *c2, uint32_t n, const ControlData &,
                                  const LevelData &) {
            // The ramp repeats every 100 words: with base 200, word 3 and word 103 are both 203.
            for (uint32_t i = 0; i < n; ++i) {
                c1[i] = static_cast<uint16_t>(ch1Base + i % 100);
                c2[i] = static_cast<uint16_t>(ch2Base + i % 100);
            }
        });
    }

    // Puts the settings back after the base class has reset its own part. A poll with alternate
    // trigger rewrites control in place, so without this a row would start from the settings the
    // row before left behind.
    void StartCase() override {
        AcquisitionTest::StartCase();
        control = kControl;
        trigger = kTrigger;
        levels = kLevels;
        lastResult = 0;
    }

    // The order is trigger source, captured channels, time base, trigger position, buffer size,
    // alternate trigger. Tests that assign whole rows to control rely on it.
    static constexpr ControlData kControl{0, 2, 5, 50, 10, 0};
    // The values differ so that each can be traced into a driver call: 11, 22 and 33 go to
    // drvSetFilt and 44 to drvSetTriggerAndRate. The 0 is the sweep mode, auto.
    static constexpr TriggerData kTrigger{11, 22, 33, 0, 44};
    static constexpr LevelData kLevels{128, 128, 1, 2, 3};
    ControlData control{};
    TriggerData trigger{};
    LevelData levels{};
    uint16_t lastResult = 0;
};

// State 1 means that the capture is still running, and the high half of the word must not change
// that, hence 0x00070001. In this state the sweep mode, the alternate trigger and the single-arm
// request have no effect: the poll asks for the state and returns 1.
TEST_F(AcquisitionCycleTest, CaptureUnderWayTouchesNothing) {
    for (uint16_t sweep : {0, 1, 2, 3}) {
        for (uint32_t state : {1u, 0x00070001u}) {
            SCOPED_TRACE(::testing::Message() << "sweep " << sweep << ", state " << state);
            StartCase();
            // Start values other than 0, so that a stray reset of either one would show.
            sdk::State().altToggle = 1;
            sdk::State().autoPollCount = 3;
            control = {1, 2, 5, 50, 10, 1};
            trigger.triggerSweep = sweep;
            const ControlData controlBefore = control;
            const LevelData levelsBefore = levels;

            EXPECT_EQ(PollIn(state, 1), Names{"drvGetCaptureState"});
            EXPECT_EQ(lastResult, 1);
            EXPECT_EQ(std::memcmp(&control, &controlBefore, sizeof control), 0);
            EXPECT_EQ(std::memcmp(&levels, &levelsBefore, sizeof levels), 0);
            EXPECT_EQ(ch1, FrameBuffer());
            EXPECT_EQ(ch2, FrameBuffer());
            EXPECT_EQ(sdk::State().altToggle, 1);
            EXPECT_EQ(sdk::State().autoPollCount, 3);
            EXPECT_TRUE(fake::RecordedSleeps().empty());
        }
    }
}

TEST_F(AcquisitionCycleTest, CompleteFrameIsReadRestartedAndWaitedFor) {
    struct Row {
        const char *description;
        uint16_t bufferSize;
        uint32_t sleep;  // time base 20, trigger position 50
    };
    const Row rows[] = {{"short record waits 2 x h", 10, 100},
                        {"long record waits 6 x h", 0, 300}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        StartCase();
        control = {0, 2, 20, 50, row.bufferSize, 0};
        sdk::State().autoPollCount = 4;
        driver.SetReadParams(0x00AB00FF, 0x12345);  // the first reads as "none"
        DeliverRamps(100, 50);

        EXPECT_EQ(PollIn(0x00050002), Join({{"drvGetCaptureState"}, kReadout}));
        EXPECT_EQ(lastResult, 0);
        for (const fake::DriverCall &call : driver.Calls()) EXPECT_EQ(call.device, 1);
        const fake::DriverCall read = driver.CallsNamed("drvReadData")[0];
        // The first read parameter, 0x00AB00FF, arrives as 0 and the second unchanged. The capture
        // state is passed on whole, with its high half.
        EXPECT_EQ(read.args, (std::vector<uint64_t>{Address(ch1.data()), Address(ch2.data()),
                                                    Address(&control), Address(&levels),
                                                    0x00050002, 0, 0x12345}));
        // During the read the driver sees another size code in the same struct: 0 for the caller's
        // 10, and 3 for the caller's 0. The next check shows that the caller's own value is back
        // afterwards.
        EXPECT_EQ(read.bufferSizeSeen, row.bufferSize == 10 ? 0 : 3);
        EXPECT_EQ(control.bufferSize, row.bufferSize);
        EXPECT_EQ(fake::RecordedSleeps(), std::vector<uint32_t>{row.sleep});
        // A frame read sets the counter from 4 back to 0.
        EXPECT_EQ(sdk::State().autoPollCount, 0);

        // The wait falls between the next capture's start and its trigger.
        driver.SetLogSleeps(true);
        EXPECT_EQ(PollIn(2), (Names{"drvGetCaptureState", "drvGetReadParams", "drvReadData",
                                    "drvCaptureStart", "SleepMilliseconds",
                                    "drvTriggerEnabled"}));
        EXPECT_EQ(driver.CallsNamed("SleepMilliseconds")[0].args,
                  std::vector<uint64_t>{row.sleep});

        // Samples 0 and 1 repeat sample 2; the rest is the corrected frame.
        EXPECT_EQ((std::vector<uint16_t>(ch1.begin(), ch1.begin() + 4)),
                  (std::vector<uint16_t>{102, 102, 102, 103}));
        EXPECT_EQ((std::vector<uint16_t>(ch2.begin(), ch2.begin() + 4)),
                  (std::vector<uint16_t>{52, 52, 52, 53}));
    }
}

// After a readout the result is the toggle, so 1 has two meanings: a frame read with the toggle at
// 1, or a poll that read nothing. Alternate trigger is off here, so no row may change the toggle.
TEST_F(AcquisitionCycleTest, ResultIsTheToggleAfterAReadoutAndOneOtherwise) {
    struct Row {
        const char *description;
        uint16_t altToggle;
        uint32_t state;
        uint16_t sweep;
        uint16_t result;
    };
    const Row rows[] = {
        {"readout, toggle 0", 0, 2, 0, 0},
        {"readout, toggle left at 1", 1, 2, 0, 1},
        {"readout in state 0xFFFF", 0, 0xFFFF, 1, 0},
        {"auto poll", 0, 0, 0, 1},
        {"normal poll", 0, 0, 1, 1},
        {"single poll", 0, 0, 2, 1},
        {"under way", 0, 1, 3, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        StartCase();
        sdk::State().altToggle = row.altToggle;
        trigger.triggerSweep = row.sweep;
        PollIn(row.state);
        EXPECT_EQ(lastResult, row.result);
        EXPECT_EQ(sdk::State().altToggle, row.altToggle);
    }
}

// The first polls up to the limit only enable the trigger; the one after it forces the trigger
// instead. For time base 5 with a short record the limit is 5, so poll 6 is the first to force.
TEST_F(AcquisitionCycleTest, AutoSweepForcesTheTriggerOncePastThePollLimit) {
    struct Row {
        uint16_t timeDiv;
        uint16_t bufferSize;
        uint16_t limit;
    };
    // Only buffer size 10 takes the short-record limit; 0, 3 and 32 take the long one. Time bases
    // past 24 use the limits of the fast ones: 25 gives 10 for a long record, 0xFFFF gives 5 for a
    // short one.
    const Row rows[] = {
        {5, 10, 5},     {5, 0, 10},     {18, 10, 5},    {25, 32, 10},   {19, 10, 10},
        {19, 0, 20},    {20, 10, 20},   {20, 0, 30},    {21, 10, 40},   {21, 0, 50},
        {22, 10, 80},   {22, 0, 80},    {23, 10, 120},  {23, 0, 150},   {24, 10, 150},
        {24, 3, 250},   {0xFFFF, 10, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "timeDiv " << row.timeDiv << ", bufferSize " << row.bufferSize);
        StartCase();
        // Auto sweep returns before the alternate-trigger switch.
        control = {0, 2, row.timeDiv, 50, row.bufferSize, 1};
        trigger.triggerSweep = 0;
        for (uint16_t poll = 1; poll <= row.limit; ++poll) {
            ASSERT_EQ(PollIn(0), (Names{"drvGetCaptureState", "drvTriggerEnabled"}))
                << "poll " << poll;
            ASSERT_EQ(lastResult, 1);
        }
        // The counter stops at limit + 1 rather than growing, so each further poll without a
        // trigger forces again.
        for (int extra = 0; extra < 2; ++extra) {
            EXPECT_EQ(PollIn(0), (Names{"drvGetCaptureState", "drvForceTrigger"}));
            EXPECT_EQ(lastResult, 1);
            EXPECT_EQ(sdk::State().autoPollCount, row.limit + 1);
        }
        // A readout starts the count afresh.
        PollIn(2);
        EXPECT_EQ(sdk::State().autoPollCount, 0);
        EXPECT_EQ(PollIn(0), (Names{"drvGetCaptureState", "drvTriggerEnabled"}));
        // The toggle started at 0 and alternate trigger is on, so the single readout moved it to
        // 1. A switch on any of the auto polls would have shown here.
        EXPECT_EQ(sdk::State().altToggle, 1) << "only the readout switched channels";
    }
}

// The 100 polls stay below the limit of 150 for time base 24. Time base 5 allows only 5, so the
// very next poll is past the limit, and the counter is brought down to 6 instead of going on to
// 101.
TEST_F(AcquisitionCycleTest, ShorterPollLimitAfterATimeBaseChangeForcesAtOnce) {
    control = {0, 2, 24, 50, 10, 0};
    for (int poll = 0; poll < 100; ++poll) PollIn(0);
    EXPECT_EQ(sdk::State().autoPollCount, 100);
    control.timeDiv = 5;
    EXPECT_EQ(PollIn(0), (Names{"drvGetCaptureState", "drvForceTrigger"}));
    EXPECT_EQ(sdk::State().autoPollCount, 6);
}

// With no trigger, single sweep enables the trigger only when singleArm is set. It neither counts
// polls nor switches channels, so the counter stays at 3 and the toggle at 0.
TEST_F(AcquisitionCycleTest, SingleSweepArmsOnlyWhenAskedAndStillReadsFrames) {
    trigger.triggerSweep = 2;
    control.altTrigger = 1;
    sdk::State().autoPollCount = 3;
    EXPECT_EQ(PollIn(0, 0), Names{"drvGetCaptureState"});
    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(PollIn(0, 1), (Names{"drvGetCaptureState", "drvTriggerEnabled"}));
    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(sdk::State().autoPollCount, 3);
    EXPECT_EQ(sdk::State().altToggle, 0);

    // A complete frame is read without any arming request, and only now does the alternate trigger
    // switch channels and the counter return to 0.
    EXPECT_EQ(PollIn(2, 0), Join({{"drvGetCaptureState"}, kSwitch, kReadout}));
    EXPECT_EQ(sdk::State().autoPollCount, 0);
}

// Normal sweep without a trigger issues one start of its own and then the start and enable that
// also end a readout. Nothing is read, so the buffers stay untouched, no wait follows and the
// result is 1.
TEST_F(AcquisitionCycleTest, NormalSweepWithoutTriggerStartsTheCaptureTwice) {
    trigger.triggerSweep = 1;
    const Names restart = {"drvCaptureStart", "drvTriggerEnabled"};
    EXPECT_EQ(PollIn(0), Join({{"drvGetCaptureState", "drvCaptureStart"}, restart}));
    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(ch1, FrameBuffer());

    // With alternate trigger the switch comes between the two starts.
    control.altTrigger = 1;
    EXPECT_EQ(PollIn(0), Join({{"drvGetCaptureState", "drvCaptureStart"}, kSwitch, restart}));
    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(sdk::State().altToggle, 1);
    EXPECT_TRUE(fake::RecordedSleeps().empty());
}

// Sweep values other than 0, 1 and 2 have no idle handling, so the poll goes on to the readout
// even though the capture state is 0.
TEST_F(AcquisitionCycleTest, UnknownSweepModeReadsWithoutATrigger) {
    for (uint16_t sweep : {3, 0xFFFF}) {
        SCOPED_TRACE(::testing::Message() << "sweep " << sweep);
        StartCase();
        trigger.triggerSweep = sweep;
        DeliverRamps(100, 50);
        EXPECT_EQ(PollIn(0), Join({{"drvGetCaptureState"}, kReadout}));
        EXPECT_EQ(lastResult, 0);
        // The first two samples repeat the third, so this is 102 and not the ramp's 100.
        EXPECT_EQ(ch1[0], 102);
    }
}

// Each poll flips the toggle and programs the other channel before it reads. The trigger source in
// control is therefore already that of the next capture, while the result names the channel that
// triggered the frame just read: source 0 goes with result 1, source 1 with result 0.
TEST_F(AcquisitionCycleTest, AlternateTriggerSwitchesChannelsBeforeEachReadout) {
    struct Step {
        uint16_t captureChannels;
        uint16_t triggerSource;
        uint16_t result;
    };
    struct Row {
        uint16_t timeDiv;
        Step steps[4];
    };
    // At time base 10 the captured channels follow the new source, 0 or 3. At 11 the value stays 2
    // for both sources.
    const Row rows[] = {
        {10, {{0, 0, 1}, {3, 1, 0}, {0, 0, 1}, {3, 1, 0}}},
        {11, {{2, 0, 1}, {2, 1, 0}, {2, 0, 1}, {2, 1, 0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "timeDiv " << row.timeDiv);
        StartCase();
        // 10500 stands for gain 1.05. The ramps start at 200, far enough from the centre for the
        // gain to show: 127 + 76 x 1.05 is 206.8, stored as 206.
        SetGainWords(1, 10500, 10500);
        control = {1, 2, row.timeDiv, 50, 10, 1};
        DeliverRamps(200, 200);
        for (const Step &step : row.steps) {
            EXPECT_EQ(PollIn(2), Join({{"drvGetCaptureState"}, kSwitch, kReadout}));
            EXPECT_EQ(control.captureChannels, step.captureChannels);
            EXPECT_EQ(control.triggerSource, step.triggerSource);
            EXPECT_EQ(lastResult, step.result);
            EXPECT_EQ(sdk::State().altToggle, step.result);

            // The new setting reaches the device; offsets go with its source.
            const fake::DriverCall rate = driver.CallsNamed("drvSetTriggerAndRate")[0];
            // The driver gets the caller's own struct, so the switch has to update control before
            // this call.
            EXPECT_EQ(rate.args, (std::vector<uint64_t>{44, Address(&control)}));
            EXPECT_EQ(rate.bufferSizeSeen, 0);
            EXPECT_EQ(driver.CallsNamed("drvSetFilt")[0].args,
                      (std::vector<uint64_t>{11, 22, 33}));
            EXPECT_EQ(driver.CallsNamed("drvSetOffset")[0].args,
                      (std::vector<uint64_t>{Address(&levels), 6, 7, step.triggerSource,
                                             kOffsetArg}));

            // Only the channel that triggered the frame read (CH2 for result
            // 1) is corrected: raw 203 at gain 1.05 about 127 becomes 206.
            const bool ch2Triggered = step.result == 1;
            EXPECT_EQ(ch1[3], ch2Triggered ? 203 : 206);
            EXPECT_EQ(ch2[3], ch2Triggered ? 206 : 203);
        }
    }
}

// Only the value 1 switches channels. With 2 the toggle stays 0, yet the readout still corrects
// one channel alone, and it goes by the toggle: CH1 becomes 206 although the trigger source is 1.
TEST_F(AcquisitionCycleTest, AltTriggerTwoDoesNotSwitchButIsOnForTheReadout) {
    SetGainWords(1, 10500, 10500);
    control = {1, 2, 10, 50, 10, 2};
    DeliverRamps(200, 200);
    EXPECT_EQ(PollIn(2), Join({{"drvGetCaptureState"}, kReadout}));
    EXPECT_EQ(control.triggerSource, 1);
    EXPECT_EQ(control.captureChannels, 2);
    EXPECT_EQ(sdk::State().altToggle, 0);
    EXPECT_EQ(ch1[3], 206);
    EXPECT_EQ(ch2[3], 203);
}

// Device 0 moves the toggle from 0 to 1 and device 3 moves it back, which shows one toggle for
// both.
TEST_F(AcquisitionCycleTest, ToggleAndPollCounterAreSharedByAllDevices) {
    control = {0, 2, 5, 50, 10, 1};
    driver.QueueCaptureState(2);
    EXPECT_EQ(Poll(0, 0), 1);
    driver.QueueCaptureState(2);
    EXPECT_EQ(Poll(0, 3), 0);

    control.altTrigger = 0;
    driver.SetCaptureState(0);
    // Five polls spread over four devices use up the limit of 5 for time base 5 with a short
    // record. The sixth, on device 2, is forced although that device was polled only once before.
    for (uint16_t device : {0, 1, 2, 3, 0}) Poll(0, device);
    EXPECT_EQ(driver.CallsNamed("drvForceTrigger").size(), 0u);
    Poll(0, 2);
    EXPECT_EQ(driver.CallsNamed("drvForceTrigger").size(), 1u);
}

// The wait is the trigger position, cut to 100, times a factor chosen by time base and record
// length, with the fraction dropped: 33 x 3.5 = 115.5 gives 115. Time bases 11 and 12 still call
// the sleep with 0, which differs from the rows that expect no call at all.
TEST_F(AcquisitionCycleTest, ReadoutWaitByTimeBaseAndTriggerPosition) {
    struct Row {
        const char *description;
        uint16_t timeDiv;
        uint16_t bufferSize;
        uint16_t hTriggerPos;
        std::vector<uint32_t> sleeps;
    };
    const Row rows[] = {
        {"fast time base: no wait", 10, 10, 50, {}},
        {"time base 0: no wait", 0, 0, 100, {}},
        {"beyond the table: no wait", 25, 10, 50, {}},
        {"11 computes 0 and still yields", 11, 10, 100, {0}},
        {"12 computes 0 even at 65535", 12, 0, 65535, {0}},
        {"13 x 0.03", 13, 10, 50, {1}},
        {"13 x 0.03 at 100 is 3", 13, 0, 100, {3}},
        {"14 x 0.1", 14, 10, 100, {10}},
        {"15 x 0.1", 15, 0, 99, {9}},
        {"16 x 0.4", 16, 10, 50, {20}},
        {"16 x 0.4 at 100", 16, 0, 100, {40}},
        {"17 x 0.5", 17, 10, 101, {50}},
        {"18 short record: h", 18, 10, 100, {100}},
        {"18 long record: 3.5 h", 18, 0, 100, {350}},
        {"19 long record truncates 115.5", 19, 3, 33, {115}},
        {"20 short", 20, 10, 7, {14}},
        {"20 long", 20, 32, 7, {42}},
        {"21 short", 21, 10, 7, {28}},
        {"21 long", 21, 0, 7, {84}},
        {"22 short", 22, 10, 7, {70}},
        {"22 long", 22, 0, 7, {210}},
        {"23 short", 23, 10, 7, {140}},
        {"23 long", 23, 0, 7, {420}},
        {"24 short", 24, 10, 100, {4000}},
        {"24 long at 100 is 12 s", 24, 0, 100, {12000}},
        {"24 long: 65535 counts as 100", 24, 0, 65535, {12000}},
        {"22 long: 101 counts as 100", 22, 0, 101, {3000}},
        {"13: 0x8000 counts as 100", 13, 10, 0x8000, {3}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        fake::RecordedSleeps().clear();
        // An untouched copy to compare with: cutting a position such as 65535 to 100 must not
        // write back into the caller's struct.
        const ControlData before{1, 2, row.timeDiv, row.hTriggerPos, row.bufferSize, 1};
        ControlData control = before;
        EXPECT_EQ(sdGetDataSleep(&control), 1);
        EXPECT_EQ(fake::RecordedSleeps(), row.sleeps);
        EXPECT_EQ(std::memcmp(&control, &before, sizeof control), 0);
    }
    EXPECT_TRUE(driver.Calls().empty());
}

}  // namespace

// A read that fails after the device reported the capture complete (the
// device went away, or the transfer broke) is no frame: the no-frame result,
// the buffers as the driver left them, the poll counter still counting, no
// readout wait; the next capture is started and armed. In every sweep mode
// that reads, and on every call while the read keeps failing.
TEST_F(AcquisitionCycleTest, AFailedReadIsNotAFrame) {
    struct Row {
        const char *description;
        uint16_t sweep;
        uint32_t state;
        uint16_t altTrigger;
        Names calls;
    };
    // A failed read makes the same calls as a good one, so the names cannot tell them apart. The
    // difference lies in the result, the buffers, the counter and the missing wait checked below.
    const Names kFailedReadout = {"drvGetReadParams", "drvReadData", "drvCaptureStart",
                                  "drvTriggerEnabled"};
    const Row rows[] = {
        {"auto sweep, frame complete", 0, 2, 0, Join({{"drvGetCaptureState"}, kFailedReadout})},
        {"single sweep, frame complete", 2, 2, 0, Join({{"drvGetCaptureState"}, kFailedReadout})},
        {"sweep 3 reads in state 0", 3, 0, 0, Join({{"drvGetCaptureState"}, kFailedReadout})},
        {"alternate trigger: the switch stands", 0, 2, 1,
         Join({{"drvGetCaptureState"}, kSwitch, kFailedReadout})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        StartCase();
        // Gains far from 1, so that a correction run over the unread buffers would be likely to
        // change them.
        SetGainWords(1, 15000, 5000);
        control = {0, 2, 20, 50, 10, row.altTrigger};
        trigger.triggerSweep = row.sweep;
        // A good frame would set this to 0, so finding 4 after each call shows that the failed
        // read was not counted as one.
        sdk::State().autoPollCount = 4;
        driver.SetResult("drvReadData", 0);  // writes nothing: the frame writer is unset

        for (int call = 0; call < 3; ++call) {
            const uint16_t toggleBefore = sdk::State().altToggle;
            EXPECT_EQ(PollIn(row.state), row.calls);
            EXPECT_EQ(lastResult, 1);
            EXPECT_EQ(ch1, FrameBuffer());
            EXPECT_EQ(ch2, FrameBuffer());
            EXPECT_EQ(sdk::State().autoPollCount, 4);
            EXPECT_TRUE(fake::RecordedSleeps().empty());
            // The switch comes before the read and is not undone when the read fails. With
            // alternate trigger the toggle therefore goes 0, 1, 0, 1 over the three calls; without
            // it, it stays 0.
            EXPECT_EQ(sdk::State().altToggle, row.altTrigger == 1 ? 1 - toggleBefore : 0);
        }

        // The device answers again: the next frame is read as ever.
        driver.SetResult("drvReadData", 1);
        DeliverRamps(100, 50);
        EXPECT_EQ(PollIn(2).size(), row.calls.size());
        EXPECT_EQ(sdk::State().autoPollCount, 0);
        EXPECT_EQ(ch1[0], ch1[2]);
        EXPECT_LE(ch1[2], 255);
        // Time base 20 with a short record waits 2 x 50 = 100. The list holds just this one entry
        // because the three failed reads added none.
        EXPECT_EQ(fake::RecordedSleeps(), std::vector<uint32_t>{100});
    }
}
