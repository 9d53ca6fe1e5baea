/*
 * Reads numbers with unit suffixes and writes numbers with SI prefixes. The Parse functions each
 * hand ParseWithUnit their own suffix table, so a text passes only with a unit of that family.
 * Both formatters take their prefix from PrefixFor, but FormatSetting prints the value as it is,
 * while FormatMeasured rounds it before choosing the prefix.
 */
#include "screen/quantities.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace scope {
namespace {

// The empty suffix lets a bare number through as volts; the other tables have none and so demand a
// unit.
constexpr std::array kVoltUnits{UnitScale{"V", 1.0}, UnitScale{"mV", 1e-3}, UnitScale{"", 1.0}};
constexpr std::array kVppUnits{UnitScale{"Vpp", 1.0}, UnitScale{"mVpp", 1e-3}};
constexpr std::array kVrmsUnits{UnitScale{"Vrms", 1.0}, UnitScale{"mVrms", 1e-3}};
constexpr std::array kSecondUnits{UnitScale{"s", 1.0}, UnitScale{"ms", 1e-3},
                                  UnitScale{"us", 1e-6}, UnitScale{"\xC2\xB5s", 1e-6},
                                  UnitScale{"ns", 1e-9}};
constexpr std::array kHertzUnits{UnitScale{"Hz", 1.0}, UnitScale{"kHz", 1e3},
                                 UnitScale{"MHz", 1e6}};
constexpr std::array kDegreeUnits{UnitScale{"deg", 1.0}};

struct Prefix {
    double scale;
    const char *symbol;
};
// From the largest down, so the first prefix not above a value is its own.
constexpr std::array kPrefixes{Prefix{1e9, "G"},  Prefix{1e6, "M"},        Prefix{1e3, "k"},
                               Prefix{1.0, ""},   Prefix{1e-3, "m"},       Prefix{1e-6, "\xC2\xB5"},
                               Prefix{1e-9, "n"}};

// Expects a magnitude without sign. Anything below the smallest prefix gets the last entry, so
// 5e-12 is shown in nano.
const Prefix &PrefixFor(double magnitude) {
    for (const Prefix &prefix : kPrefixes) {
        // The tolerance gives a value that arithmetic left a hair under a step the larger prefix:
        // 999.9999999999999 still counts as 1 k.
        if (magnitude >= prefix.scale * (1.0 - 1e-12)) return prefix;
    }
    return kPrefixes.back();
}

// Three significant digits, rounded once, so that 999.6 becomes 1000.
double RoundToThreeDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", value);
    return std::strtod(text, nullptr);
}

}  // namespace

std::optional<double> ParseWithUnit(std::string_view text, std::span<const UnitScale> units) {
    std::string_view number = text;
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        // from_chars takes a leading minus but no plus, so the sign is removed here and applied
        // again at the end.
        negative = number.front() == '-';
        number.remove_prefix(1);
        // "+-1" and "--1" are not numbers.
        if (!number.empty() && (number.front() == '+' || number.front() == '-')) return std::nullopt;
    }
    double value = 0.0;
    const char *first = number.data();
    const char *last = number.data() + number.size();
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed |
                                                                std::chars_format::scientific);
    // A number too large for a double comes back as an error; "inf" and "nan" do parse, and the
    // finite check turns them away.
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    std::string_view suffix(end, static_cast<size_t>(last - end));
    for (const UnitScale &unit : units) {
        // The whole rest of the text must equal a suffix, so "1 kHz" with its space fails, while
        // "200us" gives 200 * 1e-6.
        if (suffix == unit.suffix) return (negative ? -value : value) * unit.scale;
    }
    return std::nullopt;
}

std::optional<double> ParseVolts(std::string_view text) { return ParseWithUnit(text, kVoltUnits); }
std::optional<double> ParseVoltsPp(std::string_view text) { return ParseWithUnit(text, kVppUnits); }
std::optional<double> ParseVoltsRms(std::string_view text) {
    return ParseWithUnit(text, kVrmsUnits);
}
std::optional<double> ParseSeconds(std::string_view text) {
    return ParseWithUnit(text, kSecondUnits);
}
std::optional<double> ParseFrequency(std::string_view text) {
    return ParseWithUnit(text, kHertzUnits);
}
std::optional<double> ParseDegrees(std::string_view text) {
    return ParseWithUnit(text, kDegreeUnits);
}

std::string FormatSetting(double value, std::string_view unit) {
    // Zero would otherwise fall through to the last prefix and read "0 nV".
    if (value == 0.0 || !std::isfinite(value)) return "0 " + std::string(unit);
    const Prefix &prefix = PrefixFor(std::fabs(value));
    char text[48];
    std::snprintf(text, sizeof text, "%.4g %s", value / prefix.scale, prefix.symbol);
    return text + std::string(unit);
}

std::string FormatMeasured(double value, std::string_view unit) {
    if (value == 0.0 || !std::isfinite(value)) return "0.00 " + std::string(unit);
    const double rounded = RoundToThreeDigits(value);
    // Chosen after rounding: 999.6 is 1000 by now and takes k, where the unrounded value would
    // print as "1000 ".
    const Prefix &prefix = PrefixFor(std::fabs(rounded));
    const double scaled = rounded / prefix.scale;
    const double magnitude = std::fabs(scaled);
    // The decimals fill up to three digits: 2.01, 12.0, 330.
    const int decimals = magnitude >= 100.0 ? 0 : magnitude >= 10.0 ? 1 : 2;
    char text[48];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, scaled, prefix.symbol);
    return text + std::string(unit);
}

}  // namespace scope
