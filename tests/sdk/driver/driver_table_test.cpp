#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "driver/driver_table.h"
#include "tests/support/fake_driver.h"

namespace {

// A table wrapped as a failing driver would be: a copy of the fake's with
// one operation replaced by one that records and forwards.
const sdk::DriverTable *gWrapped = nullptr;
int gForwarded = 0;

uint16_t DRV_CALL CountedCaptureStart(uint16_t device) {
    ++gForwarded;
    return static_cast<uint16_t>(gWrapped->drvCaptureStart(device) + 1);
}

TEST(DriverTableTest, AWrappedTableSeesTheCallsAndForwardsThemUntilPutBack) {
    fake::StartAfresh();
    fake::FakeDriver &driver = fake::FakeDriver::Get();
    gWrapped = &sdk::Driver();
    gForwarded = 0;
    sdk::DriverTable wrapper = sdk::Driver();
    wrapper.drvCaptureStart = &CountedCaptureStart;

    const sdk::DriverTable *previous = sdk::InstallDriver(&wrapper);
    EXPECT_EQ(previous, gWrapped);
    driver.SetResult("drvCaptureStart", 6);
    EXPECT_EQ(sdCaptureStart(1), 7);  // the wrapper's answer, from the fake's
    EXPECT_EQ(sdTriggerEnabled(1), 1);
    EXPECT_EQ(gForwarded, 1);
    EXPECT_EQ(driver.CallNames(),
              (std::vector<std::string>{"drvCaptureStart", "drvTriggerEnabled"}));

    EXPECT_EQ(sdk::InstallDriver(previous), &wrapper);
    EXPECT_EQ(sdCaptureStart(1), 6);
    EXPECT_EQ(gForwarded, 1);

    // nullptr puts the driver library's own operations back.
    sdk::InstallDriver(nullptr);
    EXPECT_EQ(&sdk::Driver(), &sdk::LibraryDriver());
    fake::StartAfresh();
}

}  // namespace
