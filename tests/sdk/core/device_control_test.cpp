#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "core/module_state.h"
#include "tests/support/fake_driver.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class DeviceControlTest : public ::testing::Test {
protected:
    void SetUp() override { fake::StartAfresh(); }
    fake::FakeDriver &driver = fake::FakeDriver::Get();
};

// Storage words for a calibration read of `count` words: gain words at 40 and
// 41, every other word w = i.
std::vector<uint16_t> CalibrationBytes(uint16_t count, uint16_t ch1Word, uint16_t ch2Word) {
    std::vector<uint16_t> bytes(2u * count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t word = i == 40 ? ch1Word : i == 41 ? ch2Word : i;
        bytes[2 * i] = word >> 8;
        bytes[2 * i + 1] = word & 0xFF;
    }
    return bytes;
}

TEST_F(DeviceControlTest, ForwardersPassArgumentsAndReturnTheDriversResult) {
    struct Case {
        const char *description;
        const char *op;
        std::function<uint16_t()> call;
        std::vector<uint64_t> args;
    };
    LevelData levels{};
    TriggerData trigger{11, 22, 33, 0, 44};
    const std::vector<Case> cases = {
        {"search", "drvSearchDevice", [] { return sdSearchDevice(2); }, {}},
        {"init level range", "drvInitLevelRange", [] { return sdInitLevelRange(2); }, {}},
        {"capture start", "drvCaptureStart", [] { return sdCaptureStart(2); }, {}},
        {"force trigger", "drvForceTrigger", [] { return sdForceTrigger(2); }, {}},
        {"trigger enabled", "drvTriggerEnabled", [] { return sdTriggerEnabled(2); }, {}},
        {"filter words from the record", "drvSetFilt",
         [&] { return sdSetFilt(2, &trigger); }, {11, 22, 33}},
        {"offset with the same six arguments", "drvSetOffset",
         [&] { return sdSetOffset(2, &levels, 5, 7, 1, 0xDEADBEEF); },
         {reinterpret_cast<uintptr_t>(&levels), 5, 7, 1, 0xDEADBEEF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        driver.Reset();
        driver.SetResult(c.op, 0x1234);
        EXPECT_EQ(c.call(), 0x1234);
        ASSERT_EQ(driver.Calls().size(), 1u);
        EXPECT_EQ(driver.Calls()[0].name, c.op);
        EXPECT_EQ(driver.Calls()[0].device, 2);
        EXPECT_EQ(driver.Calls()[0].args, c.args);
    }
}

TEST_F(DeviceControlTest, VoltageAndCouplingPresetsFirstAndReturnsTheSecondResult) {
    driver.SetResult("drvPreSetVoltage", 0);
    driver.SetResult("drvSetVoltageAndCoupling", 7);
    EXPECT_EQ(sdSetVoltageAndCoupling(1, 3, 4, 1, 0, 1), 7);
    ASSERT_EQ(driver.CallNames(),
              (std::vector<std::string>{"drvPreSetVoltage", "drvSetVoltageAndCoupling"}));
    EXPECT_THAT(driver.Calls()[0].args, ElementsAre(0, 0, 3, 4));
    EXPECT_THAT(driver.Calls()[1].args, ElementsAre(3, 4, 1, 0, 1));
}

TEST_F(DeviceControlTest, TriggerAndRateShowsTheDriverItsRecordCodeAndRestoresTheCallersValue) {
    struct Case {
        uint16_t bufferSize;
        int codeSeen;
    };
    for (const Case c : {Case{10, 0}, Case{0, 3}, Case{3, 3}, Case{32, 3}, Case{0xFFFF, 3}}) {
        for (uint16_t driverResult : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "bufferSize " << c.bufferSize << " result "
                                            << driverResult);
            driver.Reset();
            driver.SetResult("drvSetTriggerAndRate", driverResult);
            ControlData control{0, 2, 5, 50, c.bufferSize, 0};
            EXPECT_EQ(sdSetTriggerAndSampleRate(0, 9, &control, 4), driverResult);
            EXPECT_EQ(control.bufferSize, c.bufferSize);
            const auto calls = driver.CallsNamed("drvSetTriggerAndRate");
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].bufferSizeSeen, c.codeSeen);
        }
    }
}

