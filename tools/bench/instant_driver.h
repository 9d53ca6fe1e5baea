// A driver that answers at once: drvReadData copies a prepared frame of both
// channels into the caller's buffers (10240 words for record code 0, 32768 for
// 3) and every other operation succeeds without doing anything. Installed as
// the SDK's driver in place of DSOVarnokUSB, so the benchmarks time the SDK
// and not a bus.
#pragma once

#include <cstdint>
#include <vector>

namespace instant {

// Installs the instant driver as the SDK's driver; drvReadData delivers this
// raw frame from now on, 32768 words per channel.
void InstallWithFrame(const std::vector<uint16_t> &ch1, const std::vector<uint16_t> &ch2);

}  // namespace instant
