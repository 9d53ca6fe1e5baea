// Signal settings and the numbers with units they are made of.
#include <gtest/gtest.h>

#include "screen/quantities.h"
#include "simulator/signal_setup.h"

namespace scope {
namespace {

// A text and the whole setup it must give, so fields the text leaves out are checked for their
// defaults too.
struct GoodSetup {
    const char *text;
    SignalSetup expected;
};

// Duty is in percent and noise in volts RMS, as in SignalSetup. The defaults here match the
// parser's except for a pulse, whose duty is 25 when none is given.
SignalSetup MakeSetup(Waveform waveform, double hz, double vpp, double offset = 0.0, double phase = 0.0,
                double duty = 50.0, double noise = 0.0) {
    return SignalSetup{waveform, hz, vpp, offset, phase, duty, noise};
}

TEST(SignalSetup, ReadsEveryFieldByItsUnitInAnyOrder) {
    // The unit alone tells the fields apart: V is the offset, Vpp the amplitude and Vrms the
    // noise. The triangle's text gives phase -90, 2.5e6 Hz and offset -0.2 in that order, and the
    // missing amplitude becomes 1.
    const GoodSetup cases[] = {
        {"sine:1kHz:2Vpp", MakeSetup(Waveform::Sine, 1000, 2)},
        {"sine", MakeSetup(Waveform::Sine, 1000, 1)},  // every field has a default
        {"square:500Hz:1Vpp:25%:0.2V", MakeSetup(Waveform::Square, 500, 1, 0.2, 0, 25)},
        {"triangle:-90deg:2.5MHz:-200mV", MakeSetup(Waveform::Triangle, 2.5e6, 1, -0.2, -90)},
        {"sawtooth:1e3Hz:+1.5Vpp", MakeSetup(Waveform::Sawtooth, 1000, 1.5)},
        {"pulse:10kHz", MakeSetup(Waveform::Pulse, 1e4, 1, 0, 0, 25)},  // a pulse is not a square
        {"dc:-1.5V:5mVrms", MakeSetup(Waveform::Dc, 1000, 1, -1.5, 0, 50, 0.005)},
        {"noise:500mVpp", MakeSetup(Waveform::Noise, 1000, 0.5)},
        {"sine:1kHz:2Vpp:10mVrms", MakeSetup(Waveform::Sine, 1000, 2, 0, 0, 50, 0.01)},
        {"off", MakeSetup(Waveform::Off, 1000, 1)},
    };
    for (const GoodSetup &c : cases) {
        const Parsed<SignalSetup> parsed = ParseSignalSetup(c.text);
        // Stops here on a refusal, since the next line dereferences the value.
        ASSERT_TRUE(parsed.value) << c.text << ": " << parsed.error;
        EXPECT_EQ(*parsed.value, c.expected) << c.text;
    }
}

TEST(SignalSetup, RefusesWithALineNamingTheBadPart) {
    struct Bad {
        const char *text;
        // Only a part of the expected error; the rest of its wording is left open.
        const char *mentions;
    };
    // A part can fail at several stages: it is no known waveform or field, it repeats a field, its
    // value is out of range, or the waveform does not take it. "-5Vpp" reads as an amplitude and
    // fails on its range, while "1.5.2Vpp" is no number and so no field at all. A trailing colon
    // makes an empty field, which is refused too.
    const Bad cases[] = {
        {"", "is not a waveform"},
        {"sinus:1kHz", "\"sinus\" is not a waveform; accepted: sine, square"},
        {"Sine", "\"Sine\" is not a waveform"},
        {"sine:", "\"\" is not a field"},
        {"sine:2Vq", "\"2Vq\" is not a field; accepted: a frequency"},
        {"sine:1kHz:1.5.2Vpp", "\"1.5.2Vpp\" is not a field"},
        {"sine:1KHz", "\"1KHz\" is not a field"},  // units are case-sensitive
        {"sine:1kHz:2kHz", "the frequency is given twice"},
        {"sine:200MHz", "frequency \"200MHz\" is out of range; accepted: 0.001Hz to 100MHz"},
        {"sine:-5Vpp", "amplitude \"-5Vpp\" is out of range"},
        {"square:100%", "duty \"100%\" is out of range; accepted: 1% to 99%"},
        {"sine:25%", "sine takes no duty"},
        {"dc:1kHz", "dc takes no frequency"},
        {"off:1Vpp", "off takes no amplitude"},
    };
    for (const Bad &c : cases) {
        const Parsed<SignalSetup> parsed = ParseSignalSetup(c.text);
        EXPECT_FALSE(parsed.value) << c.text;
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos)
            << c.text << " gave: " << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line: " << parsed.error;
    }
}

TEST(SignalSetup, ReachesTheSimulatorAsItsOwnWaveforms) {
    const SimSignal square = ToSimSignal(*ParseSignalSetup("square:1kHz:2Vpp").value);
    // No duty is given, so it stays at 50 % and the plain square will do.
    EXPECT_EQ(square.waveform, SIM_WAVE_SQUARE);
    EXPECT_EQ(square.amplitudeVpp, 2.0);

    // Another duty cycle needs the simulator's pulse.
    const SimSignal narrow = ToSimSignal(*ParseSignalSetup("square:1kHz:10%").value);
    EXPECT_EQ(narrow.waveform, SIM_WAVE_PULSE);
    // The setup's 10 percent becomes a fraction for the simulator.
    EXPECT_DOUBLE_EQ(narrow.dutyCycle, 0.1);

    // An input switched off carries nothing, whatever the defaults hold.
    const SimSignal off = ToSimSignal(*ParseSignalSetup("off").value);
    EXPECT_EQ(off.waveform, SIM_WAVE_DC);
    EXPECT_EQ(off.offsetV, 0.0);
    EXPECT_EQ(off.noiseVrms, 0.0);
    // ... also when it keeps the fields of the signal it replaced (the live view's).
    const SimSignal offKept = ToSimSignal(MakeSetup(Waveform::Off, 1000, 2, 1.5, 0, 50, 0.1));
    EXPECT_EQ(offKept.offsetV, 0.0);
    EXPECT_EQ(offKept.amplitudeVpp, 0.0);
    EXPECT_EQ(offKept.noiseVrms, 0.0);
}

// The text of a setup is what another program passes to the command: it
// reads back as the same simulated signal, to the bit.
TEST(SignalSetup, ItsTextReadsBackAsTheSameSignal) {
    // The values strain the text form: a duty of 17 significant digits, which a double can need to
    // read back unchanged, a noise of 1e-300, and 0.001 Hz and 1e8 Hz, the two ends of the
    // accepted frequencies. The negative zero compares equal to plain zero, so its sign is not
    // checked.
    const SignalSetup cases[] = {
        MakeSetup(Waveform::Sine, 1000, 2),
        MakeSetup(Waveform::Square, 2000, 1.2, -0.25, 90, 37.319334126466142, 0.005),
        MakeSetup(Waveform::Pulse, 0.001, 100, 50, -360, 1, 10),
        MakeSetup(Waveform::Triangle, 1e8, 1e-9, -0.0, 0.1, 50, 1e-300),
        MakeSetup(Waveform::Dc, 5, 3, -1.5, 45, 20, 0.02),  // dc: the offset and noise only
        MakeSetup(Waveform::Noise, 5, 0.3, 0.1),
        MakeSetup(Waveform::Off, 5, 3, 1.5),
    };
    for (const SignalSetup &setup : cases) {
        const std::string text = SignalSetupText(setup);
        SCOPED_TRACE(text);
        const Parsed<SignalSetup> back = ParseSignalSetup(text);
        ASSERT_TRUE(back.value) << back.error;
        EXPECT_EQ(back.value->waveform, setup.waveform);
        // The comparison is made on the simulator's signals because the text drops fields the
        // waveform does not take. The dc case's 5 Hz, for one, is not written, so the setup read
        // back holds the default of 1000.
        const SimSignal a = ToSimSignal(setup), b = ToSimSignal(*back.value);
        EXPECT_EQ(a.waveform, b.waveform);
        if (setup.waveform != Waveform::Dc) {  // dc has no amplitude
            EXPECT_EQ(a.amplitudeVpp, b.amplitudeVpp);
        }
        EXPECT_EQ(a.offsetV, b.offsetV);
        EXPECT_EQ(a.noiseVrms, b.noiseVrms);
        // Noise is left out here but not above: its amplitude must survive the trip, while its
        // frequency, phase and duty need not.
        if (setup.waveform != Waveform::Dc && setup.waveform != Waveform::Noise &&
            setup.waveform != Waveform::Off) {
            EXPECT_EQ(a.frequencyHz, b.frequencyHz);
            EXPECT_EQ(a.phaseDegrees, b.phaseDegrees);
            EXPECT_EQ(a.dutyCycle, b.dutyCycle);
        }
    }
    // The exact texts show what is dropped: dc keeps its offset and noise, and off loses even its
    // 1.5 V offset.
    EXPECT_EQ(SignalSetupText(MakeSetup(Waveform::Dc, 5, 3, -1.5, 45, 20, 0.02)), "dc:-1.5V:0.02Vrms");
    EXPECT_EQ(SignalSetupText(MakeSetup(Waveform::Off, 5, 3, 1.5)), "off");
}

TEST(Quantities, ParseSignedNumbersWithExactlyOneKnownUnit) {
    struct Case {
        const char *text;
        // Empty where the text must be refused.
        std::optional<double> volts;
    };
    // A bare number counts as volts, but a second sign, a space or a doubled unit is refused. So
    // are inf, nan and hexadecimal, which the C library's strtod would accept.
    const Case cases[] = {
        {"1.5V", 1.5},  {"+1.5V", 1.5},        {"-200mV", -0.2},      {"2", 2.0},
        {".5V", 0.5},   {"1e-3V", 0.001},      {"V", std::nullopt},   {"--1V", std::nullopt},
        {"1 V", std::nullopt}, {"1VV", std::nullopt}, {"inf", std::nullopt},
        {"nanV", std::nullopt}, {"0x10V", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<double> got = ParseVolts(c.text);
        // Once both sides agree on having a value, the expected one can be dereferenced below
        // whenever there is a result.
        ASSERT_EQ(got.has_value(), c.volts.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.volts) << c.text;
        }
    }
    // The two escapes are the micro sign in UTF-8; the second ends before the s, which is not a
    // hexadecimal digit.
    EXPECT_DOUBLE_EQ(*ParseSeconds("200\xC2\xB5s"), 200e-6);
    EXPECT_DOUBLE_EQ(*ParseSeconds("200us"), 200e-6);
    EXPECT_FALSE(ParseSeconds("200"));  // a time needs its unit
}

TEST(Quantities, FormatWithAPrefixAndTheDigitsThatCount) {
    // A setting shows no trailing zeros, so 0.4 s becomes 400 ms and 2500 S/s becomes 2.5 kS/s.
    // Zero takes no prefix.
    EXPECT_EQ(FormatSetting(2e-4, "s"), "200 \xC2\xB5s");
    EXPECT_EQ(FormatSetting(0.4, "s"), "400 ms");
    EXPECT_EQ(FormatSetting(2.5e6, "S/s"), "2.5 MS/s");
    EXPECT_EQ(FormatSetting(2500, "S/s"), "2.5 kS/s");
    EXPECT_EQ(FormatSetting(4e-9, "s"), "4 ns");
    EXPECT_EQ(FormatSetting(-0.5, "V"), "-500 mV");
    EXPECT_EQ(FormatSetting(0.0, "V"), "0 V");
    // A measured value keeps three significant digits, zeros included: 12.34 gives 12.3, and 999.6
    // rounds to 1000, which is written 1.00 with the next prefix.
    EXPECT_EQ(FormatMeasured(2.0149, "V"), "2.01 V");
    EXPECT_EQ(FormatMeasured(999.6, "Hz"), "1.00 kHz");  // rounding moves it up a prefix
    EXPECT_EQ(FormatMeasured(0.7971, "V"), "797 mV");
    EXPECT_EQ(FormatMeasured(12.34, "Hz"), "12.3 Hz");
}

}  // namespace
}  // namespace scope
