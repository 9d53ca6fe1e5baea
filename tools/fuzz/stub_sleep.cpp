// The harnesses do not wait: the platform sleep of the SDK is a no-op here.
// The longest wait the cycle may ask for is 120 x 100 ms (a trigger position
// above 100 counts as 100); anything larger means the wait was computed from
// garbage or from an uncapped position.
#include "acquisition/thread_sleep.h"
#include "tools/fuzz/fuzz_driver.h"
#include "tools/fuzz/fuzz_input.h"

namespace sdk {

void SleepMilliseconds(uint32_t milliseconds) {
    fuzz::NoteSleep();
    fuzz::Check(milliseconds <= 120u * 100u, "a readout wait beyond 120 x 100 ms");
}

}  // namespace sdk
