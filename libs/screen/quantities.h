// Numbers with units, as a user types them on the command line ("1kHz",
// "500mV", "200us") and as the screen and the summary show them ("200 µs",
// "2.5 MS/s", "1.00 kHz").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace scope {

// One accepted unit suffix and the factor that takes it to the base unit.
struct UnitScale {
    std::string_view suffix;
    double scale;
};

// A decimal number (optional sign, digits, optional fraction and exponent)
// followed by exactly one of units; the unit may be empty when one of units
// has an empty suffix. Suffixes match case-sensitively ("mV" is not "MV").
// nullopt when the text is anything else, or the number is not finite.
std::optional<double> ParseWithUnit(std::string_view text, std::span<const UnitScale> units);

// The unit families of the command line. A bare number counts for volts;
// times and frequencies need their unit.
std::optional<double> ParseVolts(std::string_view text);      // V, mV (or bare)
std::optional<double> ParseVoltsPp(std::string_view text);    // Vpp, mVpp
std::optional<double> ParseVoltsRms(std::string_view text);   // Vrms, mVrms
std::optional<double> ParseSeconds(std::string_view text);    // s, ms, us, µs, ns
std::optional<double> ParseFrequency(std::string_view text);  // Hz, kHz, MHz
std::optional<double> ParseDegrees(std::string_view text);    // deg

// A setting with an SI prefix and as few digits as it needs: 0.0002 "s" gives
// "200 µs", 2.5e6 "S/s" gives "2.5 MS/s", 0 "V" gives "0 V".
std::string FormatSetting(double value, std::string_view unit);

// A measured value with an SI prefix and three significant digits:
// 2.0149 "V" gives "2.01 V", 999.6 "Hz" gives "1.00 kHz".
std::string FormatMeasured(double value, std::string_view unit);

}  // namespace scope
