/*
 * Runs sdk::ReadFrameCalibrated against the fake driver and checks what it leaves in the two
 * channel buffers. A test stores gains with SetGainWords, sets the words the driver will deliver,
 * reads, and compares the buffers with hand-worked values or with the per-sample functions. A
 * successful read is corrected and clamped to 0..255 from index 1 on, then sample 1 is copied into
 * sample 0; a failed one is left as delivered. Driver and gain state live outside the fixture, so
 * a table row begins with StartCase and sets its gains and frames after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "acquisition/frame_readout.h"
#include "acquisition/sample_correction.h"
#include "tests/sdk/acquisition/acquisition_fixture.h"

namespace {

using acqtest::Address;
using acqtest::FrameBuffer;
using acqtest::kSentinel;

// Holds the control and level structs that the readout takes by pointer. Tests edit them in place
// before a read, so StartCase has to restore them or one row's settings would leak into the next.
class FrameReadoutTest : public acqtest::AcquisitionTest {
protected:
    // Reads with whatever control and levels hold at that moment. The three trailing zeros are
    // arguments the readout hands on to the driver; the test of the driver call passes distinct
    // values there instead.
    uint16_t Read(uint16_t device = 0) {
        return sdk::ReadFrameCalibrated(device, ch1.data(), ch2.data(), &control, &levels, 0, 0,
                                        0);
    }
    // SetUp reaches this override through the virtual call, and table loops call it again for each
    // row. The base part runs first and replaces both the driver state and the buffers, so gains,
    // results or frame writers set earlier are gone afterwards.
    void StartCase() override {
        AcquisitionTest::StartCase();
        control = kControl;
        levels = kLevels;
    }

    // The 10 is bufferSize, which gives a record of 10240 words. Alternate triggering is off here,
    // so both channels are corrected unless a test changes that.
    static constexpr ControlData kControl{0, 2, 15, 50, 10, 0};
    // Zero level 128 on both channels puts the 0 V line at code 255 - 128 = 127.
    static constexpr LevelData kLevels{128, 128, 1, 2, 3};
    ControlData control{};
    LevelData levels{};
};

TEST_F(FrameReadoutTest, WorkedValuesOnEitherChannel) {
    struct Row {
        const char *description;
        uint16_t zeroLevel;
        uint16_t gainWord;
        uint16_t raw;
        uint16_t stored;
    };
    const Row rows[] = {
        {"0 V line is a fixed point", 128, 10500, 127, 127},
        {"truncated, not rounded (125.95)", 128, 10500, 126, 125},
        {"just above the line (128.05)", 128, 10500, 128, 128},
        {"stretched away from the line (203.65)", 128, 10500, 200, 203},
        {"above the range clamps (261.4)", 128, 10500, 255, 255},
        {"below the range clamps (-6.35)", 128, 10500, 0, 0},
        {"gain below 1 pulls in (104.55)", 64, 9500, 100, 104},
        {"gain below 1 from above (199.55)", 64, 9500, 200, 199},
        {"gain 0 flattens onto the line", 200, 0, 37, 55},
        {"zero level 0: line at 255", 0, 0, 3, 255},
        {"zero level 255: line at 0", 255, 0, 100, 0},
        {"zero level 255 keeps 0 fixed", 255, 10500, 0, 0},
        {"raw word is signed (-300 -> -321)", 128, 10500, static_cast<uint16_t>(-300), 0},
        {"past 16 bits wraps: 65490 is -46", 0, 30000, 22000, 0},
        {"past 16 bits wraps: 65790 keeps 254", 0, 30000, 22100, 254},
    };
    // The other channel sits at unit gain with an in-range word: it must come
    // back unchanged, so a swap of gains or zero levels shows.
    constexpr uint16_t kOtherRaw = 77;
    for (const Row &row : rows) {
        for (int channel : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << row.description << ", CH" << channel);
            StartCase();
            const bool onCh1 = channel == 1;
            SetGainWords(0, onCh1 ? row.gainWord : 10000, onCh1 ? 10000 : row.gainWord);
            // At unit gain the line cancels out, so 40 cannot alter the other channel's 77. It
            // would move the line of the channel under test to 215 if the two levels were
            // exchanged.
            levels.ch1ZeroLevel = onCh1 ? row.zeroLevel : 40;
            levels.ch2ZeroLevel = onCh1 ? 40 : row.zeroLevel;
            DeliverConstantFrame(onCh1 ? row.raw : kOtherRaw, onCh1 ? kOtherRaw : row.raw);
            Read();
            const std::vector<uint16_t> &corrected = onCh1 ? ch1 : ch2;
            const std::vector<uint16_t> &other = onCh1 ? ch2 : ch1;
            // Index 0 was delivered as 0x7FFF and must hold the copy of sample 1; the others are
            // the first, a middle and the last sample of the 10240-word record.
            for (uint32_t i : {0u, 1u, 5000u, 10239u}) {
                ASSERT_EQ(corrected[i], row.stored) << "index " << i;
                ASSERT_EQ(other[i], kOtherRaw) << "index " << i;
            }
        }
    }
}

// The driver gets the address of the caller's own control struct, yet sees a different bufferSize
// in it. The readout therefore writes the driver's code into the struct for the length of the call
// and has to put the old value back.
TEST_F(FrameReadoutTest, ShowsTheDriverItsRecordCodeAndTouchesOnlyTheRecord) {
    struct Row {
        uint16_t bufferSize;
        int driverCode;
        uint32_t length;
    };
    // Setting 10 selects driver code 0 and the short record. The other settings tried, 0, 3 and
    // 32, all end up as code 3 with the long record.
    const Row rows[] = {{10, 0, 10240}, {0, 3, 32768}, {3, 3, 32768}, {32, 3, 32768}};
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "bufferSize " << row.bufferSize);
        StartCase();
        ch1 = FrameBuffer();
        ch2 = FrameBuffer();
        control.bufferSize = row.bufferSize;
        // The driver's result is handed back.
        driver.SetResult("drvReadData", 7);
        // Unit gains: every in-range word from index 1 on comes back as it was.
        std::vector<uint16_t> ramp1(256), ramp2(256);
        // The ramps run in opposite directions and differ at every index, since v = 255 - v has no
        // whole solution. Exchanged channels would fail at the first sample compared.
        for (uint16_t v = 0; v < 256; ++v) {
            ramp1[v] = v;
            ramp2[v] = 255 - v;
        }
        DeliverFrames(ramp1, ramp2);

        EXPECT_EQ(sdk::ReadFrameCalibrated(2, ch1.data(), ch2.data(), &control, &levels,
                                           0x00010005, 0xAABBCCDD, 0x11223344),
                  7);

        ASSERT_EQ(driver.Calls().size(), 1u);
        const fake::DriverCall &call = driver.Calls()[0];
        EXPECT_EQ(call.name, "drvReadData");
        EXPECT_EQ(call.device, 2);
        EXPECT_EQ(call.bufferSizeSeen, row.driverCode);
        EXPECT_EQ(call.args,
                  (std::vector<uint64_t>{Address(ch1.data()), Address(ch2.data()),
                                         Address(&control), Address(&levels), 0x00010005,
                                         0xAABBCCDD, 0x11223344}));
        EXPECT_EQ(control.bufferSize, row.bufferSize);

        // The delivered words 0 and 1 differ (0 and 1 on CH1, 255 and 254 on CH2), so equality
        // here proves the copy. It also shows that a result of 7 counts as a delivered frame.
        EXPECT_EQ(ch1[0], ch1[1]);
        EXPECT_EQ(ch2[0], ch2[1]);
        for (uint32_t i = 1; i < row.length; ++i) {
            ASSERT_EQ(ch1[i], ramp1[i % 256]) << "index " << i;
            ASSERT_EQ(ch2[i], ramp2[i % 256]) << "index " << i;
        }
        for (uint32_t i = row.length; i < ch1.size(); ++i) {
            ASSERT_EQ(ch1[i], kSentinel) << "index " << i;
            ASSERT_EQ(ch2[i], kSentinel) << "index " << i;
        }
    }
}

// With altTrigger nonzero, CH1 is corrected only for source 1 and CH2 only for source 0. A channel
// left out of the correction is still clamped and still gets its sample 0 replaced.
TEST_F(FrameReadoutTest, AlternateTriggerCorrectsOnlyTheTriggeredChannel) {
    struct Row {
        const char *description;
        uint16_t altTrigger;
        uint16_t triggerSource;
        bool ch1Corrected;
        bool ch2Corrected;
    };
    const Row rows[] = {
        {"off: both channels", 0, 0, true, true},
        {"off, source 2: both channels", 0, 2, true, true},
        {"source 1: CH1 only", 1, 1, true, false},
        {"source 0: CH2 only", 1, 0, false, true},
        {"source 2: neither", 1, 2, false, false},
        {"altTrigger 2 counts as on", 2, 1, true, false},
    };
    // Gain 1.05 about code 127: 200 -> 203 when corrected; 300 and -5 clamp
    // either way.
    const std::vector<uint16_t> raw = {200, 300, static_cast<uint16_t>(-5)};
    const std::vector<uint16_t> corrected = {203, 255, 0};
    const std::vector<uint16_t> clamped = {200, 255, 0};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        StartCase();
        SetGainWords(0, 10500, 10500);
        control.altTrigger = row.altTrigger;
        control.triggerSource = row.triggerSource;
        DeliverFrames(raw, raw);
        Read();
        for (uint32_t i = 1; i < 10240; ++i) {
            const std::vector<uint16_t> &want1 = row.ch1Corrected ? corrected : clamped;
            const std::vector<uint16_t> &want2 = row.ch2Corrected ? corrected : clamped;
            ASSERT_EQ(ch1[i], want1[i % 3]) << "CH1 index " << i;
            ASSERT_EQ(ch2[i], want2[i % 3]) << "CH2 index " << i;
        }
        // Sample 1 comes from raw 300 and is stored as 255, while the delivered word 0 was 200.
        // The copy is thus visible on channels that were only clamped, too.
        EXPECT_EQ(ch1[0], ch1[1]);
        EXPECT_EQ(ch2[0], ch2[1]);
        EXPECT_EQ(control.triggerSource, row.triggerSource);
        EXPECT_EQ(control.altTrigger, row.altTrigger);
    }
}

TEST_F(FrameReadoutTest, DeviceWithoutGainEntryCorrectsWithUnitGains) {
    // Gain 0 on devices 0 to 3 would flatten a frame onto code 127, so device 4 borrowing any of
    // their entries would show up in the values below.
    for (uint16_t device = 0; device < 4; ++device) SetGainWords(device, 0, 0);
    DeliverConstantFrame(200, 30);
    Read(4);
    EXPECT_EQ(ch1[1], 200);
    EXPECT_EQ(ch2[1], 30);
    EXPECT_EQ(driver.Calls()[0].device, 4);
}

TEST_F(FrameReadoutTest, WholeFramesMatchThePerSampleCorrection) {
    // The fixed seed makes a failing round repeatable. Raw words span all 16 bits, so negative
    // samples and corrections that wrap are covered as well as plain codes.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<uint32_t> word(0, 0xFFFF);
    std::uniform_int_distribution<uint32_t> level(0, 255);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const uint16_t g1 = word(random), g2 = word(random);
        SetGainWords(1, g1, g2);
        levels.ch1ZeroLevel = level(random);
        levels.ch2ZeroLevel = level(random);
        // Rounds alternate between the two record lengths. The raw vectors must be as long as the
        // record chosen here, so that the expected value for index i can be taken straight from
        // raw1[i] and raw2[i].
        control.bufferSize = round % 2 == 0 ? 10 : 0;
        const uint32_t n = round % 2 == 0 ? 10240 : 32768;
        std::vector<uint16_t> raw1(n), raw2(n);
        for (uint32_t i = 0; i < n; ++i) {
            raw1[i] = word(random);
            raw2[i] = word(random);
        }
        DeliverFrames(raw1, raw2);
        sdk::ReadFrameCalibrated(1, ch1.data(), ch2.data(), &control, &levels, 0, 0, 0);
        // Uses the stored float gains rather than dividing g1 and g2 again, so both sides of the
        // comparison start from the same value.
        const float gain1 = sdk::Ch1GainOf(1), gain2 = sdk::Ch2GainOf(1);
        for (uint32_t i = 1; i < n; ++i) {
            ASSERT_EQ(ch1[i], sdk::ClampSample(sdk::CorrectSample(raw1[i], levels.ch1ZeroLevel,
                                                                  gain1)))
                << "CH1 index " << i;
            ASSERT_EQ(ch2[i], sdk::ClampSample(sdk::CorrectSample(raw2[i], levels.ch2ZeroLevel,
                                                                  gain2)))
                << "CH2 index " << i;
        }
        EXPECT_EQ(ch1[0], ch1[1]);
        EXPECT_EQ(ch2[0], ch2[1]);
    }
}

}  // namespace

// A failed read delivered no frame: what the buffers hold afterwards is
// exactly what the driver left there, neither corrected, clamped nor given
// the copy into sample 0, so that nothing looks like a calibrated frame.
TEST_F(FrameReadoutTest, AFailedReadLeavesTheBuffersAsTheDriverLeftThem) {
    struct Row {
        const char *description;
        uint32_t wordsWritten;  // per channel, from word 0
    };
    const Row rows[] = {
        {"nothing written (the device is gone)", 0},
        {"a transfer broken off after 100 words", 100},
        {"the whole record written, then failure reported", 10240},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        StartCase();
        // Gains of 1.2 and 0.8 make sure that a correction applied by mistake would change the
        // words.
        SetGainWords(0, 12000, 8000);
        driver.SetResult("drvReadData", 0);
        // The writer captures row by reference, which holds because the read happens within the
        // same pass of the loop.
        driver.SetFrameWriter([&](uint16_t *c1, uint16_t *c2, uint32_t, const ControlData &,
                                  const LevelData &) {
            for (uint32_t i = 0; i < row.wordsWritten; ++i) {
                c1[i] = static_cast<uint16_t>(i % 300);  // some words out of range
                // These words are negative as signed numbers, so a clamp would turn them into 0.
                c2[i] = static_cast<uint16_t>(0xFF00 + i % 7);
            }
        });
        std::vector<uint16_t> expected1 = FrameBuffer(), expected2 = FrameBuffer();
        for (uint32_t i = 0; i < row.wordsWritten; ++i) {
            expected1[i] = static_cast<uint16_t>(i % 300);
            expected2[i] = static_cast<uint16_t>(0xFF00 + i % 7);
        }

        EXPECT_EQ(Read(), 0);
        EXPECT_EQ(ch1, expected1);
        EXPECT_EQ(ch2, expected2);
        // The driver's record code has to be taken out of the struct again on the failure path as
        // well.
        EXPECT_EQ(control.bufferSize, kControl.bufferSize);
        EXPECT_EQ(driver.CallNames(), (std::vector<std::string>{"drvReadData"}));
    }
}
