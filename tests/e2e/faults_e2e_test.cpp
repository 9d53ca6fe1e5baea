#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// Each fault strikes a running acquisition of a 1 kHz 2 Vpp sine (5000
// samples a period, 64 codes peak at 0.5 V/div, rising through 0 V at sample
// 5120). Whatever the device does, the SDK stays inside exact-size buffers
// and hands out codes 0..255; once the fault is gone, the next frame is the
// sine again, each sample within 2 codes.
class FaultsEndToEnd : public EndToEndTest {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1000.0, .vpp = 2.0}));
        Configure();
        ASSERT_EQ(PollForFrame(ch1, ch2, 3).polls, 1);
    }

    void ExpectNextFrameIsTheSine() {
        ASSERT_GT(PollForFrame(ch1, ch2, 20).polls, 0);
        ExpectSine(ch1, 10240, 5120, 5000.0, 64.0, 2.0);
    }

    GuardedBuffer ch1{10240};
    GuardedBuffer ch2{10240};
};

// The device reports the capture complete and is gone by the readout. Auto
// sweep reads once and sees the device gone from then on; sweep 3 reads on
// every call. No call passes the buffers off as a frame.
TEST_F(FaultsEndToEnd, DeviceGoneBetweenCompleteAndReadout) {
    for (const uint16_t sweep : {0, 3}) {
        SCOPED_TRACE(::testing::Message() << "sweep " << sweep);
        trigger.triggerSweep = sweep;
        ASSERT_EQ(simSetFault(0, SIM_FAULT_GONE_AT_READOUT, 1), 1);
        ch1.Fill(77);
        ch2.Fill(77);
        for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(Poll(ch1.data(), ch2.data()), 1);
        EXPECT_TRUE(ch1.AllEqual(77) && ch2.AllEqual(77));
        EXPECT_TRUE(ch1.GuardsIntact() && ch2.GuardsIntact());
        EXPECT_EQ(sdSearchDevice(0), 0);

        // Plugged in again and set up afresh: frames as before.
        ASSERT_EQ(simSetFault(0, SIM_FAULT_UNPLUGGED, 0), 1);
        ASSERT_EQ(sdSearchDevice(0), 1);
        trigger.triggerSweep = 0;
        Configure();
        ExpectNextFrameIsTheSine();
    }
}

TEST_F(FaultsEndToEnd, DeviceUnpluggedMidRun) {
    ASSERT_EQ(simSetFault(0, SIM_FAULT_UNPLUGGED, 1), 1);
    ch1.Fill(77);
    ch2.Fill(77);
    // Auto sweep keeps polling; the device answers 0 (state "waiting"), so
    // it enables and forces triggers that never come. Nothing is read.
    for (int poll = 0; poll < 20; ++poll) EXPECT_EQ(Poll(ch1.data(), ch2.data()), 1);
    EXPECT_TRUE(ch1.AllEqual(77));
    EXPECT_TRUE(ch1.GuardsIntact());
    EXPECT_EQ(sdSearchDevice(0), 0);
    EXPECT_EQ(sdCaptureStart(0), 0);

    // Roll mode reads regardless: the device writes nothing, and the SDK
    // takes no point and leaves the buffers as they were.
    GuardedBuffer ch1Roll(501, 0), ch2Roll(501, 0);
    RollTiming timing{0.0, 0.1, 0.0, 0.0};
    for (int call = 0; call < 3; ++call) {
        timing.now += 1.0;
        EXPECT_EQ(sdGetScrollData(0, &control, &levels, &timing, 0, 0, ch1.data(), ch2.data(),
                                  ch1Roll.data(), ch2Roll.data(), 0, 0, 0),
                  1);
    }
    EXPECT_TRUE(ch1.AllEqual(77) && ch2.AllEqual(77));
    EXPECT_TRUE(ch1Roll.AllEqual(0) && ch2Roll.AllEqual(0));
    EXPECT_TRUE(ch1.GuardsIntact() && ch2.GuardsIntact());
    EXPECT_TRUE(ch1Roll.GuardsIntact() && ch2Roll.GuardsIntact());

    // Plugged in again: the capture the SDK armed before the fault completes.
    ASSERT_EQ(simSetFault(0, SIM_FAULT_UNPLUGGED, 0), 1);
    EXPECT_EQ(sdSearchDevice(0), 1);
    ExpectNextFrameIsTheSine();
}

TEST_F(FaultsEndToEnd, CaptureThatNeverCompletes) {
    ASSERT_EQ(simSetFault(0, SIM_FAULT_CAPTURE_STUCK, 1), 1);
    // The device reports "capturing" for ever: every poll returns 1 at once
    // and reads nothing, auto sweep or not.
    ch1.Fill(77);
    for (int poll = 0; poll < 30; ++poll) EXPECT_EQ(Poll(ch1.data(), ch2.data()), 1);
    EXPECT_TRUE(ch1.AllEqual(77));
    EXPECT_EQ(Settings().forcedCaptures, 0u) << "state 1 is not a missing trigger";

    ASSERT_EQ(simSetFault(0, SIM_FAULT_CAPTURE_STUCK, 0), 1);
    ExpectNextFrameIsTheSine();
}

TEST_F(FaultsEndToEnd, FrameWithWordsOutsideTheCodeRange) {
    // The long record this time, in buffers of exactly 32768 words. The
    // device sends words from -32768 to 32767 among the samples; after the
    // readout every word is a code 0..255.
    control.bufferSize = 0;
    Configure();
    GuardedBuffer long1(32768), long2(32768);
    ASSERT_EQ(simSetFault(0, SIM_FAULT_WILD_SAMPLES, 1), 1);
    ASSERT_GT(PollForFrame(long1, long2, 3).polls, 0);
    EXPECT_TRUE(long1.AllInCodeRange());
    EXPECT_TRUE(long2.AllInCodeRange());
    // The device's pattern puts -1 at sample 5 and 256 at sample 42; corrected
    // about 127 with the gain 1.012 they become -2.5 and 257.5, then clamp.
    EXPECT_EQ(long1[5], 0);
    EXPECT_EQ(long1[42], 255);
    EXPECT_EQ(long1[32767], 255) << "300 at the last sample";
    EXPECT_TRUE(long1.GuardsIntact() && long2.GuardsIntact());

    simClearFaults();
    control.bufferSize = 10;
    Configure();
    ExpectNextFrameIsTheSine();
}

TEST_F(FaultsEndToEnd, CalibrationReadThatFails) {
    // A failed read leaves the application's table and the SDK's gains as
    // they were: frames are still corrected with 1.012 and 0.988.
    ASSERT_EQ(simSetFault(0, SIM_FAULT_CALIBRATION_FAILS, 1), 1);
    GuardedBuffer table(64, 0x5555);
    EXPECT_EQ(sdGetChannelLevel(0, table.data(), 64), 0);
    EXPECT_TRUE(table.AllEqual(0x5555));
    EXPECT_TRUE(table.GuardsIntact());
    ExpectNextFrameIsTheSine();

    simClearFaults();
    EXPECT_EQ(sdGetChannelLevel(0, table.data(), 64), 1);
    EXPECT_EQ(table[40], 10120);
}

}  // namespace
}  // namespace e2e
