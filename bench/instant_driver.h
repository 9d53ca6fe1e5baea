// A driver that answers at once: drvReadData copies a prepared frame of both
// channels into the caller's buffers (10240 words for record code 0, 32768 for
// 3) and every other operation succeeds without doing anything. It stands
// where DSOVarnokUSB stands, so the benchmarks time the SDK and not a bus.
#pragma once

#include <cstdint>
#include <vector>

namespace instant {

// The raw frame drvReadData delivers from now on: 32768 words per channel.
void SetFrame(const std::vector<uint16_t> &ch1, const std::vector<uint16_t> &ch2);

}  // namespace instant
