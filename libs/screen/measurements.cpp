/*
 * Turns one channel's calibrated codes into the numbers that the summary and the screen print.
 * MeasureChannel takes the extremes, peak-to-peak voltage and clipping straight from the codes,
 * then has measWaveform fill in the quantities with their statuses. DescribeValue and ScreenValue
 * turn a single quantity into text, and both ask Usable first whether its number may be shown.
 */
#include "screen/measurements.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "screen/quantities.h"
#include "screen/scope_tables.h"

namespace scope {

bool Usable(const MeasValue &value) {
    return value.status == MEAS_STATUS_VALID || value.status == MEAS_STATUS_CLIPPED;
}

ChannelMeasurement MeasureChannel(std::span<const uint16_t> codes, uint16_t zeroLevel,
                                  uint16_t gainWord, double voltsPerDiv, double sampleInterval) {
    ChannelMeasurement result;
    for (MeasValue &value : result.all.values) value.status = MEAS_STATUS_NO_SIGNAL;
    // At least two samples must remain after the skipped ones: 3 codes return here, 4 go on. This
    // also keeps minmax_element from an empty range, whose iterators could not be dereferenced.
    if (codes.size() <= kFirstMeasuredSample + 1) return result;
    const auto samples = codes.subspan(kFirstMeasuredSample);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    result.minCode = *low;
    result.maxCode = *high;
    // Codes 96 and 160 at 0.5 V/div give 64 / 32 * 0.5 = 1.0 V.
    result.vpp = (static_cast<double>(*high) - *low) / kCodesPerDiv * voltsPerDiv;
    int32_t lowRail = 0, highRail = 255;
    if (measChannelRails(zeroLevel, gainWord, &lowRail, &highRail) == MEAS_OK)
        result.clipped = *low <= lowRail || *high >= highRail;
    else
        result.clipped = *low == 0 || *high >= 255;

    const MeasTrace trace{samples.data(), static_cast<uint32_t>(samples.size()), zeroLevel, gainWord,
                          voltsPerDiv, sampleInterval};
    if (measWaveform(&trace, nullptr, &result.all) != MEAS_OK) {
        // Nothing of a failed call is kept, but vpp and clipped stay, as they came from the codes.
        for (MeasValue &value : result.all.values) value = MeasValue{0.0, MEAS_STATUS_NO_SIGNAL, 0};
        return result;
    }
    const MeasValue &frequency = result.all.values[MEAS_FREQUENCY];
    if (Usable(frequency)) result.frequencyHz = frequency.value;
    return result;
}

std::string QuantityLabel(int32_t quantity) {
    if (quantity == MEAS_PEAK_TO_PEAK) return "Vpp";
    if (quantity == MEAS_FREQUENCY) return "frequency";
    const char *name = measQuantityName(quantity);
    return name ? name : "?";
}

namespace {

std::string FormatQuantity(int32_t quantity, double value) {
    if (quantity == MEAS_PERIOD_COUNT) {
        return std::to_string(static_cast<long long>(value));
    }
    const char *unit = measQuantityUnit(quantity);
    const std::string_view u = unit ? unit : "";
    // FormatMeasured would put an SI prefix before the sign and show 0.5 as "500 m%".
    if (u == "%") {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g %%", value);
        return text;
    }
    return FormatMeasured(value, u);
}

}  // namespace

std::string DescribeValue(int32_t quantity, const MeasValue &value) {
    if (!Usable(value)) return std::string("not measurable (") + measStatusText(value.status) + ")";
    std::string text = FormatQuantity(quantity, value.value);
    if (value.status == MEAS_STATUS_CLIPPED) text += " (clipped)";
    return text;
}

std::string ScreenValue(int32_t quantity, const MeasValue &value) {
    return Usable(value) ? FormatQuantity(quantity, value.value) : std::string("--");
}

double CodeToVolts(double code, uint16_t zeroLevel, double voltsPerDiv) {
    // Zero level 127 puts 0 V at code 128, so code 160 at 1 V/div is 1 V.
    const double zeroCode = 255.0 - zeroLevel;
    return (code - zeroCode) / kCodesPerDiv * voltsPerDiv;
}

}  // namespace scope
