/*
 * Appends each requested wait to one process-wide list, built on first use, and, when the fake
 * driver's logSleeps() is on, also logs it as a driver call beside the others.
 */
#include "tests/support/recorded_sleep.h"

#include "acquisition/thread_sleep.h"
#include "tests/support/fake_driver.h"

namespace fake {

std::vector<uint32_t> &RecordedSleeps() {
    static std::vector<uint32_t> sleeps;
    return sleeps;
}

}  // namespace fake

namespace sdk {

void SleepMilliseconds(uint32_t milliseconds) {
    fake::RecordedSleeps().push_back(milliseconds);
    fake::FakeDriver &driver = fake::FakeDriver::Get();
    if (driver.logSleeps()) {
        fake::DriverCall call;
        call.name = "SleepMilliseconds";
        call.args = {milliseconds};
        driver.Log(std::move(call));
    }
}

}  // namespace sdk
