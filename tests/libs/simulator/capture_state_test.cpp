#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/libs/simulator/sim_fixture.h"

namespace simtest {
namespace {

class CaptureStateTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // Crosses 0 V every 10 us.
        SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SINE, .hz = 1e5, .vpp = 2.0}));
    }
};

TEST_F(CaptureStateTest, StartEnableAndReadInInstantTiming) {
    EXPECT_EQ(State(), 0) << "nothing started";
    ASSERT_EQ(drvCaptureStart(0), 1);
    EXPECT_EQ(State(), 0) << "started, trigger not enabled: a crossing does not count";
    ASSERT_EQ(drvTriggerEnabled(0), 1);
    EXPECT_EQ(State(), 2) << "armed and the signal crosses: complete at the next query";
    EXPECT_EQ(State(), 2);
    Read();
    EXPECT_EQ(Settings().framesRead, 1u);
    EXPECT_EQ(State(), 0) << "the frame was handed over";
    Read();
    EXPECT_EQ(Settings().liveReads, 1u) << "no frame: the live signal";

    ASSERT_EQ(drvTriggerEnabled(0), 1);
    EXPECT_EQ(State(), 0) << "enabling needs a started capture";
}

TEST_F(CaptureStateTest, ForceCompletesAStartedCaptureOnly) {
    SetSignal(SIM_CH1, Dc(0.5));
    ASSERT_EQ(drvForceTrigger(0), 1);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Settings().forcedCaptures, 0u) << "no capture to force";

    ASSERT_EQ(drvCaptureStart(0), 1);
    ASSERT_EQ(drvForceTrigger(0), 1);  // trigger not even enabled
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(Settings().forcedCaptures, 1u);
    EXPECT_EQ(Read().ch1[7000], 159);
}

TEST_F(CaptureStateTest, CaptureStartDropsAFrameNotRead) {
    ASSERT_EQ(drvCaptureStart(0), 1);
    ASSERT_EQ(drvTriggerEnabled(0), 1);
    ASSERT_EQ(State(), 2);
    ASSERT_EQ(drvCaptureStart(0), 1);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Settings().captureStarts, 2u);
}

TEST_F(CaptureStateTest, FrameKeepsTheSettingsOfItsTrigger) {
    // Settings sent between the trigger and the read (as alternate trigger
    // does) belong to the next capture.
    SetSignal(SIM_CH1, Dc(1.0));
    ASSERT_EQ(drvCaptureStart(0), 1);
    ASSERT_EQ(drvForceTrigger(0), 1);
    SetVertical(6, 6);
    SetSignal(SIM_CH1, Dc(-1.0));
    EXPECT_EQ(Read().ch1[100], 191) << "+1 V at 0.5 V/div";
    EXPECT_EQ(Read().ch1[100], 127 - 32) << "live: -1 V at 1 V/div";
}

TEST_F(CaptureStateTest, InstantClockMovesByTheCapturesOwnDuration) {
    // Time base 24: 2500 samples a second, 10240 of them take 4.096 s.
    SetHorizontal({.timeDiv = 24});
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SQUARE, .hz = 10.0, .vpp = 1.0}));
    EXPECT_EQ(simGetClock(), 0.0);
    ForcedFrame();
    EXPECT_DOUBLE_EQ(simGetClock(), 4.096);

    // A triggered capture takes at least as long: its samples before the
    // trigger are taken after the start, those after it after the trigger.
    TriggeredFrame();
    EXPECT_GE(simGetClock(), 2 * 4.096);
    EXPECT_LT(simGetClock(), 2 * 4.096 + 0.1 + 1e-9) << "the next edge came within a period";

    ASSERT_EQ(simAdvanceClock(10.0), 1);
    EXPECT_GE(simGetClock(), 2 * 4.096 + 10.0);
    EXPECT_EQ(simAdvanceClock(-1.0), 0) << "the clock never runs back";
}

TEST_F(CaptureStateTest, RealTimeCaptureTakesTheRecordsDuration) {
    // Time base 24, 10240 samples: 4.096 s, run 1000 times faster: 4.1 ms.
    SetHorizontal({.timeDiv = 24});
    SetSignal(SIM_CH1, Signal({.waveform = SIM_WAVE_SQUARE, .hz = 10.0, .vpp = 1.0}));
    ASSERT_EQ(simSetTimingMode(SIM_TIMING_REAL_TIME_SCALED, 1000.0), 1);
    const auto wallStart = std::chrono::steady_clock::now();
    const double clockStart = simGetClock();
    ASSERT_EQ(drvCaptureStart(0), 1);
    ASSERT_EQ(drvTriggerEnabled(0), 1);
    uint16_t state = 0;
    const auto deadline = wallStart + std::chrono::seconds(10);
    while ((state = State()) != 2 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_LE(state, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(state, 2);
    EXPECT_GE(std::chrono::steady_clock::now() - wallStart, std::chrono::microseconds(4096));
    EXPECT_GE(simGetClock() - clockStart, 4.096);
    Read();

    // Force needs no waiting in real time either.
    ASSERT_EQ(drvCaptureStart(0), 1);
    ASSERT_EQ(drvForceTrigger(0), 1);
    EXPECT_EQ(State(), 2);
}

TEST_F(CaptureStateTest, TimingModesAndTheClockAcrossThem) {
    EXPECT_EQ(simSetTimingMode(SIM_TIMING_REAL_TIME_SCALED, 0.0), 0);
    EXPECT_EQ(simSetTimingMode(SIM_TIMING_REAL_TIME_SCALED, -2.0), 0);
    EXPECT_EQ(simSetTimingMode(7, 1.0), 0);

    ASSERT_EQ(simAdvanceClock(5.0), 1);
    ASSERT_EQ(simSetTimingMode(SIM_TIMING_REAL_TIME_SCALED, 100.0), 1);
    EXPECT_GE(simGetClock(), 5.0) << "the clock keeps its value";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double running = simGetClock();
    EXPECT_GE(running, 5.0 + 2.0) << "20 ms of wall clock, 100 times faster";

    ASSERT_EQ(simSetTimingMode(SIM_TIMING_INSTANT, 0.0), 1);
    const double stopped = simGetClock();
    EXPECT_GE(stopped, running);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(simGetClock(), stopped) << "instant timing stands still between captures";
}

TEST_F(CaptureStateTest, ControlCallsFromAnotherThreadNeverTearAFrame) {
    // CH1 jumps between +1 V and -1 V while frames are read: each frame shows
    // one level throughout. Built with -fsanitize=thread, this also catches a
    // control call that skips the lock.
    const SimSignal up = Dc(1.0), down = Dc(-1.0);
    SetSignal(SIM_CH1, up);
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        for (int i = 0; !done; ++i) simSetSignal(0, SIM_CH1, i % 2 ? &up : &down);
    });
    int torn = 0;
    for (int i = 0; i < 200; ++i) {
        const Frame frame = ForcedFrame();
        const uint16_t *first = frame.ch1.data();
        if (!std::all_of(first, first + kShort, [&](uint16_t w) { return w == first[0]; })) ++torn;
    }
    done = true;
    flipper.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace simtest
