#include <gtest/gtest.h>

#include <cstddef>

#include <SDKVarnokDLL/dso_simulator.h>

extern "C" int32_t SetSquareFromC(int32_t device, double frequencyHz);

namespace {

// The record layout that C and ctypes see: explicit padding, no gaps.
static_assert(offsetof(SimSignal, frequencyHz) == 8);
static_assert(sizeof(SimSignal) == 56);
static_assert(sizeof(SimSettings) == 24 * 4);

TEST(ControlInterfaceTest, SignalsSetFromCReadBackAndBadOnesAreRefused) {
    simReset();
    ASSERT_EQ(SetSquareFromC(3, 250.0), 1);
    SimSignal read{};
    ASSERT_EQ(simGetSignal(3, SIM_CH2, &read), 1);
    EXPECT_EQ(read.waveform, SIM_WAVE_SQUARE);
    EXPECT_EQ(read.frequencyHz, 250.0);
    EXPECT_EQ(read.amplitudeVpp, 1.5);

    struct Case {
        const char *description;
        SimSignal signal;
    };
    SimSignal good = read;
    auto with = [&](auto change) {
        SimSignal s = good;
        change(s);
        return s;
    };
    const Case refused[] = {
        {"unknown waveform", with([](SimSignal &s) { s.waveform = 7; })},
        {"negative frequency", with([](SimSignal &s) { s.frequencyHz = -1.0; })},
        {"negative amplitude", with([](SimSignal &s) { s.amplitudeVpp = -0.1; })},
        {"duty above 1", with([](SimSignal &s) { s.dutyCycle = 1.5; })},
        {"negative noise", with([](SimSignal &s) { s.noiseVrms = -0.01; })},
        {"not a number", with([](SimSignal &s) { s.offsetV = 0.0 / 0.0; })},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(simSetSignal(0, SIM_CH1, &c.signal), 0);
    }
    EXPECT_EQ(simSetSignal(0, 2, &good), 0) << "channels are 0 and 1";
    EXPECT_EQ(simSetSignal(4, SIM_CH1, &good), 0);
    EXPECT_EQ(simSetSignal(0, SIM_CH1, nullptr), 0);
    ASSERT_EQ(simGetSignal(0, SIM_CH1, &read), 1);
    EXPECT_EQ(read.waveform, SIM_WAVE_SINE) << "refused calls change nothing";
    simReset();
}

}  // namespace
