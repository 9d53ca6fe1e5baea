// The sin(x)/x interpolation coefficients of the trace reconstruction, one
// table per interpolation factor, each built at its factor's first use and
// kept: a table depends on its factor alone, so a kept one gives the same
// bits as a rebuild. This is the processing subsystem's only state that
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

// Rows start on a 64-byte boundary at phase 1 (the first phase a sum reads),
// so that the vector loads of a block of phases never straddle cache lines.
inline constexpr int kSincRowAlignment = 8;  // doubles
inline constexpr int kSincColumnShift = kSincRowAlignment - 1;

struct SincTableState {
    // Row(t + 10)[o] is the weight of tap offset t at phase o / factor, for
    // o = 1 .. ceil(factor) - 1 (the phases the factor has).
    const double *Row(int r) const { return coefficients + r * stride + kSincColumnShift; }
    double *Row(int r) { return coefficients + r * stride + kSincColumnShift; }

    double *coefficients;  // kSincRows rows of `stride` doubles
    int32_t stride;        // a multiple of kSincRowAlignment
    double factor;         // the factor the table was built for; 0.0 before
};

// The table for `factor` (1 <= factor <= 5000), built on the first call with
// that factor and kept. Each factor of the factor table has a table of its
// own; any other factor shares one spare table, rebuilt whenever such a
// factor differs from the last one. Shares module state.
const SincTableState &PrepareSincTable(double factor);

// Forgets every table, so that each factor's next use builds it again (for
// measuring that first build). Shares module state.
void ForgetSincTables();

// Number of tables built since load; tests compare it before and after a call.
uint64_t SincTableBuildCount();

}  // namespace sdk
