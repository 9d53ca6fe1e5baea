/*
 * Looks up the time per division and sampling rate of a time base index. An index past the table
 * gets fixed defaults, rows 0 to 9 take their rate from the flags and selector, and slower rows
 * take it from the table.
 */
#include "processing/timebase_table.h"

#include <SDKVarnokDLL/sdk_api.h>

namespace {

double FastRate(uint16_t ch1On, uint16_t ch2On, uint16_t rateSelector) {
    // The selector outranks the flags: 2 gives 250 even with both channels on.
    if (rateSelector == sdk::kFullRateSelector) return sdk::kFullRate;
    // Only the low 8 bits of each flag count.
    if ((ch1On & 0xFF) == 0 || (ch2On & 0xFF) == 0) return sdk::kFullRate;
    return sdk::kSharedRate;
}

}  // namespace

extern "C" {

SDK_API double SDK_CALL sdDisplaySampling(uint16_t ch1On, uint16_t ch2On, uint16_t rateSelector,
                                          uint16_t timeDiv, uint32_t /*unused*/,
                                          double *timePerDiv) {
    if (timeDiv >= sdk::kTimeBaseCount) {
        *timePerDiv = sdk::kDefaultTimePerDiv;
        return sdk::kDefaultRate;
    }
    const sdk::TimeBaseRow &row = sdk::kTimeBaseRows[timeDiv];
    *timePerDiv = row.timePerDiv;
    return timeDiv <= sdk::kLastFastTimeBase ? FastRate(ch1On, ch2On, rateSelector) : row.rate;
}

}  // extern "C"