TEST_F(DeviceControlTest, DeviceVariantOneSelectsTheExtendedOperationWithItsFixedTail) {
    ControlData control{0, 2, 5, 50, 10, 0};
    driver.SetDeviceVariant(1);
    driver.SetResult("drvSetTriggerAndRateEx", 0x55);
    EXPECT_EQ(sdSetTriggerAndSampleRate(3, 9, &control, 4), 0x55);
    ASSERT_EQ(driver.CallNames(),
              (std::vector<std::string>{"drvGetDeviceVariant", "drvSetTriggerAndRateEx"}));
    EXPECT_EQ(driver.Calls()[0].device, 3);
    EXPECT_THAT(driver.Calls()[1].args,
                ElementsAre(9, reinterpret_cast<uintptr_t>(&control), 4, 0, 0, 0, 2));
    EXPECT_EQ(driver.Calls()[1].bufferSizeSeen, 0);
    EXPECT_EQ(control.bufferSize, 10);
}

TEST_F(DeviceControlTest, OtherDeviceVariantsTakeThePlainOperationWithoutFilt2) {
    for (uint16_t variant : {0, 2, 0x101}) {
        SCOPED_TRACE(variant);
        driver.Reset();
        driver.SetDeviceVariant(variant);
        ControlData control{0, 2, 5, 50, 0, 0};
        sdSetTriggerAndSampleRate(0, 9, &control, 4);
        ASSERT_EQ(driver.CallNames(),
                  (std::vector<std::string>{"drvGetDeviceVariant", "drvSetTriggerAndRate"}));
        EXPECT_THAT(driver.Calls()[1].args, ElementsAre(9, reinterpret_cast<uintptr_t>(&control)));
    }
}

TEST_F(DeviceControlTest, ChannelLevelAssemblesWordsHighByteFirstWithA16BitWrap) {
    std::vector<uint16_t> bytes = CalibrationBytes(42, 10000, 10000);
    bytes[0] = 1;
    bytes[1] = 2;
    bytes[2] = 0x1FF;
    bytes[3] = 1;
    driver.SetChannelLevelWords(bytes);
    std::vector<uint16_t> table(42, 0xAAAA);
    EXPECT_EQ(sdGetChannelLevel(0, table.data(), 42), 1);
    EXPECT_EQ(table[0], 258);
    EXPECT_EQ(table[1], 0xFF01);
    EXPECT_EQ(table[39], 39);
    EXPECT_EQ(table[40], 10000);
    const auto calls = driver.CallsNamed("drvReadChannelLevel");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1], 84u) << "the driver is asked for 2 x count byte values";
}

TEST_F(DeviceControlTest, ChannelLevelKeepsTheGainsAsSinglePrecisionFloats) {
    struct Case {
        uint16_t word;
        float gain;
    };
    for (const Case c : {Case{10000, 1.0f}, Case{10500, static_cast<float>(10500 * 0.0001)},
                         Case{9500, static_cast<float>(9500 * 0.0001)}, Case{0, 0.0f},
                         Case{65535, static_cast<float>(65535 * 0.0001)}}) {
        SCOPED_TRACE(c.word);
        driver.SetChannelLevelWords(CalibrationBytes(42, c.word, 10000));
        std::vector<uint16_t> table(42);
        ASSERT_EQ(sdGetChannelLevel(1, table.data(), 42), 1);
        EXPECT_EQ(sdk::State().ch1Gain[1], c.gain);
        EXPECT_EQ(sdk::State().ch2Gain[1], 1.0f);
    }
    EXPECT_EQ(static_cast<float>(10500 * 0.0001), 1.05f);
}

