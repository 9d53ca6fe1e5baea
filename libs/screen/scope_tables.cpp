#include "screen/scope_tables.h"

#include <cmath>
#include <limits>

#include <SDKVarnokDLL/sdk_api.h>
#include "screen/quantities.h"

namespace scope {
namespace {

// 4 ns to 0.4 s per division in the 1-2-5 series that the SDK's table follows.
constexpr std::array<double, kTimeBaseCount> kSeriesSecondsPerDiv = {
    4e-9, 1e-8, 2e-8, 4e-8, 1e-7, 2e-7, 4e-7, 1e-6, 2e-6, 4e-6, 1e-5, 2e-5, 4e-5,
    1e-4, 2e-4, 4e-4, 1e-3, 2e-3, 4e-3, 1e-2, 2e-2, 4e-2, 0.1,  0.2,  0.4};

std::string Compact(std::string label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == ' ') continue;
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
    double secondsPerDiv = std::numeric_limits<double>::quiet_NaN();
    const double rateMega = sdDisplaySampling(1, 1, 0, timeDiv, 0, &secondsPerDiv);
    if (std::isnan(secondsPerDiv) && timeDiv <= kLastTimeDiv) {
        secondsPerDiv = kSeriesSecondsPerDiv[timeDiv];
    }
    return TimeBase{secondsPerDiv, rateMega * 1e6};
}

std::string TimePerDivLabel(uint16_t timeDiv) {
    return FormatSetting(TimeBaseOf(timeDiv).secondsPerDiv, "s");
}

std::string VoltsPerDivLabel(uint16_t voltDiv) {
    return FormatSetting(kVoltsPerDiv.at(voltDiv), "V");
}

std::string TimePerDivToken(uint16_t timeDiv) { return Compact(TimePerDivLabel(timeDiv)); }
std::string VoltsPerDivToken(uint16_t voltDiv) { return Compact(VoltsPerDivLabel(voltDiv)); }

}  // namespace scope
