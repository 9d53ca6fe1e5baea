// Compiled with the SDK's flags, this function must not build: its frame is
// larger than the 64 KiB that an SDK function may keep on a caller's stack.
#include <cstdint>
#include <cstring>

void ConsumeProbe(volatile uint16_t *words);

void OversizedFrame() {
    volatile uint16_t words[40000];  // 80000 bytes
    std::memset(const_cast<uint16_t *>(words), 0, sizeof words);
    ConsumeProbe(words);
}