TEST_F(DeviceControlTest, ASecondReadReplacesOnlyThatDevicesGains) {
    std::vector<uint16_t> table(64);
    driver.SetChannelLevelWords(CalibrationBytes(64, 10500, 9500));
    ASSERT_EQ(sdGetChannelLevel(0, table.data(), 64), 1);
    driver.SetChannelLevelWords(CalibrationBytes(64, 11000, 9000));
    ASSERT_EQ(sdGetChannelLevel(2, table.data(), 64), 1);
    driver.SetChannelLevelWords(CalibrationBytes(64, 10100, 9900));
    ASSERT_EQ(sdGetChannelLevel(0, table.data(), 64), 1);

    const sdk::ModuleState &state = sdk::State();
    EXPECT_THAT(state.ch1Gain, ElementsAreArray({static_cast<float>(10100 * 0.0001), 1.0f,
                                                 static_cast<float>(11000 * 0.0001), 1.0f}));
    EXPECT_THAT(state.ch2Gain, ElementsAreArray({static_cast<float>(9900 * 0.0001), 1.0f,
                                                 static_cast<float>(9000 * 0.0001), 1.0f}));
}

TEST_F(DeviceControlTest, AFailedReadChangesNeitherTableNorGains) {
    driver.SetChannelLevelWords(CalibrationBytes(42, 10500, 10500));
    driver.SetResult("drvReadChannelLevel", 0);
    std::vector<uint16_t> table(42, 0xAAAA);
    EXPECT_EQ(sdGetChannelLevel(0, table.data(), 42), 0);
    EXPECT_THAT(table, ::testing::Each(0xAAAA));
    EXPECT_EQ(sdk::State().ch1Gain[0], 1.0f);
    EXPECT_EQ(sdk::State().ch2Gain[0], 1.0f);
}

TEST_F(DeviceControlTest, ADeviceWithoutGainEntriesOrATooShortTableIsRefusedUntouched) {
    struct Case {
        const char *description;
        uint16_t device;
        uint16_t count;
    };
    for (const Case c : {Case{"device 4", 4, 42}, Case{"device 65535", 65535, 42},
                         Case{"count 41", 0, 41}, Case{"count 0", 0, 0},
                         Case{"2 x count past the driver's 16-bit length", 0, 32768},
                         Case{"count 65535", 0, 65535}}) {
        SCOPED_TRACE(c.description);
        driver.Reset();
        driver.SetChannelLevelWords(CalibrationBytes(42, 10500, 10500));
        std::vector<uint16_t> table(42, 0xAAAA);
        EXPECT_EQ(sdGetChannelLevel(c.device, table.data(), c.count), 0);
        EXPECT_TRUE(driver.Calls().empty());
        EXPECT_THAT(table, ::testing::Each(0xAAAA));
    }
    EXPECT_THAT(sdk::State().ch1Gain, ::testing::Each(1.0f));
}

TEST_F(DeviceControlTest, TheLargestCountTheDriverCanBeAskedForIsRead) {
    driver.SetChannelLevelWords(CalibrationBytes(32767, 10500, 9500));
    std::vector<uint16_t> table(32767);
    EXPECT_EQ(sdGetChannelLevel(0, table.data(), 32767), 1);
    EXPECT_EQ(driver.CallsNamed("drvReadChannelLevel")[0].args[1], 65534u);
    EXPECT_EQ(table[32766], 32766);
    EXPECT_EQ(sdk::State().ch1Gain[0], static_cast<float>(10500 * 0.0001));
}

TEST_F(DeviceControlTest, GainsOfADeviceBeyondTheTablesReadAsOne) {
    sdk::State().ch1Gain[3] = 2.0f;
    EXPECT_EQ(sdk::Ch1GainOf(3), 2.0f);
    EXPECT_EQ(sdk::Ch1GainOf(4), 1.0f);
    EXPECT_EQ(sdk::Ch2GainOf(0xFFFF), 1.0f);
}

}  // namespace
