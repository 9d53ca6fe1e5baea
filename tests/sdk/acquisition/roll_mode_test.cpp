/*
 * Tests the roll display, in which sdGetScrollData adds at most one point per call to two 501-word
 * buffers. A call first checks the clock in RollTiming: it either starts it, returns because no
 * point is due, or queries the driver, reads one corrected frame and forces the trigger. The first
 * sample of that frame, or the ground value, is shifted in as the newest point, and lastTime moves
 * on by one interval. ShiftRollBuffer and sdChannelInGND are also tested on their own. Timing
 * carries over between calls, so tests that call Scroll repeatedly depend on what the previous
 * call left in it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/roll_mode.h"
#include "tests/sdk/acquisition/acquisition_fixture.h"

namespace {

using acqtest::Address;
using acqtest::FrameBuffer;
using acqtest::kSentinel;

// One word past the 501 of a roll buffer, to catch a write beyond it.
std::vector<uint16_t> RollBuffer(uint16_t fill) {
    std::vector<uint16_t> roll(SDK_ROLL_POINTS + 1, fill);
    roll[SDK_ROLL_POINTS] = kSentinel;
    return roll;
}

// Keeps timing as a member because sdGetScrollData updates it in place. Consecutive Scroll calls
// in one test therefore continue the same clock until StartCase resets it.
class RollModeTest : public acqtest::AcquisitionTest {
protected:
    // Scrolls device 3. 0xAAAA, 0xBBBB and 0xCCCC are recognisable fillers: the arguments expected
    // at drvReadData come from the driver's own queries, so none of the three may turn up there.
    uint16_t Scroll(uint32_t ch1Ground = 0, uint32_t ch2Ground = 0) {
        return sdGetScrollData(3, &control, &levels, &timing, 0xAAAA, 0xBBBB, ch1.data(),
                               ch2.data(), ch1Roll.data(), ch2Roll.data(), 0xCCCC, ch1Ground,
                               ch2Ground);
    }
    void StartCase() override {
        AcquisitionTest::StartCase();
        // Different fills for the two channels make a shift into the wrong buffer visible, and
        // tell old points from new ones.
        ch1Roll = RollBuffer(11);
        ch2Roll = RollBuffer(22);
        control = kControl;
        levels = kLevels;
        timing = kTiming;
    }

    static constexpr ControlData kControl{0, 2, 20, 50, 10, 0};
    static constexpr LevelData kLevels{128, 128, 0, 0, 0};
    // In order: the current time, divTime, lastTime and started. With an interval of 1.0 after
    // 10.0, the time 11.5 means a point is due by default.
    static constexpr RollTiming kTiming{11.5, 50.0, 10.0, 1.0};
    std::vector<uint16_t> ch1Roll;
    std::vector<uint16_t> ch2Roll;
    ControlData control{};
    LevelData levels{};
    RollTiming timing{};
};

TEST_F(RollModeTest, AnyStartedValueButOneStartsTheClockAndTakesNoPoint) {
    // The comparison with 1.0 is exact: the third value is the next double above 1.0, and NaN is
    // unequal to every number. Both must count as not started.
    const double starts[] = {0.0, -1.0, 1.0000000000000002, std::nan("")};
    for (double started : starts) {
        SCOPED_TRACE(::testing::Message() << "started " << started);
        StartCase();
        // By the interval rule a point would be long overdue at 123.25 after 7.0. Starting the
        // clock takes precedence and sets lastTime to the current time, so the first point has to
        // wait a full interval.
        timing = {123.25, 50.0, 7.0, started};
        EXPECT_EQ(Scroll(), 1);
        EXPECT_EQ(timing.lastTime, 123.25);
        EXPECT_EQ(timing.started, 1.0);
        EXPECT_TRUE(driver.Calls().empty());
        EXPECT_EQ(ch1Roll, RollBuffer(11));
        EXPECT_EQ(ch2Roll, RollBuffer(22));
        EXPECT_EQ(ch1, FrameBuffer());
    }
}

TEST_F(RollModeTest, PointIsDueOnlyOnceTheIntervalHasPassed) {
    // divTime 50 gives an interval of exactly 1.0 after lastTime 10.0.
    struct Row {
        const char *description;
        double now;
        bool pointTaken;
    };
    const Row rows[] = {
        {"before the interval", 10.5, false},
        {"equal is not enough", 11.0, false},
        {"past the interval", 11.5, true},
        {"far ahead still takes one point", 1000.0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        StartCase();
        ch1Roll = RollBuffer(11);
        ch2Roll = RollBuffer(22);
        timing = {row.now, 50.0, 10.0, 1.0};
        EXPECT_EQ(Scroll(), 1);
        // The clock advances by the interval and does not jump to the current time: even at 1000.0
        // it goes from 10.0 to 11.0.
        EXPECT_EQ(timing.lastTime, row.pointTaken ? 11.0 : 10.0);
        EXPECT_EQ(timing.started, 1.0);
        EXPECT_EQ(driver.Calls().size(), row.pointTaken ? 4u : 0u);
        EXPECT_EQ(ch1Roll[500], row.pointTaken ? 0 : 11);
    }
}

TEST_F(RollModeTest, PointReadsOneCorrectedFrameAndForcesTheTrigger) {
    SetGainWords(3, 10500, 10000);
    // In the expected read arguments the first value has become 0, while 0x1FF and the capture
    // state 0x00020001 arrive with all their bits.
    driver.SetReadParams(0x000100FF, 0x1FF);  // the first reads as "none"
    driver.SetCaptureState(0x00020001);       // not examined
    DeliverConstantFrame(200, 90);

    EXPECT_EQ(Scroll(), 1);

    // The order is part of the check. Both queries must precede the read, because their results
    // are arguments to it, and the trigger is forced after it.
    EXPECT_EQ(driver.CallNames(),
              (std::vector<std::string>{"drvGetReadParams", "drvGetCaptureState", "drvReadData",
                                        "drvForceTrigger"}));
    for (const fake::DriverCall &call : driver.Calls()) EXPECT_EQ(call.device, 3);
    const fake::DriverCall read = driver.CallsNamed("drvReadData")[0];
    EXPECT_EQ(read.args, (std::vector<uint64_t>{Address(ch1.data()), Address(ch2.data()),
                                                Address(&control), Address(&levels), 0x00020001,
                                                0, 0x1FF}));
    // The read goes through the same record code exchange as a plain frame: setting 10 is shown to
    // the driver as 0 and is back in place afterwards.
    EXPECT_EQ(read.bufferSizeSeen, 0);
    EXPECT_EQ(control.bufferSize, 10);

    // 200 at gain 1.05 about code 127 becomes 203; word 0 of the frame is the
    // first corrected sample.
    EXPECT_EQ(ch1[0], 203);
    // The former newest point, 11, has moved down one word to make room for 203 at index 500.
    EXPECT_EQ(ch1Roll[499], 11);
    EXPECT_EQ(ch1Roll[500], 203);
    EXPECT_EQ(ch2Roll[500], 90);
    EXPECT_EQ(ch1Roll[501], kSentinel);
    EXPECT_EQ(ch2Roll[501], kSentinel);
}

TEST_F(RollModeTest, AfterAPauseEachCallCatchesUpByOneInterval) {
    timing = {13.5, 50.0, 10.0, 1.0};
    // The time stays at 13.5. The first three calls find it past 11, 12 and 13 and take a point;
    // the fourth would need it past 14, so it reads nothing and lastTime stays at 13.
    const double expected[] = {11.0, 12.0, 13.0, 13.0};
    for (double lastTime : expected) {
        Scroll();
        EXPECT_EQ(timing.lastTime, lastTime);
    }
    EXPECT_EQ(driver.CallsNamed("drvReadData").size(), 3u);
}

TEST_F(RollModeTest, GroundedChannelsTakeTheirGroundValue) {
    struct Row {
        const char *description;
        uint32_t ch1Ground;
        uint32_t ch2Ground;
        uint16_t ch1Point;
        uint16_t ch2Point;
    };
    // Zero levels 64 and 200: ground values 256 - z are 192 and 56.
    const Row rows[] = {
        {"CH1 grounded", 1, 0, 192, 90},
        {"CH2 grounded", 0, 1, 100, 56},
        {"both grounded", 2, 0xFF, 192, 56},
        {"only the low 8 bits count", 256, 0x1100, 100, 90},
        {"low 8 bits set above", 0x101, 0x180, 192, 56},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        StartCase();
        levels = {64, 200, 0, 0, 0};
        timing = {11.5, 50.0, 10.0, 1.0};
        DeliverConstantFrame(100, 90);
        // A ground flag is tested by its low byte: 256 is 0x100 with low byte 0, so CH1 keeps its
        // sample 100, whereas 0x101 has low byte 1 and gives 256 - 64 = 192.
        Scroll(row.ch1Ground, row.ch2Ground);
        EXPECT_EQ(ch1Roll[500], row.ch1Point);
        EXPECT_EQ(ch2Roll[500], row.ch2Point);
    }
}

TEST_F(RollModeTest, RollBufferKeepsTheLatest501Points) {
    std::vector<uint16_t> roll = RollBuffer(0);
    const LevelData noLevels{};
    // A shift drops word 0 and writes the new sample at word 500. After 501 shifts no fill is
    // left, and sample 1 has travelled down to word 0.
    for (uint16_t sample = 1; sample <= 501; ++sample) {
        EXPECT_EQ(sdk::ShiftRollBuffer(roll.data(), &noLevels, 0, 0, sample, sdk::kRollCh1), 1);
    }
    for (uint32_t i = 0; i < SDK_ROLL_POINTS; ++i) ASSERT_EQ(roll[i], i + 1) << "word " << i;
    // With no ground flag set, the channel selector makes no difference to the shift; the buffer
    // changed is the one passed in.
    sdk::ShiftRollBuffer(roll.data(), &noLevels, 0, 0, 502, sdk::kRollCh2);
    EXPECT_EQ(roll[0], 2);
    EXPECT_EQ(roll[499], 501);
    EXPECT_EQ(roll[500], 502);
    EXPECT_EQ(roll[501], kSentinel);
}

TEST_F(RollModeTest, GroundLineFillsTheWholeFrameBuffer) {
    // The line is 255 - zeroLevel, one less than the 256 - zeroLevel of a grounded roll point. It
    // is not clamped: 300 gives -45, stored as 65491.
    const struct {
        uint16_t zeroLevel;
        uint16_t groundLine;
    } rows[] = {{127, 128}, {0, 255}, {255, 0}, {300, 65491}};
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << "zero level " << row.zeroLevel);
        std::vector<uint16_t> buffer(SDK_FRAME_BUFFER_WORDS + 1, kSentinel);
        EXPECT_EQ(sdChannelInGND(row.zeroLevel, buffer.data()), 1);
        for (uint32_t i = 0; i < SDK_FRAME_BUFFER_WORDS; ++i) {
            ASSERT_EQ(buffer[i], row.groundLine) << "word " << i;
        }
        EXPECT_EQ(buffer[SDK_FRAME_BUFFER_WORDS], kSentinel);
    }
}

}  // namespace

// A point whose read fails (the device is gone) is not made up: neither roll
// buffer moves, even for a grounded channel, and the clock stays, so the
// point is still due and the next call reads again. The result stays 1.
TEST_F(RollModeTest, AFailedReadTakesNoPointAndLeavesThePointDue) {
    DeliverConstantFrame(200, 90);
    driver.SetResult("drvReadData", 0);
    const RollTiming timingBefore = timing;
    // The second pass repeats the first exactly, which shows that the failed call left nothing
    // behind that changes the next one.
    for (int call = 0; call < 2; ++call) {
        driver.ClearCalls();
        // CH1 is grounded, so its point, 256 - 128 = 128, could be formed without any frame. It
        // must still stay out of the buffer.
        EXPECT_EQ(Scroll(1, 0), 1);
        // The trigger is forced even though the read before it failed.
        EXPECT_EQ(driver.CallNames(),
                  (std::vector<std::string>{"drvGetReadParams", "drvGetCaptureState",
                                            "drvReadData", "drvForceTrigger"}));
        EXPECT_EQ(ch1Roll, RollBuffer(11));
        EXPECT_EQ(ch2Roll, RollBuffer(22));
        EXPECT_EQ(timing.lastTime, timingBefore.lastTime);
        EXPECT_EQ(timing.started, 1.0);
        // The frame buffers hold the driver's words, not a corrected frame.
        EXPECT_EQ(ch1[0], 0x7FFF);
        EXPECT_EQ(ch1[1], 200);
    }

    driver.SetResult("drvReadData", 1);
    EXPECT_EQ(Scroll(), 1);
    EXPECT_EQ(ch1Roll[500], 200);
    // One step below the new point is still the fill, so the two failed calls added no points of
    // their own.
    EXPECT_EQ(ch1Roll[499], 11);
    EXPECT_EQ(timing.lastTime, 11.0);
}
