// The signal a user puts on a simulated input, written as
// KIND[:FIELD]...  e.g. "sine:1kHz:2Vpp", "square:500Hz:1Vpp:0.2V:25%",
// "dc:1.5V", "noise:0.5Vpp", "off".
//
// Each field is known by its unit, so the fields may come in any order:
//   frequency  Hz, kHz, MHz        (0.001 Hz .. 100 MHz, default 1 kHz)
//   amplitude  Vpp, mVpp           (0 .. 100 Vpp, default 1 Vpp)
//   offset     V, mV               (-50 .. 50 V, default 0 V)
//   phase      deg                 (-360 .. 360 deg, default 0)
//   duty       %                   (square and pulse, 1 .. 99 %; default 50 %
//                                   for a square, 25 % for a pulse)
//   noise      Vrms, mVrms         (added Gaussian noise, 0 .. 10 Vrms)
// dc takes an offset and noise only; noise (uniform over the amplitude) takes
// an amplitude, an offset and noise; off takes nothing and switches the
// channel off (its input then carries 0 V).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <SDKVarnokDLL/dso_simulator.h>

namespace scope {

enum class Waveform { Sine, Square, Triangle, Sawtooth, Pulse, Dc, Noise, Off };

struct SignalSetup {
    Waveform waveform = Waveform::Sine;
    double frequencyHz = 1000.0;
    double amplitudeVpp = 1.0;
    double offsetV = 0.0;
    double phaseDegrees = 0.0;
    double dutyPercent = 50.0;
    double noiseVrms = 0.0;

    bool operator==(const SignalSetup &) const = default;
};

// A parse result: the value, or the reason it was refused.
template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;  // one line, naming the bad text and what is accepted

    static Parsed Ok(T v) { return Parsed{std::move(v), {}}; }
    static Parsed Fail(std::string why) { return Parsed{std::nullopt, std::move(why)}; }
};

Parsed<SignalSetup> ParseSignalSetup(std::string_view text);

// A readable form for the summary: "sine 1 kHz 2 Vpp", with the offset,
// phase, duty and noise added where they are not their defaults.
std::string DescribeSignal(const SignalSetup &setup);

const char *WaveformName(Waveform waveform);

// The waveform of a name ("sine" .. "off"); nullopt for any other text.
std::optional<Waveform> WaveformNamed(std::string_view name);

// The waveforms' names as a refusal lists them: "sine, square, ..., off".
std::string_view WaveformList();

// The numbers of a setup, each with the range the parser enforces.
enum class SignalField { Frequency, Amplitude, Offset, Phase, Duty, Noise };

// The field's name as messages use it ("frequency", "duty").
std::string_view SignalFieldName(SignalField field);

// Whether value lies in the field's range (a NaN does not).
bool SignalFieldInRange(SignalField field, double value);

// The field's range as a refusal states it: "0.001Hz to 100MHz".
std::string_view SignalFieldRange(SignalField field);

// The text ParseSignalSetup reads back as setup: each field the waveform
// takes, in the units above, with the shortest decimal that reads back as the
// same double ("square:2000Hz:1.2Vpp:0V:0deg:50%:0Vrms"). The fields a
// waveform takes no part in are left out, so they read back as defaults.
// Values outside the ranges are written as they are, and so refused on reading.
std::string SignalSetupText(const SignalSetup &setup);

// The simulator's form of the setup.
SimSignal ToSimSignal(const SignalSetup &setup);

}  // namespace scope
