// The sin(x)/x interpolation coefficients of the trace reconstruction, cached
// by interpolation factor. This is the processing subsystem's only state that
// outlives a call; it is shared by every caller and unguarded, so sin(x)/x
// reconstructions must not overlap in time.
#pragma once

#include <cstdint>

namespace sdk {

// Taps on each side of the current frame sample; never changed.
inline constexpr uint16_t sincHalfWidth = 10;
inline constexpr int kSincRows = 2 * sincHalfWidth + 1;  // tap offsets -10..+10
// Sub-sample phases o = 1..4999 serve factors up to 5000 (the largest in use
// is 2000); column 0 is never used.
inline constexpr int kSincColumns = 5000;
// The table is built with exactly this double; a closer value of pi would
// change the coefficients' last bits and with them the reconstructed samples.
inline constexpr double kSincPi = 3.141592653589793;

struct SincTableState {
    // sincTable[t + 10][o] is the weight of tap offset t at phase o / factor.
    double sincTable[kSincRows][kSincColumns];
    // The factor for which sincTable was last built; 0.0 at load.
    double sincTableFactor;
    // How many times the table has been rebuilt since load (a test seam).
    uint64_t buildCount;
};

// Makes sincTable serve `factor` and returns the table. The same factor as
// last time costs nothing; any other factor becomes the key, and for a factor
// above 1 columns 1 .. ceil(factor) - 1 are rebuilt. Columns from the first
// whole number >= factor onward keep what an earlier build left there; nothing
// reads them while the key is `factor`. Shares module state.
const SincTableState &PrepareSincTable(double factor);

// Number of rebuilds since load; tests compare it before and after a call.
uint64_t SincTableBuildCount();

}  // namespace sdk
