#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "core/module_state.h"
#include "tests/support/fake_driver.h"
#include "tests/support/recorded_sleep.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

uint64_t Address(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// What the simulated input of one channel looks like to a capture: a square
// wave about code 128 whose span depends on the volts/div index sent to the
// device and the time base of the capture, and whose period (in frame
// samples) depends on the time base.
struct Signal {
    std::function<uint16_t(uint16_t voltDiv, uint16_t timeDiv)> span;
    // 0: no period, one rising step half-way through the frame instead.
    std::function<uint32_t(uint16_t timeDiv)> period;
};

Signal Steady(uint16_t span, uint32_t period) {
    return {[=](uint16_t, uint16_t) { return span; }, [=](uint16_t) { return period; }};
}

// Spans 30 codes down to volts/div index 4 and 100 from index 3 on, so the
// volts/div search settles on 3 after twelve captures; no period.
Signal FoundAtThree() {
    return {[](uint16_t voltDiv, uint16_t) -> uint16_t { return voltDiv <= 3 ? 100 : 30; },
            [](uint16_t) -> uint32_t { return 0; }};
}

// Never spans more than 10 codes: no signal.
Signal Quiet() { return Steady(10, 0); }

void WriteSignal(uint16_t *frame, uint32_t n, uint16_t span, uint32_t period) {
    const uint16_t low = static_cast<uint16_t>(128 - span / 2);
    const uint16_t high = static_cast<uint16_t>(low + span);
    for (uint32_t i = 0; i < n; ++i) {
        const bool isHigh = period == 0 ? i >= n / 2 : (i % period) < period / 2;
        frame[i] = isHigh ? high : low;
    }
}

// What the device had been sent when one frame was read.
struct Capture {
    uint16_t ch1VoltDiv;
    uint16_t ch2VoltDiv;
    uint16_t triggerSource;
    uint16_t timeDiv;
    uint16_t captureChannels;
    uint16_t hTriggerPos;
    uint16_t altTrigger;
    LevelData levels;
};

class AutosetTest : public ::testing::Test {
protected:
    void SetUp() override { StartCase(); }

    // Where each test and each row of a table starts.
    void StartCase() {
        fake::StartAfresh();
        captures.clear();
        control = kCallersControl;
        channels = kCallersChannels;
        levels = kCallersLevels;
        Deliver(Quiet(), Quiet());
    }

    // Frames follow the last volts/div indices the device was sent and the
    // time base of the capture.
    void Deliver(Signal ch1, Signal ch2) {
        driver.SetFrameWriter([this, ch1, ch2](uint16_t *ch1Frame, uint16_t *ch2Frame, uint32_t n,
                                               const ControlData &seen,
                                               const LevelData &levelsSeen) {
            const std::vector<fake::DriverCall> sent =
                driver.CallsNamed("drvSetVoltageAndCoupling");
            const uint16_t ch1VoltDiv = sent.empty() ? 0 : sent.back().args[0];
            const uint16_t ch2VoltDiv = sent.empty() ? 0 : sent.back().args[1];
            captures.push_back({ch1VoltDiv, ch2VoltDiv, seen.triggerSource, seen.timeDiv,
                                seen.captureChannels, seen.hTriggerPos, seen.altTrigger,
                                levelsSeen});
            WriteSignal(ch1Frame, n, ch1.span(ch1VoltDiv, seen.timeDiv), ch1.period(seen.timeDiv));
            WriteSignal(ch2Frame, n, ch2.span(ch2VoltDiv, seen.timeDiv), ch2.period(seen.timeDiv));
        });
    }

    uint16_t Run() {
        return sdAutoset(kDevice, &control, &channels, &trigger, &levels, kOffsetArg);
    }

    // Time bases of the captures triggered on one channel (0 CH1, 1 CH2),
    // from the n-th such capture on.
    std::vector<uint16_t> TimeDivsOf(uint16_t triggerSource, size_t from = 0) const {
        std::vector<uint16_t> timeDivs;
        for (const Capture &capture : captures) {
            if (capture.triggerSource == triggerSource) timeDivs.push_back(capture.timeDiv);
        }
        timeDivs.erase(timeDivs.begin(), timeDivs.begin() + std::min(from, timeDivs.size()));
        return timeDivs;
    }

    static constexpr uint16_t kDevice = 2;
    static constexpr uint32_t kOffsetArg = 0xCAFEF00D;

    fake::FakeDriver &driver = fake::FakeDriver::Get();
    std::vector<Capture> captures;
    // The caller's words that autoset must overwrite or keep; every table row
    // starts from them again.
    static constexpr ControlData kCallersControl{1, 0, 3, 50, 10, 1};
    static constexpr ChannelState kCallersChannels{0xABCD, 99, 99, 99, 99, 0, 0, 0, 0};
    static constexpr LevelData kCallersLevels{1, 2, 3, 4, 5};
    ControlData control = kCallersControl;
    ChannelState channels = kCallersChannels;
    const TriggerData trigger{11, 22, 33, 1, 44};
    LevelData levels = kCallersLevels;
};

void ExpectFinalLevels(const LevelData &levels) {
    EXPECT_EQ(levels.ch1ZeroLevel, 64);
    EXPECT_EQ(levels.ch2ZeroLevel, 192);
    EXPECT_EQ(levels.level2, 64);
    EXPECT_EQ(levels.level3, 192);
    EXPECT_EQ(levels.level4, 128);
}

TEST_F(AutosetTest, NoChannelEnabledOnlyFetchesTheReadParameters) {
    EXPECT_EQ(Run(), 1);

    EXPECT_THAT(driver.CallNames(), ElementsAre("drvGetReadParams"));
    EXPECT_EQ(driver.Calls()[0].device, kDevice);
    EXPECT_TRUE(fake::RecordedSleeps().empty());
    EXPECT_EQ(channels.reserved, 0xABCD);
    EXPECT_EQ(channels.ch1VoltDiv, 6);
    EXPECT_EQ(channels.ch2VoltDiv, 6);
    EXPECT_EQ(channels.ch1TimeDiv, 8);
    EXPECT_EQ(channels.ch2TimeDiv, 8);
    EXPECT_EQ(channels.ch1Enabled, 0);
    EXPECT_EQ(channels.ch2Enabled, 0);
    ExpectFinalLevels(levels);
    // The caller's trigger source, time base and record length stay.
    EXPECT_EQ(control.triggerSource, 1);
    EXPECT_EQ(control.captureChannels, 2);
    EXPECT_EQ(control.timeDiv, 3);
    EXPECT_EQ(control.hTriggerPos, 0);
    EXPECT_EQ(control.bufferSize, 10);
    EXPECT_EQ(control.altTrigger, 0);
}

TEST_F(AutosetTest, OutcomePerChannelByEnableFlagAndSignal) {
    using Outcome = std::vector<uint16_t>;  // volts/div index, time-base index, enable flag
    struct Case {
        const char *description;
        uint16_t ch1Enabled, ch2Enabled;
        bool ch1Signal, ch2Signal;
        Outcome ch1, ch2;
        size_t captureCount;
    };
    // A signal is found at volts/div 3 after twelve captures and has no
    // period, so its time-base search walks up to 24 in five more; no signal
    // costs eighteen captures.
    // clang-format off
    const std::vector<Case> cases = {
        {"flag 1 with a signal, CH2 off",       1,     0, true,  false, {3, 24, 1},     {6, 8, 0},  12 + 5},
        {"CH1 off, flag 1 with a signal",       0,     1, false, true,  {6, 8, 0},      {3, 24, 1}, 12 + 5},
        {"flag 2 with a signal, 1 without",     2,     1, true,  false, {3, 8, 2},      {6, 12, 0}, 12 + 18},
        {"flag 1 without a signal, 2 with",     1,     2, false, true,  {6, 12, 0},     {3, 8, 2},  18 + 12},
        {"flags 1 and 2, no signal on either",  1,     2, false, false, {6, 12, 0},     {6, 12, 0}, 18 + 18},
        {"flag 0x100 counts as on but not as 1", 0x100, 0, true,  false, {3, 8, 0x100}, {6, 8, 0},  12},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        StartCase();
        channels.ch1Enabled = c.ch1Enabled;
        channels.ch2Enabled = c.ch2Enabled;
        Deliver(c.ch1Signal ? FoundAtThree() : Quiet(), c.ch2Signal ? FoundAtThree() : Quiet());

        EXPECT_EQ(Run(), 1);

        EXPECT_EQ((Outcome{channels.ch1VoltDiv, channels.ch1TimeDiv, channels.ch1Enabled}), c.ch1);
        EXPECT_EQ((Outcome{channels.ch2VoltDiv, channels.ch2TimeDiv, channels.ch2Enabled}), c.ch2);
        EXPECT_EQ(channels.reserved, 0xABCD);
        EXPECT_EQ(captures.size(), c.captureCount);
        EXPECT_EQ(fake::RecordedSleeps(), std::vector<uint32_t>(c.captureCount, 50));
        ExpectFinalLevels(levels);
        EXPECT_EQ(control.bufferSize, 10);
        // The device is left re-armed after its last capture.
        const std::vector<std::string> names = driver.CallNames();
        EXPECT_THAT(std::vector<std::string>(names.end() - 2, names.end()),
                    ElementsAre("drvCaptureStart", "drvTriggerEnabled"));
    }
}

TEST_F(AutosetTest, GroundedChannelGetsTheGroundLineAndNoTimeBaseSearch) {
    // Eighteen captures at time bases 9 and 18 with volts/div 8 down to 0.
    std::vector<uint16_t> groundedTimeDivs, groundedVoltDivs;
    for (int voltDiv = 8; voltDiv >= 0; --voltDiv) {
        groundedTimeDivs.insert(groundedTimeDivs.end(), {9, 18});
        groundedVoltDivs.insert(groundedVoltDivs.end(), 2, static_cast<uint16_t>(voltDiv));
    }
    // The other channel is found at once and its period is in range at once:
    // CH1 makes five time-base captures, CH2 one.
    const std::vector<uint16_t> ch1Found = {9, 18, 9, 9, 9, 9, 9};
    const std::vector<uint16_t> ch2Found = {9, 18, 9};
    using Outcome = std::vector<uint16_t>;  // volts/div index, time-base index, enable flag
    struct Case {
        const char *description;
        bool ch2Grounded;
        Outcome ch1;
        Outcome ch2;
    };
    const std::vector<Case> cases = {
        {"CH1 grounded", false, {6, 12, 0}, {8, 8, 1}},
        {"CH2 grounded", true, {8, 8, 1}, {6, 12, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        StartCase();
        (c.ch2Grounded ? channels.ch2Ground : channels.ch1Ground) = 1;
        channels.ch1Enabled = 1;
        channels.ch2Enabled = 1;
        // A large, periodic signal on both inputs.
        Deliver(Steady(200, 1500), Steady(200, 1500));

        EXPECT_EQ(Run(), 1);

        const uint16_t grounded = c.ch2Grounded ? 1 : 0;
        std::vector<uint16_t> voltDivsSent;
        for (const Capture &capture : captures) {
            if (capture.triggerSource != grounded) continue;
            voltDivsSent.push_back(c.ch2Grounded ? capture.ch2VoltDiv : capture.ch1VoltDiv);
        }
        EXPECT_EQ(TimeDivsOf(grounded), groundedTimeDivs);
        EXPECT_EQ(voltDivsSent, groundedVoltDivs);
        EXPECT_EQ(TimeDivsOf(1 - grounded), c.ch2Grounded ? ch1Found : ch2Found);
        EXPECT_EQ((Outcome{channels.ch1VoltDiv, channels.ch1TimeDiv, channels.ch1Enabled}), c.ch1);
        EXPECT_EQ((Outcome{channels.ch2VoltDiv, channels.ch2TimeDiv, channels.ch2Enabled}), c.ch2);
    }
}

TEST_F(AutosetTest, VoltDivSearchEndsOnASpanAbove64InEitherPass) {
    struct Case {
        const char *description;
        uint16_t firstPassSpan;   // at index 8, time base 9
        uint16_t secondPassSpan;  // at index 8, time base 18
        uint16_t expectedVoltDiv;
    };
    // Below index 8 the signal spans 65 in both passes.
    const std::vector<Case> cases = {
        {"first pass above 64", 65, 0, 8},
        {"second pass above 64", 0, 65, 8},
        {"exactly 64 in both passes goes on", 64, 64, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        StartCase();
        channels.ch1Enabled = 2;  // volts/div search only
        Deliver({[&](uint16_t voltDiv, uint16_t timeDiv) -> uint16_t {
                     if (voltDiv != 8) return 65;
                     return timeDiv == 9 ? c.firstPassSpan : c.secondPassSpan;
                 },
                 [](uint16_t) -> uint32_t { return 0; }},
                Quiet());

        Run();

        EXPECT_EQ(channels.ch1VoltDiv, c.expectedVoltDiv);
        EXPECT_EQ(channels.ch1TimeDiv, 8);
        EXPECT_EQ(channels.ch1Enabled, 2);
        std::vector<uint16_t> sentVoltDivs;
        for (const Capture &capture : captures) sentVoltDivs.push_back(capture.ch1VoltDiv);
        if (c.expectedVoltDiv == 8) {
            EXPECT_THAT(sentVoltDivs, ElementsAre(8, 8));
        } else {
            EXPECT_THAT(sentVoltDivs, ElementsAre(8, 8, 7, 7));
        }
    }
}

TEST_F(AutosetTest, IndexZeroAverageBelow20MeansNoSignal) {
    struct Case {
        const char *description;
        uint16_t firstPassSpan;
        uint16_t secondPassSpan;
        bool signalFound;
    };
    // Above index 0 the signal spans 10: the walk always reaches index 0.
    const std::vector<Case> cases = {
        {"average 19 (19 + 20 rounded down)", 19, 20, false},
        {"average 19 (18 + 21 rounded down)", 18, 21, false},
        {"average 20", 20, 21, true},
        {"average 32 with neither pass above 64", 64, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        StartCase();
        channels.ch1Enabled = 1;
        Deliver({[&](uint16_t voltDiv, uint16_t timeDiv) -> uint16_t {
                     if (voltDiv != 0) return 10;
                     return timeDiv == 9 ? c.firstPassSpan : c.secondPassSpan;
                 },
                 [](uint16_t) -> uint32_t { return 0; }},
                Quiet());

        Run();

        if (c.signalFound) {
            EXPECT_EQ(channels.ch1VoltDiv, 0);
            EXPECT_EQ(channels.ch1Enabled, 1);
            // The time-base search ran: five more captures, index walked up.
            EXPECT_EQ(captures.size(), 18u + 5u);
            EXPECT_EQ(channels.ch1TimeDiv, 24);
        } else {
            EXPECT_EQ(channels.ch1VoltDiv, 6);
            EXPECT_EQ(channels.ch1TimeDiv, 12);
            EXPECT_EQ(channels.ch1Enabled, 0);
            EXPECT_EQ(captures.size(), 18u);
        }
    }
}

TEST_F(AutosetTest, TimeBaseWalkWithoutAPeriodRisesTo24) {
    struct Case {
        const char *description;
        bool ch2;
        std::vector<uint16_t> expectedTimeDivs;
    };
    // Index CH1 8, 16, 20, 22, 23, 24; CH2 8, 15, 19, 22, 23, 24.
    const std::vector<Case> cases = {
        {"CH1 steps 8, 4, 2, 1, 1", false, {9, 17, 19, 19, 19}},
        {"CH2 steps 7, 4, 3, 1, 1", true, {9, 16, 19, 19, 19}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        StartCase();
        (c.ch2 ? channels.ch2Enabled : channels.ch1Enabled) = 1;
        Deliver(Steady(200, 0), Steady(200, 0));

        Run();

        // Two captures of the volts/div search come first.
        EXPECT_EQ(TimeDivsOf(c.ch2 ? 1 : 0, 2), c.expectedTimeDivs);
        EXPECT_EQ(c.ch2 ? channels.ch2TimeDiv : channels.ch1TimeDiv, 24);
        EXPECT_EQ(control.timeDiv, 19);
        EXPECT_EQ(control.triggerSource, c.ch2 ? 1 : 0);
    }
}

TEST_F(AutosetTest, PeriodsOf2000To5000KeepTheTimeBase) {
    struct Case {
        const char *description;
        uint32_t period;  // in frame samples, copied unchanged into the trace above time base 9
        std::vector<uint16_t> expectedTimeDivs;
        uint16_t expectedIndex;
    };
    // The first pass (time base 9) has no period and raises the index to 16;
    // every later capture measures the case's period.
    const std::vector<Case> cases = {
        {"1999 lowers", 1999, {9, 17, 13, 11, 10}, 8},
        {"2000 keeps", 2000, {9, 17, 17, 17, 17}, 16},
        {"5000 keeps", 5000, {9, 17, 17, 17, 17}, 16},
        {"5001 raises", 5001, {9, 17, 19, 19, 19}, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        StartCase();
        channels.ch1Enabled = 1;
        Deliver({[](uint16_t, uint16_t) -> uint16_t { return 200; },
                 [&](uint16_t timeDiv) -> uint32_t { return timeDiv == 9 ? 0 : c.period; }},
                Quiet());

        Run();

        EXPECT_EQ(TimeDivsOf(0, 2), c.expectedTimeDivs);
        EXPECT_EQ(channels.ch1TimeDiv, c.expectedIndex);
    }
}

TEST_F(AutosetTest, Ch2EndsOnAGoodPeriodAtOnceWhileCh1GoesOn) {
    channels.ch1Enabled = 1;
    channels.ch2Enabled = 1;
    // Period 1500 frame samples: 3000 trace samples once time base 9 has
    // stretched the frame, so both searches stay at index 8.
    Deliver(Steady(200, 1500), Steady(200, 1500));

    Run();

    std::vector<std::vector<uint16_t>> seen;
    for (const Capture &capture : captures) {
        seen.push_back(
            {capture.triggerSource, capture.timeDiv, capture.ch1VoltDiv, capture.ch2VoltDiv});
    }
    // Each search captures with the volts/div indices chosen before it.
    const std::vector<std::vector<uint16_t>> expected = {
        {0, 9, 8, 6}, {0, 18, 8, 6},                                            // CH1 volts/div
        {1, 9, 8, 8}, {1, 18, 8, 8},                                            // CH2 volts/div
        {0, 9, 8, 8}, {0, 9, 8, 8},  {0, 9, 8, 8}, {0, 9, 8, 8}, {0, 9, 8, 8},  // CH1 time base
        {1, 9, 8, 8},                                                           // CH2 time base
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(channels.ch1TimeDiv, 8);
    EXPECT_EQ(channels.ch2TimeDiv, 8);
}

TEST_F(AutosetTest, TimeBaseIndexStopsAtZero) {
    struct Case {
        const char *description;
        bool ch2;
        std::vector<uint16_t> expectedTimeDivs;
    };
    // Alternating samples: a period far below 2000 trace samples at every
    // time base. CH1 reaches 0 after its first step and stays there; CH2 goes
    // 8, 1 and then 1 - 4 would go below 0.
    const std::vector<Case> cases = {
        {"CH1", false, {9, 1, 1, 1, 1}},
        {"CH2", true, {9, 2, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        StartCase();
        (c.ch2 ? channels.ch2Enabled : channels.ch1Enabled) = 1;
        Deliver(Steady(100, 2), Steady(100, 2));

        Run();

        EXPECT_EQ(TimeDivsOf(c.ch2 ? 1 : 0, 2), c.expectedTimeDivs);
        EXPECT_EQ(c.ch2 ? channels.ch2TimeDiv : channels.ch1TimeDiv, 0);
    }
}

TEST_F(AutosetTest, ReadParametersAreFetchedOnceAnd255BecomesZero) {
    struct Case {
        const char *description;
        uint32_t fetched1, fetched2;
        uint32_t expected1, expected2;
    };
    const std::vector<Case> cases = {
        {"both 255", 255, 255, 0, 0},
        {"low 16 bits 255", 0x100FF, 7, 0, 7},
        {"other values unchanged", 254, 0x1FF, 254, 0x1FF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        StartCase();
        channels.ch1Enabled = 1;
        driver.SetReadParams(c.fetched1, c.fetched2);
        Deliver(Steady(200, 1500), Quiet());

        Run();

        EXPECT_EQ(driver.CallsNamed("drvGetReadParams").size(), 1u);
        EXPECT_EQ(driver.Calls().front().name, "drvGetReadParams");
        const std::vector<fake::DriverCall> reads = driver.CallsNamed("drvReadData");
        ASSERT_EQ(reads.size(), 2u + 5u);
        for (const fake::DriverCall &read : reads) {
            EXPECT_EQ(read.args[5], c.expected1);
            EXPECT_EQ(read.args[6], c.expected2);
        }
    }
}

TEST_F(AutosetTest, SetUpAndCaptureCallSequence) {
    channels.ch1Enabled = 2;  // one index, two captures, nothing else
    Deliver(Steady(200, 1500), Quiet());
    driver.SetLogSleeps(true);
    driver.QueueCaptureState(0);  // not complete: read all the same
    driver.QueueCaptureState(7);

    EXPECT_EQ(Run(), 1);

    const std::vector<std::string> capture = {
        "drvPreSetVoltage",    "drvSetVoltageAndCoupling", "drvSetOffset",
        "drvGetDeviceVariant", "drvSetTriggerAndRate",     "drvSetFilt",
        "drvCaptureStart",     "drvTriggerEnabled",        "drvForceTrigger",
        "SleepMilliseconds",   "drvGetCaptureState",       "drvReadData",
        "drvCaptureStart",     "drvTriggerEnabled",
    };
    std::vector<std::string> expected = {"drvGetReadParams", "drvGetDeviceVariant",
                                         "drvSetTriggerAndRate", "drvSetFilt", "drvSetOffset"};
    expected.insert(expected.end(), capture.begin(), capture.end());
    expected.insert(expected.end(), capture.begin(), capture.end());
    ASSERT_EQ(driver.CallNames(), expected);

    const std::vector<fake::DriverCall> &calls = driver.Calls();
    for (const fake::DriverCall &call : calls) {
        if (call.name != "SleepMilliseconds") {
            EXPECT_EQ(call.device, kDevice) << call.name;
        }
    }
    // Set-up: trigger and record length, filters, offsets with index 6 for both.
    EXPECT_THAT(calls[2].args, ElementsAre(44, Address(&control)));
    EXPECT_EQ(calls[2].bufferSizeSeen, 0);  // the short record's code
    EXPECT_THAT(calls[3].args, ElementsAre(11, 22, 33));
    EXPECT_THAT(calls[4].args, ElementsAre(Address(&levels), 6, 6, 0, kOffsetArg));
    // First capture, CH1 at index 8 and CH2 at 6.
    const fake::DriverCall *first = &calls[5];
    EXPECT_THAT(first[0].args, ElementsAre(0, 0, 8, 6));
    EXPECT_THAT(first[1].args, ElementsAre(8, 6, 1, 1, 0));
    EXPECT_THAT(first[2].args, ElementsAre(Address(&levels), 8, 6, 0, kOffsetArg));
    EXPECT_THAT(first[4].args, ElementsAre(44, Address(&control)));
    EXPECT_THAT(first[5].args, ElementsAre(11, 22, 33));
    EXPECT_THAT(first[9].args, ElementsAre(50));
    const fake::DriverCall &read = first[11];
    EXPECT_NE(read.args[0], 0u);
    EXPECT_NE(read.args[1], 0u);
    EXPECT_NE(read.args[0], read.args[1]);
    EXPECT_EQ(read.args[2], Address(&control));
    EXPECT_EQ(read.args[3], Address(&levels));
    EXPECT_EQ(read.args[4], 0u);  // the capture state as fetched
    EXPECT_EQ(calls[5 + 14 + 11].args[4], 7u);
    EXPECT_EQ(fake::RecordedSleeps(), (std::vector<uint32_t>{50, 50}));

    // Every readout ran with the searched channel's trigger and the start levels.
    ASSERT_EQ(captures.size(), 2u);
    for (const Capture &seen : captures) {
        EXPECT_EQ(seen.triggerSource, 0);
        EXPECT_EQ(seen.captureChannels, 2);
        EXPECT_EQ(seen.hTriggerPos, 0);
        EXPECT_EQ(seen.altTrigger, 0);
        EXPECT_EQ(seen.levels.ch1ZeroLevel, 128);
        EXPECT_EQ(seen.levels.ch2ZeroLevel, 128);
        EXPECT_EQ(seen.levels.level2, 128);
        EXPECT_EQ(seen.levels.level3, 128);
        EXPECT_EQ(seen.levels.level4, 128);
    }
    EXPECT_EQ(captures[0].timeDiv, 9);
    EXPECT_EQ(captures[1].timeDiv, 18);
    ExpectFinalLevels(levels);
    EXPECT_EQ(control.bufferSize, 10);
}

}  // namespace

// A capture whose read fails (the device went away) gives nothing to
// measure: autoset makes no further capture, puts the caller's records back
// and returns 0, wherever in its searches the failure falls.
TEST_F(AutosetTest, AFailedReadEndsTheCallWithNothingChosen) {
    struct Row {
        const char *description;
        uint16_t ch1Enabled, ch2Enabled;
        size_t goodReads;  // before the failing one
    };
    const Row rows[] = {
        {"first capture of the CH1 volts/div search", 1, 1, 0},
        {"second pass at index 8", 1, 0, 1},
        {"CH2 volts/div search", 1, 1, 12},
        {"CH1 time-base search", 1, 1, 12 + 12 + 2},
        {"last capture of the CH2 time-base search", 1, 1, 12 + 12 + 5 + 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        StartCase();
        channels.ch1Enabled = row.ch1Enabled;
        channels.ch2Enabled = row.ch2Enabled;
        const ChannelState channelsBefore = channels;
        Deliver(FoundAtThree(), FoundAtThree());
        for (size_t i = 0; i < row.goodReads; ++i) driver.QueueResult("drvReadData", 1);
        driver.QueueResult("drvReadData", 0);

        EXPECT_EQ(Run(), 0);

        EXPECT_EQ(captures.size(), row.goodReads + 1);
        const std::vector<std::string> names = driver.CallNames();
        EXPECT_THAT(std::vector<std::string>(names.end() - 3, names.end()),
                    ElementsAre("drvReadData", "drvCaptureStart", "drvTriggerEnabled"));
        EXPECT_EQ(std::memcmp(&control, &kCallersControl, sizeof control), 0);
        EXPECT_EQ(std::memcmp(&channels, &channelsBefore, sizeof channels), 0);
        EXPECT_EQ(std::memcmp(&levels, &kCallersLevels, sizeof levels), 0);
    }
}
