#include <gtest/gtest.h>

#include "tests/libs/simulator/sim_fixture.h"

namespace simtest {
namespace {

class DevicePresenceTest : public SimulatorTest {};

// Calls every driver operation on `device` and expects the silence of a device
// that is not there: 0 from each, 0 through each out-parameter, and no word of
// any buffer or record written.
void ExpectSilent(uint16_t device) {
    SCOPED_TRACE(::testing::Message() << "device " << device);
    ControlData control{0, 2, 10, 50, 0, 0};
    LevelData levels{128, 128, 128, 128, 128};
    EXPECT_EQ(drvForceTrigger(device), 0);
    uint32_t state = 0xDEAD;
    EXPECT_EQ(drvGetCaptureState(device, &state), 0);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(drvSetTriggerAndRate(device, 0, &control), 0);
    EXPECT_EQ(drvSetVoltageAndCoupling(device, 5, 5, 0, 0, 0), 0);
    EXPECT_EQ(drvSetOffset(device, &levels, 5, 5, 0, 0), 0);
    EXPECT_EQ(drvCaptureStart(device), 0);
    EXPECT_EQ(drvTriggerEnabled(device), 0);
    EXPECT_EQ(drvSearchDevice(device), 0);
    GuardedBuffer calibration(84);
    EXPECT_EQ(drvReadChannelLevel(device, calibration.data(), 84), 0);
    EXPECT_TRUE(calibration.Untouched());
    EXPECT_EQ(drvSetFilt(device, 1, 2, 3), 0);
    uint32_t param1 = 0xDEAD, param2 = 0xDEAD;
    EXPECT_EQ(drvGetReadParams(device, &param1, &param2), 0);
    EXPECT_EQ(param1, 0u);
    EXPECT_EQ(param2, 0u);
    GuardedBuffer ch1(kShort), ch2(kShort);
    EXPECT_EQ(drvReadData(device, ch1.data(), ch2.data(), &control, &levels, 2, 0, 0), 0);
    EXPECT_TRUE(ch1.Untouched());
    EXPECT_TRUE(ch2.Untouched());
    EXPECT_EQ(drvSetTriggerAndRateEx(device, 0, &control, 0, 0, 0, 0, 2), 0);
    EXPECT_EQ(drvInitLevelRange(device), 0);
    EXPECT_EQ(drvGetDeviceVariant(device), 0);
    EXPECT_EQ(drvPreSetVoltage(device, 0, 0, 5, 5), 0);
    EXPECT_EQ(control.bufferSize, 0);
}

TEST_F(DevicePresenceTest, OnlyDeviceZeroAnswersAfterAReset) {
    EXPECT_EQ(drvSearchDevice(0), 1);
    EXPECT_EQ(drvInitLevelRange(0), 1);
    EXPECT_EQ(drvGetDeviceVariant(0), 1);  // the extended trigger operation
    uint32_t param1 = 0, param2 = 0;
    EXPECT_EQ(drvGetReadParams(0, &param1, &param2), 1);
    EXPECT_EQ(param1, 255u);  // "none", which the SDK turns into 0
    EXPECT_EQ(param2, 255u);
    for (uint16_t device : {1, 2, 3}) ExpectSilent(device);
}

TEST_F(DevicePresenceTest, NumbersAboveThreeNeverAnswerAndCannotBePluggedIn) {
    for (uint16_t device : {4, 255, 256, 65535}) ExpectSilent(device);
    EXPECT_EQ(simSetDevicePresent(4, 1), 0);
    EXPECT_EQ(simSetDevicePresent(-1, 1), 0);
    ExpectSilent(4);
}

TEST_F(DevicePresenceTest, PresenceIsConfigurablePerDevice) {
    ASSERT_EQ(simSetDevicePresent(2, 1), 1);
    ASSERT_EQ(simSetDevicePresent(0, 0), 1);
    EXPECT_EQ(drvSearchDevice(2), 1);
    ExpectSilent(0);

    // Each device keeps its own settings and variant.
    ASSERT_EQ(simSetDeviceVariant(2, 0), 1);
    EXPECT_EQ(drvGetDeviceVariant(2), 0);
    ASSERT_EQ(drvSetVoltageAndCoupling(2, 3, 4, 1, 2, 1), 1);
    const SimSettings two = Settings(2);
    EXPECT_EQ(two.ch1VoltDiv, 3u);
    EXPECT_EQ(two.ch2Coupling, 2u);
    EXPECT_EQ(Settings(0).ch1VoltDiv, 5u);
}

TEST_F(DevicePresenceTest, UnpluggedMidCaptureFallsSilentAndResumesWhenReplugged) {
    SetSignal(SIM_CH1, Dc(0.5));
    ASSERT_EQ(drvCaptureStart(0), 1);
    ASSERT_EQ(simSetFault(0, SIM_FAULT_UNPLUGGED, 1), 1);
    ExpectSilent(0);

    ASSERT_EQ(simSetFault(0, SIM_FAULT_UNPLUGGED, 0), 1);
    EXPECT_EQ(drvSearchDevice(0), 1);
    // The capture started before the fault is still there to be forced.
    EXPECT_EQ(drvForceTrigger(0), 1);
    EXPECT_EQ(State(), 2);
    const Frame frame = Read();
    EXPECT_EQ(frame.ch1[100], 127 + 32);
}

TEST_F(DevicePresenceTest, DriverRecordsEverySettingItReceives) {
    ControlData control{1, 3, 17, 42, 3, 1};
    ASSERT_EQ(drvSetTriggerAndRateEx(0, 0x0101, &control, 9, 0, 0, 0, 2), 1);
    LevelData levels{10, 20, 30, 40, 50};
    ASSERT_EQ(drvSetOffset(0, &levels, 1, 2, 0, 0xCAFE), 1);
    ASSERT_EQ(drvSetFilt(0, 7, 8, 9), 1);
    ASSERT_EQ(drvSetVoltageAndCoupling(0, 2, 8, 1, 2, 1), 1);
    const SimSettings s = Settings();
    EXPECT_EQ(s.triggerSetting, 0x0101u);
    EXPECT_EQ(s.captureChannels, 3u);
    EXPECT_EQ(s.timeDiv, 17u);
    EXPECT_EQ(s.hTriggerPos, 42u);
    EXPECT_EQ(s.recordCode, 3u);
    EXPECT_EQ(s.altTrigger, 1u);
    EXPECT_EQ(s.levels[0], 10u);
    EXPECT_EQ(s.levels[4], 50u);
    EXPECT_EQ(s.offsetArg, 0xCAFEu);
    EXPECT_EQ(s.filt[2], 9u);
    EXPECT_EQ(s.ch1VoltDiv, 2u);
    EXPECT_EQ(s.ch2VoltDiv, 8u);
    EXPECT_EQ(s.ch1Coupling, 1u);
    EXPECT_EQ(s.ch2Coupling, 2u);
    EXPECT_EQ(s.triggerSource, 1u);  // the last operation that carried it
}

}  // namespace
}  // namespace simtest
