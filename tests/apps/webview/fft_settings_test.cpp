// The live view's spectrum: its settings as a change accepts or refuses them,
// and what a frame carries of it, averaged over the latest frames.
#include <gtest/gtest.h>

#include <cmath>

#include "webview/live_settings.h"
#include "webview/live_fft.h"

namespace webview {
namespace {

using nlohmann::json;

// The table runs through ApplyChange first, then the first row's change is applied again and read
// back field by field and through ToJson. Messages are matched as substrings, so a row may quote
// just the part that matters to it.
TEST(SpectrumSettings, ChangesAcceptedAndRefused) {
    struct Case {
        const char *what;
        json change;
        const char *error;       // part of the message; null: accepted
        // Set by the last row alone. Its change names a mode and a time base but no view, so the
        // conflict can come only from the split view in the starting settings: the check has to
        // look at the merged result, not at the change by itself.
        bool fromSplit = false;  // from a split view, else from the defaults
    };
    // The "every key" row must stay first, because cases[0] is applied again after the loop. For
    // the average, 64 is accepted while 0 and 65 are refused, which pins both ends of 1..64. The
    // "huge" value is 2^64 - 1, which a cast to a signed type would turn into -1.
    const Case cases[] = {
        {"every key", {{"spectrum", {{"view", "split"}, {"window", "hann"}, {"unit", "v_per_rthz"}, {"average", 64}}}}, nullptr},
        {"back to Y-T alone with xy", {{"mode", "xy"}, {"spectrum", {{"view", "off"}}}}, nullptr},
        {"unknown view", {{"spectrum", {{"view", "spectrum"}}}}, "spectrum.view must be one of off, fft, split, not \"spectrum\""},
        {"unknown window", {{"spectrum", {{"window", "kaiser"}}}}, "spectrum.window must be one of rectangular, hann, blackmanharris, flattop"},
        {"unit as a number", {{"spectrum", {{"unit", 2}}}}, "spectrum.unit must be one of vrms, dbv, dbfs, v_per_rthz, not 2"},
        {"no frames", {{"spectrum", {{"average", 0}}}}, "spectrum.average must be an integer 1..64, not 0"},
        {"too many", {{"spectrum", {{"average", 65}}}}, "not 65"},
        {"huge", {{"spectrum", {{"average", 18446744073709551615ull}}}}, "spectrum.average must be an integer"},
        {"negative", {{"spectrum", {{"average", -3}}}}, "not -3"},
        {"a fraction", {{"spectrum", {{"average", 1.5}}}}, "not 1.5"},
        {"a string", {{"spectrum", {{"average", "4"}}}}, "not \"4\""},
        {"unknown key", {{"spectrum", {{"bins", 4}}}}, "unknown setting spectrum.bins (known: view, window, unit, average)"},
        {"not an object", {{"spectrum", "fft"}}, "spectrum must be a JSON object"},
        {"a spectrum view over X-Y", {{"mode", "xy"}, {"spectrum", {{"view", "fft"}}}}, "spectrum.view fft needs mode yt, not xy"},
        {"roll under a spectrum view", {{"mode", "roll"}, {"timeDiv", 20}}, "spectrum.view split needs mode yt, not roll", true},
    };
    LiveSettings split;
    split.spectrum.view = scope::SpectrumView::Split;
    for (const Case &c : cases) {
        // One arm is an object and the other a temporary, so the conditional yields a copy, and
        // the reference keeps that copy alive to the end of the iteration. Split itself is not
        // handed to ApplyChange.
        const LiveSettings &from = c.fromSplit ? split : LiveSettings{};
        LiveSettings result;
        // A mark in the output: ApplyChange must leave result alone when it refuses, and the 3 is
        // looked for again after a refusal.
        result.timeDiv = 3;
        std::string error;
        const bool accepted = ApplyChange(from, c.change, result, error);
        if (!c.error) {
            EXPECT_TRUE(accepted) << c.what << ": " << error;
            continue;
        }
        EXPECT_FALSE(accepted) << c.what;
        EXPECT_EQ(result.timeDiv, 3) << c.what << ": a refused change changed the result";
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }

    LiveSettings changed;
    std::string error;
    // Asserted rather than expected, since the field checks below would mean nothing if the change
    // had been refused.
    ASSERT_TRUE(ApplyChange(LiveSettings{}, cases[0].change, changed, error)) << error;
    EXPECT_EQ(changed.spectrum.view, scope::SpectrumView::Split);
    EXPECT_EQ(changed.spectrum.window, MEAS_WINDOW_HANN);
    EXPECT_EQ(changed.spectrum.unit, MEAS_SPECTRUM_V_PER_RTHZ);
    EXPECT_EQ(changed.spectrum.average, 64);
    // The whole form, spectrum included, is a change that restores it.
    LiveSettings restored;
    ASSERT_TRUE(ApplyChange(LiveSettings{}, ToJson(changed), restored, error)) << error;
    EXPECT_EQ(ToJson(restored), ToJson(changed));
    EXPECT_EQ(ToJson(LiveSettings{})["spectrum"],
              (json{{"view", "off"}, {"window", "blackmanharris"}, {"unit", "dbfs"}, {"average", 1}}));
}

// Two channels' frames: CH1 a 2 kHz sine at 500 kS/s (40 periods in the
// spectrum's 10000 samples), CH2 a quarter of its amplitude.
std::array<std::vector<uint16_t>, 2> Frames() {
    std::array<std::vector<uint16_t>, 2> frames;
    for (int ch = 0; ch < 2; ++ch) {
        frames[ch].resize(SDK_SHORT_RECORD_SAMPLES);
        for (size_t n = 0; n < frames[ch].size(); ++n) {
            // 40 turns in 10000 samples at 500 kS/s are 40 * 500000 / 10000 = 2000 Hz. A whole
            // number of turns puts the tone on bin 40 of a spectrum with 50 Hz bins, so it does
            // not leak merely from being cut off mid-period.
            const double phase = 2.0 * M_PI * 40.0 * (static_cast<double>(n) - 2.0) / 10000.0;
            // Codes run from 67 to 187 on CH1 and from 112 to 142 on CH2, so neither channel
            // reaches the ends of an 8-bit range. The ratio 60 / 15 gives the 12.04 dB expected
            // between the peaks.
            frames[ch][n] = static_cast<uint16_t>(std::lround(127.0 + (ch ? 15.0 : 60.0) * std::sin(phase)));
        }
    }
    return frames;
}

TEST(LiveSpectrum, AFrameCarriesFiguresAndPeaksAveragedUntilASettingChanges) {
    const auto frames = Frames();
    const std::array<uint16_t, 2> zero = {128, 128}, gains = {0, 0};
    const scope::ScreenLayout layout = scope::LayoutFor(800, 600);
    LiveSpectrum spectrum;
    LiveSettings settings;
    settings.channels[0].voltDiv = 6;  // 1 V/div
    // The default view is off, so Update returns null and FrameJson a JSON null. The frames passed
    // here must not count towards the average asked for below.
    EXPECT_EQ(spectrum.Update(settings, frames, SDK_SHORT_RECORD_SAMPLES, zero, gains, 500e3), nullptr);
    EXPECT_TRUE(spectrum.FrameJson(layout).is_null());

    settings.spectrum.view = scope::SpectrumView::Split;
    settings.spectrum.average = 3;
    const scope::SpectrumScreen *screen = nullptr;
    // Five updates against an average of 3 show that the count stops at the setting instead of
    // growing with the frames.
    for (int i = 0; i < 5; ++i) {
        screen = spectrum.Update(settings, frames, SDK_SHORT_RECORD_SAMPLES, zero, gains, 500e3);
    }
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->framesAveraged, 3u);  // the latest three
    const json out = spectrum.FrameJson(layout);
    EXPECT_EQ(out["view"], "split");
    EXPECT_EQ(out["unitLabel"], "dBFS");
    EXPECT_EQ(out["framesAveraged"], 3);
    const scope::SplitAreas areas = scope::SplitLayout(layout);
    EXPECT_EQ(out["ytPlot"], json::array({areas.upper.plotLeft, areas.upper.plotTop,
                                          areas.upper.plotWidth, areas.upper.plotHeight}));
    EXPECT_EQ(out["plot"][1], areas.lower.plotTop);
    EXPECT_EQ(out["axes"]["spanHz"], 50e3);
    for (const char *ch : {"ch1", "ch2"}) {
        const json &c = out[ch];
        ASSERT_TRUE(c.contains("figures")) << c;
        EXPECT_EQ(c["figures"]["sinad"]["status"], "valid") << ch;
        EXPECT_NEAR(c["peaks"][0]["frequencyHz"].get<double>(), 2000.0, 1.0) << ch;
    }
    // CH2's tone is a quarter of CH1's: 12 dB lower.
    EXPECT_NEAR(out["ch1"]["peaks"][0]["level"].get<double>() - out["ch2"]["peaks"][0]["level"].get<double>(),
                20.0 * std::log10(4.0), 0.2);

    // Any other setting starts the average again; a channel off is left out.
    settings.signals[0].frequencyHz = 1500.0;
    settings.channels[1].enabled = false;
    // The frames are the same as before, so the count falling from 3 to 1 can come only from the
    // changed settings. Passing a changed signal frequency shows that a setting outside the
    // spectrum group restarts the average too.
    screen = spectrum.Update(settings, frames, SDK_SHORT_RECORD_SAMPLES, zero, gains, 500e3);
    EXPECT_EQ(screen->framesAveraged, 1u);
    EXPECT_FALSE(spectrum.FrameJson(layout).contains("ch2"));

    // Too short a record: the channel says why instead of a spectrum.
    screen = spectrum.Update(settings, frames, 10, zero, gains, 500e3);
    // Ten samples are far below the 10000 of the spectrum, yet FrameJson still yields an object
    // for CH1, with an error in place of the figures.
    const json refused = spectrum.FrameJson(layout);
    EXPECT_TRUE(refused["ch1"].contains("error")) << refused;
    EXPECT_FALSE(refused["ch1"].contains("figures"));
}

}  // namespace
}  // namespace webview
