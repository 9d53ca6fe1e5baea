/*
 * Converts a test signal between its text form, such as sine:1kHz:2Vpp, the SignalSetup record and
 * the simulator's SimSignal. One table of field kinds drives both reading and writing, and
 * TakesField decides which fields belong to a waveform. Parsing checks names, duplicates and
 * ranges and reports the first problem as a message; ToSimSignal checks nothing and converts what
 * it is given. SignalSetupText writes the colon form for reading back, DescribeSignal a spaced one
 * for display.
 */
#include "simulator/signal_setup.h"

#include <array>
#include <charconv>
#include <functional>
#include <system_error>

#include "screen/quantities.h"

namespace scope {
namespace {

struct WaveformEntry {
    std::string_view name;
    Waveform waveform;
};
// The names must stay string literals: WaveformName hands out their data() as a C string, which
// needs the terminating zero.
constexpr std::array kWaveforms{
    WaveformEntry{"sine", Waveform::Sine},       WaveformEntry{"square", Waveform::Square},
    WaveformEntry{"triangle", Waveform::Triangle}, WaveformEntry{"sawtooth", Waveform::Sawtooth},
    WaveformEntry{"pulse", Waveform::Pulse},     WaveformEntry{"dc", Waveform::Dc},
    WaveformEntry{"noise", Waveform::Noise},     WaveformEntry{"off", Waveform::Off}};

// Kept by hand beside kWaveforms; a waveform added there must be added here too, or the error
// message will not offer it.
constexpr std::string_view kWaveformList =
    "sine, square, triangle, sawtooth, pulse, dc, noise, off";
constexpr std::string_view kFieldList =
    "a frequency (1kHz), an amplitude (2Vpp), an offset (0.5V), a phase (90deg), "
    "a duty cycle (25%), a noise level (5mVrms)";

// One kind of field: how to read it, where it goes, its range.
struct FieldKind {
    // Also the key that TakesField compares, so a renamed field must be renamed there as well.
    std::string_view name;
    std::function<std::optional<double>(std::string_view)> parse;
    // A pointer to member, so one loop can store a value into whichever field matched.
    double SignalSetup::*target;
    // Both limits are themselves accepted. The range text repeats them by hand and must change
    // with them.
    double low;
    double high;
    std::string_view range;  // as the error message states it
};

// The order of the rows matters in three places: KindOf maps to them by number, ParseSignalSetup
// finds the duty by its index, and the first row whose parser accepts a text wins. The table is
// built on the first call and lives until the program ends, so references into it stay valid.
const std::array<FieldKind, 6> &FieldKinds() {
    static const std::array<FieldKind, 6> kinds{{
        {"frequency", ParseFrequency, &SignalSetup::frequencyHz, 0.001, 100e6,
         "0.001Hz to 100MHz"},
        {"amplitude", ParseVoltsPp, &SignalSetup::amplitudeVpp, 0.0, 100.0, "0Vpp to 100Vpp"},
        {"noise", ParseVoltsRms, &SignalSetup::noiseVrms, 0.0, 10.0, "0Vrms to 10Vrms"},
        {"offset", [](std::string_view t) {
             return ParseWithUnit(t, std::array{UnitScale{"V", 1.0}, UnitScale{"mV", 1e-3}});
         },
         &SignalSetup::offsetV, -50.0, 50.0, "-50V to 50V"},
        {"phase", ParseDegrees, &SignalSetup::phaseDegrees, -360.0, 360.0, "-360deg to 360deg"},
        {"duty", [](std::string_view t) {
             return ParseWithUnit(t, std::array{UnitScale{"%", 1.0}});
         },
         &SignalSetup::dutyPercent, 1.0, 99.0, "1% to 99%"},
    }};
    return kinds;
}

// The fields each waveform takes.
bool TakesField(Waveform waveform, std::string_view field) {
    // Square takes a duty as Pulse does, because ToSimSignal can turn it into a pulse. The default
    // covers sine, triangle and sawtooth.
    switch (waveform) {
    case Waveform::Off:
        return false;
    case Waveform::Dc:
        return field == "offset" || field == "noise";
    case Waveform::Noise:
        return field == "amplitude" || field == "offset" || field == "noise";
    case Waveform::Square:
    case Waveform::Pulse:
        return true;
    default:
        return field != "duty";
    }
}

constexpr double kPulseDefaultDuty = 25.0;  // a pulse of 50 % would be a square

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The row of FieldKinds() that holds field.
const FieldKind &KindOf(SignalField field) {
    // The rows run frequency, amplitude, noise, offset, phase, duty, while the enum has noise
    // last: its third value goes to row 3, offset, and its sixth to row 2, noise. The index is not
    // checked, so field must be one of the six.
    static constexpr std::array<size_t, 6> kRow{0, 1, 3, 4, 5, 2};  // in SignalField's order
    return FieldKinds()[kRow[static_cast<size_t>(field)]];
}

// The shortest plain decimal that reads back as value.
std::string PlainNumber(double value) {
    if (value == 0.0) return "0";  // also -0
    char text[400];  // the longest fixed form of a double is 300-odd digits
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    // to_chars writes no terminating zero, so the length comes from end.
    return std::string(text, end);
}

}  // namespace

// The match is exact and case-sensitive: "Sine" and an empty name both give nullopt.
std::optional<Waveform> WaveformNamed(std::string_view name) {
    for (const WaveformEntry &entry : kWaveforms) {
        if (entry.name == name) return entry.waveform;
    }
    return std::nullopt;
}

std::string_view WaveformList() { return kWaveformList; }

std::string_view SignalFieldName(SignalField field) { return KindOf(field).name; }

bool SignalFieldInRange(SignalField field, double value) {
    const FieldKind &kind = KindOf(field);
    // False for a value that is not a number, since both comparisons fail.
    return value >= kind.low && value <= kind.high;
}

std::string_view SignalFieldRange(SignalField field) { return KindOf(field).range; }

// Writes each field the waveform takes, defaults included, in the base unit: a sine might give
// sine:1000Hz:2Vpp:0V:0deg:0Vrms. This keeps a pulse of 50 % intact, because without its duty
// ParseSignalSetup would read it back as 25 %. Values in fields the waveform does not take are
// dropped.
std::string SignalSetupText(const SignalSetup &setup) {
    std::string text = WaveformName(setup.waveform);
    const auto add = [&](SignalField field, std::string_view unit) {
        if (!TakesField(setup.waveform, SignalFieldName(field))) return;
        text += ":" + PlainNumber(setup.*(KindOf(field).target)) + std::string(unit);
    };
    add(SignalField::Frequency, "Hz");
    add(SignalField::Amplitude, "Vpp");
    add(SignalField::Offset, "V");
    add(SignalField::Phase, "deg");
    add(SignalField::Duty, "%");
    add(SignalField::Noise, "Vrms");
    return text;
}

const char *WaveformName(Waveform waveform) {
    for (const WaveformEntry &entry : kWaveforms) {
        if (entry.waveform == waveform) return entry.name.data();
    }
    return "?";
}

Parsed<SignalSetup> ParseSignalSetup(std::string_view text) {
    const std::string_view whole = text;
    const size_t colon = text.find(':');
    // Without a colon the position is npos and substr returns the whole text, so a bare "sine" is
    // a complete setup with default fields.
    const std::string_view kind = text.substr(0, colon);
    SignalSetup setup;
    const std::optional<Waveform> named = WaveformNamed(kind);
    if (named) setup.waveform = *named;
    if (!named) {
        return Parsed<SignalSetup>::Fail(Quote(whole) + ": " + Quote(kind) +
                                        " is not a waveform; accepted: " +
                                        std::string(kWaveformList));
    }

    std::array<bool, 6> seen{};
    std::string_view rest = colon == std::string_view::npos ? std::string_view{}
                                                            : text.substr(colon + 1);
    // A flag of its own, because an empty rest can mean either that the text is used up or that an
    // empty field follows. After a trailing colon, as in "sine:", the loop runs once with an empty
    // field.
    bool more = colon != std::string_view::npos;
    while (more) {
        const size_t next = rest.find(':');
        const std::string_view field = rest.substr(0, next);
        more = next != std::string_view::npos;
        rest = more ? rest.substr(next + 1) : std::string_view{};

        const auto &kinds = FieldKinds();
        // kinds.size() stands for "no match yet" and also ends the search at the first parser that
        // accepts the field.
        size_t which = kinds.size();
        double value = 0.0;
        for (size_t k = 0; k < kinds.size() && which == kinds.size(); ++k) {
            if (auto parsed = kinds[k].parse(field)) {
                which = k;
                value = *parsed;
            }
        }
        if (which == kinds.size()) {
            return Parsed<SignalSetup>::Fail(Quote(whole) + ": " + Quote(field) +
                                            " is not a field; accepted: " +
                                            std::string(kFieldList));
        }
        const FieldKind &fieldKind = kinds[which];
        // The checks run from waveform to duplicate to range, which settles the message when
        // several apply: a duty given to a sine is refused as such, whatever its value.
        if (!TakesField(setup.waveform, fieldKind.name)) {
            return Parsed<SignalSetup>::Fail(Quote(whole) + ": " + std::string(kind) +
                                            " takes no " + std::string(fieldKind.name) +
                                            " (" + Quote(field) + ")");
        }
        if (seen[which]) {
            return Parsed<SignalSetup>::Fail(Quote(whole) + ": the " +
                                            std::string(fieldKind.name) + " is given twice");
        }
        seen[which] = true;
        // Written as a negated test so that a value that is not a number is refused too.
        if (!(value >= fieldKind.low && value <= fieldKind.high)) {
            return Parsed<SignalSetup>::Fail(Quote(whole) + ": " + std::string(fieldKind.name) +
                                            " " + Quote(field) + " is out of range; accepted: " +
                                            std::string(fieldKind.range));
        }
        setup.*(fieldKind.target) = value;
    }
    // The duty's row in FieldKinds(); it must follow if the rows are reordered. Only a pulse whose
    // text named no duty gets the default, so "pulse:50%" keeps its 50.
    const size_t dutyField = 5;
    if (setup.waveform == Waveform::Pulse && !seen[dutyField]) setup.dutyPercent = kPulseDefaultDuty;
    return Parsed<SignalSetup>::Ok(setup);
}

std::string DescribeSignal(const SignalSetup &setup) {
    std::string text = WaveformName(setup.waveform);
    if (setup.waveform == Waveform::Off) return text;
    // A default-built setup to compare with, so that offset, phase and noise appear only when
    // changed. Exact comparison works here because an untouched field holds the very same value.
    const SignalSetup defaults;
    const bool periodic = setup.waveform != Waveform::Dc && setup.waveform != Waveform::Noise;
    if (periodic) text += " " + FormatSetting(setup.frequencyHz, "Hz");
    if (setup.waveform != Waveform::Dc) text += " " + FormatSetting(setup.amplitudeVpp, "Vpp");
    // A DC signal shows its offset even at 0 V, since that is its level.
    if (setup.waveform == Waveform::Dc || setup.offsetV != defaults.offsetV) {
        text += " offset " + FormatSetting(setup.offsetV, "V");
    }
    if (periodic && setup.phaseDegrees != defaults.phaseDegrees) {
        text += " phase " + FormatSetting(setup.phaseDegrees, "deg");
    }
    // A pulse names its duty in every case, a square only when it differs from the default.
    if (setup.waveform == Waveform::Pulse ||
        (setup.waveform == Waveform::Square && setup.dutyPercent != defaults.dutyPercent)) {
        text += " duty " + FormatSetting(setup.dutyPercent, "%");
    }
    if (setup.noiseVrms != defaults.noiseVrms) {
        text += " noise " + FormatSetting(setup.noiseVrms, "Vrms");
    }
    return text;
}

SimSignal ToSimSignal(const SignalSetup &setup) {
    SimSignal signal{};
    switch (setup.waveform) {
    case Waveform::Sine: signal.waveform = SIM_WAVE_SINE; break;
    case Waveform::Square:
        // A square of another duty cycle is the simulator's pulse.
        signal.waveform = setup.dutyPercent == 50.0 ? SIM_WAVE_SQUARE : SIM_WAVE_PULSE;
        break;
    case Waveform::Triangle: signal.waveform = SIM_WAVE_TRIANGLE; break;
    case Waveform::Sawtooth: signal.waveform = SIM_WAVE_SAWTOOTH; break;
    case Waveform::Pulse: signal.waveform = SIM_WAVE_PULSE; break;
    case Waveform::Dc: signal.waveform = SIM_WAVE_DC; break;
    case Waveform::Noise: signal.waveform = SIM_WAVE_NOISE; break;
    case Waveform::Off: signal.waveform = SIM_WAVE_DC; break;  // an open input reads 0 V
    }
    // Off shares the DC waveform, whose unit wave is 0, so SteadyVolts returns just the offset.
    // Offset and noise must therefore be zeroed here, or a setup switched off would still show its
    // old level; frequency and phase have no effect on DC and are copied as they are.
    const bool off = setup.waveform == Waveform::Off;
    signal.frequencyHz = setup.frequencyHz;
    signal.amplitudeVpp = off ? 0.0 : setup.amplitudeVpp;
    signal.offsetV = off ? 0.0 : setup.offsetV;
    signal.phaseDegrees = setup.phaseDegrees;
    // Percent to the fraction that IsValidSignal expects in 0..1: 25 becomes 0.25.
    signal.dutyCycle = setup.dutyPercent / 100.0;
    signal.noiseVrms = off ? 0.0 : setup.noiseVrms;
    return signal;
}

}  // namespace scope
