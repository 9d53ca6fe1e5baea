#include "processing/sinc_table.h"

#include <cmath>
#include <cstddef>

#include "processing/reconstruct.h"

namespace sdk {
namespace {

constexpr int kFactorTables = 2 * (kLastReconstructedTimeDiv + 1);  // A and B per time base

// Doubles of a row that serves phases up to ceil(factor) - 1: whole cache
// lines, and an odd number of them, so that the 21 rows of a block of phases
// fall into different sets of the first-level cache. (Rows 4 KiB apart, as
// factor 500's would be, all share one set and evict one another.)
constexpr int32_t RowStride(double factor) {
    int32_t phases = static_cast<int32_t>(factor);
    if (phases < factor) ++phases;  // ceil, in a constant expression
    const int32_t used = phases + kSincColumnShift;
    int32_t lines = (used + kSincRowAlignment - 1) / kSincRowAlignment;
    if (lines % 2 == 0) ++lines;
    return lines * kSincRowAlignment;
}

constexpr double TableFactor(int k) {
    const ReconstructionRow &row = kReconstructionRows[k / 2];
    return k % 2 == 0 ? row.factorA : row.factorB;
}

constexpr size_t FactorTablesDoubles() {
    size_t total = 0;
    for (int k = 0; k < kFactorTables; ++k) total += size_t{kSincRows} * RowStride(TableFactor(k));
    return total;
}

constexpr int32_t kSpareStride = RowStride(kSincColumns);

// All state of the tables, with its initial values: zeros, and no table built
// (factor 0.0). The storage is static, so no call allocates or can fail.
struct SincTables {
    alignas(64) double factorStorage[FactorTablesDoubles()];
    alignas(64) double spareStorage[size_t{kSincRows} * kSpareStride];
    SincTableState factorTables[kFactorTables];
    SincTableState spare;
    uint64_t buildCount;
};
SincTables tables{};

void BuildColumns(SincTableState &table, double factor) {
    for (int t = -static_cast<int>(sincHalfWidth); t <= sincHalfWidth; ++t) {
        double *row = table.Row(t + sincHalfWidth);
        for (int o = 1; o < factor; ++o) {
            const double d = o / factor;
            // 0 < d < 1, so x is never 0.
            const double x = (d - t) * kSincPi;
            row[o] = std::sin(x) / x;
        }
    }
    table.factor = factor;
    ++tables.buildCount;
}

// Where each table lives; laid out on the first call.
void PlaceTables() {
    double *at = tables.factorStorage;
    for (int k = 0; k < kFactorTables; ++k) {
        tables.factorTables[k].coefficients = at;
        tables.factorTables[k].stride = RowStride(TableFactor(k));
        at += size_t{kSincRows} * tables.factorTables[k].stride;
    }
    tables.spare.coefficients = tables.spareStorage;
    tables.spare.stride = kSpareStride;
}

}  // namespace

const SincTableState &PrepareSincTable(double factor) {
    if (tables.spare.coefficients == nullptr) PlaceTables();
    for (int k = 0; k < kFactorTables; ++k) {
        if (factor != TableFactor(k)) continue;
        SincTableState &table = tables.factorTables[k];
        if (table.factor != factor) BuildColumns(table, factor);
        return table;
    }
    if (tables.spare.factor != factor) BuildColumns(tables.spare, factor);
    return tables.spare;
}

void ForgetSincTables() {
    for (SincTableState &table : tables.factorTables) table.factor = 0.0;
    tables.spare.factor = 0.0;
}

uint64_t SincTableBuildCount() { return tables.buildCount; }

}  // namespace sdk
