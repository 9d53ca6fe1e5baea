// The harnesses do not wait: the platform sleep of the SDK is a no-op here.
// The longest wait the cycle may ask for is 120 x 65535 ms; anything larger
// means the wait was computed from garbage.
#include "acquisition/thread_sleep.h"
#include "fuzz/fuzz_input.h"

namespace sdk {

void SleepMilliseconds(uint32_t milliseconds) {
    fuzz::Check(milliseconds <= 120u * 65535u, "a readout wait beyond 120 x hTriggerPos ms");
}

}  // namespace sdk
