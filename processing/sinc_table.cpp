#include "processing/sinc_table.h"

#include <cmath>

namespace sdk {
namespace {

// Zeros and a key of 0.0 at load, so the first sin(x)/x call builds the table.
SincTableState sincState{};

void BuildColumns(double factor) {
    for (int o = 1; o < factor; ++o) {
        const double d = o / factor;
        for (int t = -static_cast<int>(sincHalfWidth); t <= sincHalfWidth; ++t) {
            // 0 < d < 1, so x is never 0.
            const double x = (d - t) * kSincPi;
            sincState.sincTable[t + sincHalfWidth][o] = std::sin(x) / x;
        }
    }
}

}  // namespace

const SincTableState &PrepareSincTable(double factor) {
    if (factor == sincState.sincTableFactor) return sincState;
    sincState.sincTableFactor = factor;
    if (factor > 1) BuildColumns(factor);
    ++sincState.buildCount;
    return sincState;
}

uint64_t SincTableBuildCount() { return sincState.buildCount; }

}  // namespace sdk
