/*
 * Drives the simulator's injected faults through the ordinary driver calls: a capture that will
 * not finish, samples outside the 8-bit codes, reads that fail, and fault requests that are
 * refused. A test sets a fault with simSetFault, runs capture, trigger and read, then checks the
 * state, the buffers or the read counters. The fixture resets the simulator around each test, so
 * no fault carries over to the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/libs/simulator/sim_fixture.h"

namespace simtest {
namespace {

class FaultsTest : public SimulatorTest {};

TEST_F(FaultsTest, StuckCaptureStaysCapturingUntilCleared) {
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 2.0}));
    ASSERT_EQ(simSetFault(0, SIM_FAULT_CAPTURE_STUCK, 1), 1);
    ASSERT_EQ(drvCaptureStart(0), 1);
    ASSERT_EQ(drvTriggerEnabled(0), 1);
    // Without the fault, the enabled trigger would complete the capture by the first poll, as
    // TriggeredFrame expects.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(State(), 1);
    ASSERT_EQ(drvForceTrigger(0), 1);
    EXPECT_EQ(State(), 1) << "forcing does not help either";
    // The read itself succeeds while the capture is stuck, but it counts as a live read and not as
    // the capture's frame.
    Read();
    EXPECT_EQ(Settings().framesRead, 0u);
    EXPECT_EQ(Settings().liveReads, 1u);

    // No new start or trigger follows: the capture already under way completes once the fault is
    // lifted.
    ASSERT_EQ(simSetFault(0, SIM_FAULT_CAPTURE_STUCK, 0), 1);
    EXPECT_EQ(State(), 2);
    Read();
    EXPECT_EQ(Settings().framesRead, 1u);
}

TEST_F(FaultsTest, WildSamplesLeaveTheCodeRangeBothWays) {
    SetSignal(SIM_CH1, Dc(0.0));
    SetHorizontal({.captureChannels = 0, .recordCode = 3});  // CH1 only, 32768 samples
    ASSERT_EQ(simSetFault(0, SIM_FAULT_WILD_SAMPLES, 1), 1);
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live read" : "frame");
        // The frame pass runs first and takes its frame, so the second pass, which starts no
        // capture, reads live samples.
        const Frame frame = live ? Read() : ForcedFrame();
        const uint16_t *first = frame.ch1.data(), *last = first + kLong;
        // The words are unsigned, so a negative 16-bit sample shows up as 0x8000 or more: -32768
        // is 0x8000 and -1 is 0xFFFF.
        const auto negative = std::count_if(first, last, [](uint16_t w) { return w >= 0x8000; });
        const auto above = std::count_if(first, last, [](uint16_t w) { return w > 255 && w < 0x8000; });
        EXPECT_GT(negative, 100);
        EXPECT_GT(above, 100);
        EXPECT_EQ(frame.ch1[1], 0x8000) << "-32768";
        EXPECT_EQ(frame.ch1[kLong - 1], 300);
        EXPECT_EQ(*std::max_element(first, last), 0xFFFF) << "-1";
        EXPECT_EQ(frame.ch1[2], 127) << "the samples between are the signal's";
        EXPECT_TRUE(frame.ch2.Untouched()) << "CH2 was not captured";
    }

    simClearFaults();
    const Frame clean = ForcedFrame();
    const uint16_t *first = clean.ch1.data();
    EXPECT_TRUE(std::all_of(first, first + kLong, [](uint16_t w) { return w == 127; }));
}

// The readout faults fail drvReadData and write nothing: the first once,
// leaving the frame complete for the next read; the second unplugs the
// device for good; the third fails every read while the device still answers.
TEST_F(FaultsTest, ReadoutFaultsFailReadsWithoutWriting) {
    SetSignal(SIM_CH1, Dc(0.0));
    for (const int32_t fault :
         {SIM_FAULT_READ_FAILS_ONCE, SIM_FAULT_GONE_AT_READOUT, SIM_FAULT_READ_FAILS}) {
        SCOPED_TRACE(fault);
        simClearFaults();
        ASSERT_EQ(drvCaptureStart(0), 1);
        ASSERT_EQ(drvForceTrigger(0), 1);
        ASSERT_EQ(State(), 2);
        // The fault is set only once the frame is complete, so what fails is the readout and not
        // the capture.
        ASSERT_EQ(simSetFault(0, fault, 1), 1);
        // The counters run on through the three rounds, so each round compares with its own
        // starting values.
        const SimSettings before = Settings();

        GuardedBuffer ch1(kShort), ch2(kShort);
        ControlData control{0, 2, 10, 50, 0, 0};
        // Called directly because Read() expects success. Record code 0 matches the kShort
        // buffers.
        EXPECT_EQ(drvReadData(0, ch1.data(), ch2.data(), &control, &levels_, 2, 0, 0), 0);
        EXPECT_TRUE(ch1.Untouched());
        EXPECT_TRUE(ch2.Untouched());
        EXPECT_EQ(Settings().framesRead, before.framesRead);
        EXPECT_EQ(Settings().liveReads, before.liveReads);

        if (fault == SIM_FAULT_READ_FAILS_ONCE) {
            EXPECT_EQ(State(), 2) << "the frame is still there";
            Read();
            EXPECT_EQ(Settings().framesRead, before.framesRead + 1);
        } else if (fault == SIM_FAULT_READ_FAILS) {
            EXPECT_EQ(drvSearchDevice(0), 1) << "the device still answers";
            EXPECT_EQ(State(), 2) << "the frame is still there";
            EXPECT_EQ(drvReadData(0, ch1.data(), ch2.data(), &control, &levels_, 2, 0, 0), 0)
                << "and still cannot be read";
            EXPECT_TRUE(ch1.Untouched());
            ASSERT_EQ(simSetFault(0, SIM_FAULT_READ_FAILS, 0), 1);
            Read();
            EXPECT_EQ(Settings().framesRead, before.framesRead + 1);
        } else {
            EXPECT_EQ(drvSearchDevice(0), 0) << "gone for good";
            EXPECT_EQ(State(), 0);
            // The failed read left the device unplugged, so that is the fault to lift here, not
            // the one set above.
            ASSERT_EQ(simSetFault(0, SIM_FAULT_UNPLUGGED, 0), 1);
            EXPECT_EQ(drvSearchDevice(0), 1) << "plugged in again";
        }
    }
}

TEST_F(FaultsTest, FaultsAreRefusedForUnknownDevicesAndKinds) {
    EXPECT_EQ(simSetFault(4, SIM_FAULT_UNPLUGGED, 1), 0);
    EXPECT_EQ(simSetFault(0, SIM_FAULT_COUNT, 1), 0);
    EXPECT_EQ(simSetFault(0, -1, 1), 0);
    // The first refused request was to unplug a device; device 0 must still answer after it.
    EXPECT_EQ(drvSearchDevice(0), 1);
}

}  // namespace
}  // namespace simtest
