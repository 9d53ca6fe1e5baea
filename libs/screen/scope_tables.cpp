/*
 * Looks up time bases and volts/div settings and writes their labels. The compact tokens are made
 * from the labels, so both forms show the same number.
 */
#include "screen/scope_tables.h"

#include <cmath>
#include <limits>

#include <SDKVarnokDLL/sdk_api.h>
#include "screen/quantities.h"

namespace scope {
namespace {

std::string Compact(std::string label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == ' ') continue;
        // The micro sign is two bytes in UTF-8; the extra step skips the second, and "200 µs"
        // becomes "200us".
        if (label.compare(i, 2, "\xC2\xB5") == 0) {
            out += 'u';
            ++i;
            continue;
        }
        out += label[i];
    }
    return out;
}

}  // namespace

TimeBase TimeBaseOf(uint16_t timeDiv) {
    // NaN marks the output as unwritten, which is how the fallback below knows that it is needed.
    double secondsPerDiv = std::numeric_limits<double>::quiet_NaN();
    const double rateMega = sdDisplaySampling(1, 1, 0, timeDiv, 0, &secondsPerDiv);
    if (std::isnan(secondsPerDiv) && timeDiv < sdk_scales::kTimeDivCount) {
        secondsPerDiv = sdk_scales::kSecondsPerDiv[timeDiv];
    }
    return TimeBase{secondsPerDiv, rateMega * 1e6};
}

std::string TimePerDivLabel(uint16_t timeDiv) {
    return FormatSetting(TimeBaseOf(timeDiv).secondsPerDiv, "s");
}

std::string VoltsPerDivLabel(uint16_t voltDiv) {
    // at() throws std::out_of_range for an index above 8.
    return FormatSetting(kVoltsPerDiv.at(voltDiv), "V");
}

std::string TimePerDivToken(uint16_t timeDiv) { return Compact(TimePerDivLabel(timeDiv)); }
std::string VoltsPerDivToken(uint16_t voltDiv) { return Compact(VoltsPerDivLabel(voltDiv)); }

}  // namespace scope
