// The platform's millisecond sleep of the calling thread. A wait of 0 ms still
// gives up the rest of the thread's time slice. The acquisition cycle and
// autoset wait through this one function; tests link a recording stand-in.
#pragma once

#include <cstdint>

namespace sdk {

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace sdk
