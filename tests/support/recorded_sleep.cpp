#include "tests/support/recorded_sleep.h"

#include "acquisition/thread_sleep.h"

namespace fake {

std::vector<uint32_t> &RecordedSleeps() {
    static std::vector<uint32_t> sleeps;
    return sleeps;
}

}  // namespace fake

namespace sdk {

void SleepMilliseconds(uint32_t milliseconds) { fake::RecordedSleeps().push_back(milliseconds); }

}  // namespace sdk
