// Tests link this stand-in for the platform sleep: it records each requested
// wait instead of sleeping.
#pragma once

#include <cstdint>
#include <vector>

namespace fake {

std::vector<uint32_t> &RecordedSleeps();

}  // namespace fake
