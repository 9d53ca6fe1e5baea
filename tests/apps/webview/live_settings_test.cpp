// The settings' JSON form: what the server sends back is a change it accepts,
// and a refused change names the key that was wrong.
#include <gtest/gtest.h>

#include "webview/live_settings.h"

namespace webview {
namespace {

// The comparison is between two JSON forms, so a setting is covered here only if ToJson writes it.
// A new setting needs a value in changed that differs from its default, or a key that ApplyChange
// ignored would go unnoticed.
TEST(LiveSettings, TheWholeJsonFormIsAnAcceptedChangeThatRestoresEverySetting) {
    LiveSettings changed;
    changed.mode = SES_MODE_ROLL;
    changed.timeDiv = 22;
    changed.reconstruction = SES_INTERPOLATION_HOLD;
    changed.drawStyle = SES_DRAW_DOT;
    changed.channels[1] = ChannelSettings{false, 2, SES_COUPLING_GND, -3.25};
    changed.trigger = TriggerSettings{SES_SOURCE_CH2, SES_SLOPE_FALLING, -0.4, 80, SES_SWEEP_NORMAL};
    changed.signals[0] = scope::SignalSetup{scope::Waveform::Pulse, 123.5, 3.0, 0.25, -45.0, 10.0, 0.02};
    changed.signals[1].waveform = scope::Waveform::Off;

    LiveSettings restored;
    std::string error;
    // The change goes over default settings rather than over changed, so each value that matches
    // afterwards was carried by the JSON and read back by ApplyChange.
    ASSERT_TRUE(ApplyChange(LiveSettings{}, ToJson(changed), restored, error)) << error;
    EXPECT_EQ(ToJson(restored), ToJson(changed));
}

TEST(LiveSettings, ARefusedChangeLeavesTheResultUntouched) {
    LiveSettings result;
    // The 3 is a marker. The change below asks for 5, so a 5 here would mean that the first key
    // was written to the result before the second was refused.
    result.timeDiv = 3;
    std::string error;
    // The first key is valid, the second is not: nothing of the change applies.
    EXPECT_FALSE(ApplyChange(LiveSettings{}, {{"timeDiv", 5}, {"mode", "polar"}}, result, error));
    EXPECT_EQ(result.timeDiv, 3);
    EXPECT_NE(error.find("mode must be one of yt, xy, roll"), std::string::npos) << error;
}

// The words of the JSON are the session's JSON names; a change may also use
// the session's tokens, and the draw style's old "dots".
TEST(LiveSettings, ChoicesAreTheSessionsJsonNamesAndTokens) {
    struct Case {
        const char *what;
        nlohmann::json change;
        const char *key;      // top-level key of ToJson, or "trigger.source"
        const char *written;  // as ToJson writes it back
    };
    const Case cases[] = {
        {"source by JSON name", {{"trigger", {{"source", "CH2"}}}}, "trigger.source", "CH2"},
        {"source by token", {{"trigger", {{"source", "ch2"}}}}, "trigger.source", "CH2"},
        {"draw style by JSON name", {{"drawStyle", "dot"}}, "drawStyle", "dot"},
        {"draw style, the old word", {{"drawStyle", "dots"}}, "drawStyle", "dot"},
        {"interpolation by token", {{"reconstruction", "sin(x)/x"}}, "reconstruction", "sinc"},
        {"mode", {{"mode", "xy"}}, "mode", "xy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LiveSettings start;
        // These two start away from the values the table asks for, dot and sinc, so a change that
        // was accepted but had no effect would fail.
        start.drawStyle = SES_DRAW_VECTOR;
        start.reconstruction = SES_INTERPOLATION_HOLD;
        LiveSettings result;
        std::string error;
        ASSERT_TRUE(ApplyChange(start, c.change, result, error)) << error;
        const nlohmann::json j = ToJson(result);
        const std::string key = c.key;
        // "trigger.source" is a path, not a key that exists in the JSON, so it is looked up in two
        // steps. The other rows must name a key ToJson really writes, because operator[] on a
        // const json does not tolerate a missing key.
        EXPECT_EQ(key == "trigger.source" ? j["trigger"]["source"] : j[key], c.written);
    }
    LiveSettings result;
    std::string error;
    // Case matters: the table shows "CH2" and "ch2" both accepted, while the mixed form "Ch1"
    // matches neither spelling and is refused.
    EXPECT_FALSE(ApplyChange(LiveSettings{}, {{"trigger", {{"source", "Ch1"}}}}, result, error));
    EXPECT_NE(error.find("trigger.source must be one of CH1, CH2"), std::string::npos) << error;
    EXPECT_FALSE(ApplyChange(LiveSettings{}, {{"reconstruction", "cubic"}}, result, error));
    // The comma after sinc is part of the expected text: the list of accepted words goes on after
    // the three JSON names.
    EXPECT_NE(error.find("must be one of hold, linear, sinc,"), std::string::npos) << error;
}

// The session takes what the live view accepts: every setting reaches it.
TEST(LiveSettings, TheSessionAcceptsTheSettingsAsTheyAreTurned) {
    LiveSettings s;
    // The 2 is an index into the volts/div steps, not a voltage. SessionSettings turns it into
    // 0.05 V/div, as timeDiv 3 becomes 4e-8 s/div, or 40 ns.
    s.channels[0] = ChannelSettings{true, 2, SES_COUPLING_AC, 3.5};
    s.timeDiv = 3;
    s.trigger = TriggerSettings{SES_SOURCE_CH2, SES_SLOPE_FALLING, -0.25, 10, SES_SWEEP_SINGLE};
    const SesSettings session = SessionSettings(s);
    SesStatus status{};
    ASSERT_EQ(sesCheckSettings(&session, &status), SES_OK) << status.message;
    // The doubles are compared exactly, so the conversion has to give the same double as the
    // literal. A result with a rounding error in its last digit would fail.
    EXPECT_EQ(session.channels[0].voltsPerDiv, 0.05);
    EXPECT_EQ(session.channels[0].coupling, SES_COUPLING_AC);
    EXPECT_EQ(session.secondsPerDiv, 4e-8);
    EXPECT_EQ(session.triggerSource, SES_SOURCE_CH2);
    EXPECT_EQ(session.triggerPositionPercent, 10u);
    EXPECT_EQ(session.recordLength, 10240u);
}

// The simulated inputs are the scope command's signal setups: duty in
// percent (the older fraction still read), "off" for an input at 0 V, and the
// command's ranges with its words.
TEST(LiveSettings, SignalsAreTheCommandsSetupsWithItsRangesAndOff) {
    struct Good {
        const char *what;
        nlohmann::json signal;  // signals.ch1
        scope::SignalSetup expected;
    };
    // Each change below is applied to LiveSettings{}, while the expected value is built from this
    // setup. The two must stay equal: if the default CH1 signal is changed, change it here as
    // well.
    scope::SignalSetup start;  // the default CH1: a 1 kHz 2 Vpp sine
    start.amplitudeVpp = 2.0;
    // Takes a copy of start, alters it and returns it, so each row states only the fields it
    // expects to differ. Comparing the whole setup then also proves that the fields the change did
    // not name kept their values.
    const auto with = [&](auto change) {
        scope::SignalSetup s = start;
        change(s);
        return s;
    };
    // The older duty is a fraction and is stored as a percentage: 0.25 x 100 = 25.0, which is
    // exact in a double and so can be compared with ==.
    const Good good[] = {
        {"duty in percent", {{"waveform", "pulse"}, {"dutyPercent", 12.5}},
         with([](scope::SignalSetup &s) { s.waveform = scope::Waveform::Pulse; s.dutyPercent = 12.5; })},
        {"the older fraction", {{"duty", 0.25}},
         with([](scope::SignalSetup &s) { s.dutyPercent = 25.0; })},
        {"off keeps the other fields", {{"waveform", "off"}},
         with([](scope::SignalSetup &s) { s.waveform = scope::Waveform::Off; })},
        {"phase and the range's ends", {{"phase", -360}, {"frequency", 0.001}, {"amplitude", 100}},
         with([](scope::SignalSetup &s) {
             // The limits themselves are accepted: -360 degrees, 0.001 Hz and 100 Vpp are ends of
             // their ranges, not the first values outside them.
             s.phaseDegrees = -360.0;
             s.frequencyHz = 0.001;
             s.amplitudeVpp = 100.0;
         })},
    };
    for (const Good &c : good) {
        SCOPED_TRACE(c.what);
        LiveSettings result;
        std::string error;
        ASSERT_TRUE(ApplyChange(LiveSettings{}, {{"signals", {{"ch1", c.signal}}}}, result, error))
            << error;
        EXPECT_EQ(result.signals[0], c.expected);
        // A change to ch1 alone must leave the ch2 signal at its default.
        EXPECT_EQ(result.signals[1], LiveSettings{}.signals[1]);
        EXPECT_EQ(ToJson(result)["signals"]["ch1"]["dutyPercent"], c.expected.dutyPercent);
        // Only dutyPercent may be written. A change holding both duty and dutyPercent is refused,
        // so writing both would make ToJson's own output unacceptable to ApplyChange.
        EXPECT_FALSE(ToJson(result)["signals"]["ch1"].contains("duty"));
    }

    struct Bad {
        nlohmann::json signal;
        const char *message;
    };
    // Each message is a fragment to be found in the error. A fraction is judged as a percentage
    // but quoted as it was given: 0.995 becomes 99.5 %, above the 99 % limit, and the text shows
    // both figures. An unknown key is refused by its full path rather than ignored.
    const Bad bad[] = {
        {{{"frequency", 0}}, "signals.ch1.frequency 0 is out of range; accepted: 0.001Hz to 100MHz"},
        {{{"frequency", 1.5e8}}, "accepted: 0.001Hz to 100MHz"},
        {{{"dutyPercent", 99.5}}, "signals.ch1.dutyPercent 99.5 is out of range; accepted: 1% to 99%"},
        {{{"duty", 0.995}}, "signals.ch1.duty 0.995 (99.5 %) is out of range; accepted: 1% to 99%"},
        {{{"duty", 0.5}, {"dutyPercent", 50}}, "takes the duty once"},
        {{{"offset", "1V"}}, "signals.ch1.offset must be a number; accepted: -50V to 50V"},
        {{{"noise", 11}}, "accepted: 0Vrms to 10Vrms"},
        {{{"phase", 400}}, "accepted: -360deg to 360deg"},
        {{{"waveform", "cosine"}},
         "signals.ch1.waveform \"cosine\" is not a waveform; accepted: sine, square, triangle, "
         "sawtooth, pulse, dc, noise, off"},
        {{{"dutyCycle", 0.5}}, "unknown setting signals.ch1.dutyCycle"},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.signal.dump());
        LiveSettings result;
        result.timeDiv = 3;
        std::string error;
        EXPECT_FALSE(ApplyChange(LiveSettings{}, {{"signals", {{"ch1", c.signal}}}}, result, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(result.timeDiv, 3);  // untouched
    }
}

TEST(LiveSettings, AMessageQuotesALongValueCutShort) {
    LiveSettings result;
    std::string error;
    // The limit of 200 covers the whole message, with the key and the accepted words, so only a
    // small part of the 8000 characters can be quoted.
    EXPECT_FALSE(ApplyChange(LiveSettings{}, {{"mode", std::string(8000, 'x')}}, result, error));
    EXPECT_LT(error.size(), 200u) << error;
}

}  // namespace
}  // namespace webview
