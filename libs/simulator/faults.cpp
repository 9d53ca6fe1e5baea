#include "simulator/faults.h"

#include <array>
#include <cstddef>

namespace sim {
namespace {

// Every kWildStride-th sample, from kWildFirst on, takes the next value here.
constexpr uint32_t kWildStride = 37;
constexpr uint32_t kWildFirst = 5;
constexpr std::array<int16_t, 6> kWildValues = {-1, 256, -200, 1000, -32768, 32767};

uint16_t Word(int16_t value) { return static_cast<uint16_t>(value); }

}  // namespace

void InjectWildSamples(uint16_t *words, uint32_t n) {
    if (n == 0) return;
    std::size_t next = 0;
    for (uint32_t k = kWildFirst; k < n; k += kWildStride) {
        words[k] = Word(kWildValues[next]);
        next = (next + 1) % kWildValues.size();
    }
    // The readout copies sample 1 into sample 0, and the last sample bounds
    // the record: both ends get a wild word too.
    if (n > 1) words[1] = Word(-32768);
    words[n - 1] = Word(300);
}

}  // namespace sim
