/*
 * Writes a finished run's spectra as summary text, JSON and CSV. All three read a ScopeRun that
 * RunSpectrum::Finish has filled and change nothing in it. What the channels share, such as the
 * bin width and sample count, comes from the first enabled channel with a valid spectrum; when
 * there is none, each form is still produced, with those parts left out, null or zero.
 */
#include "varnok-scope/fft_outputs.h"

#include <cstdio>

#include "screen/quantities.h"

namespace scope {
namespace {

// Seventeen significant digits bring any finite double back unchanged: 0.1 becomes
// 0.10000000000000001. The longest such text, with sign, point and three-digit exponent, takes 24
// characters, so the buffer cannot cut it short.
std::string Exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A clipped figure keeps its number; the status written beside it in FigureJson tells the reader
// how to take it.
bool Usable(const MeasValue &v) {
    return v.status == MEAS_STATUS_VALID || v.status == MEAS_STATUS_CLIPPED;
}

nlohmann::json FigureJson(const MeasValue &v, const char *unit) {
    // A default-constructed json is null, so an unusable figure keeps its key, unit and status and
    // loses only its number.
    return {{"value", Usable(v) ? nlohmann::json(v.value) : nlohmann::json()},
            {"unit", unit},
            {"status", measStatusText(v.status)}};
}

// The first enabled channel's spectrum that was computed, for the shared axes.
const ChannelSpectrum *AnySpectrum(const ScopeRun &run) {
    for (int ch = 0; ch < 2; ++ch) {
        if (run.settings.channels[ch].enabled && run.spectra[ch].valid) return &run.spectra[ch];
    }
    return nullptr;
}

}  // namespace

std::string SpectrumSummaryText(const ScopeRun &run) {
    const SpectrumSettings &settings = run.options.spectrum.settings;
    std::string text = std::string("spectrum: ") + WindowLabel(settings.window) + ", " +
                       SpectrumUnitLabel(settings.unit) + ", " +
                       std::to_string(run.spectrumScreen.framesAveraged) +
                       (run.spectrumScreen.framesAveraged == 1 ? " frame" : " frames averaged");
    if (const ChannelSpectrum *any = AnySpectrum(run)) {
        text += ", " + std::to_string(any->samples) + " samples, " +
                FormatMeasured(any->result.binWidth, "Hz") + " a bin";
    }
    text += "\n";
    for (int ch = 0; ch < 2; ++ch) {
        // Only a channel that is off is skipped; one whose spectrum failed still gets its line.
        if (!run.settings.channels[ch].enabled) continue;
        text += "CH" + std::to_string(ch + 1) + " spectrum: " +
                SpectrumFiguresText(run.spectra[ch], settings.unit) + "\n";
    }
    return text;
}

nlohmann::json SpectrumFiguresJson(const MeasSpectrumResult &r) {
    // These units are fixed: the amplitude stays in Vrms whichever unit the magnitudes are shown
    // in.
    return {{"frequency", FigureJson(r.frequency, "Hz")},
            {"amplitude", FigureJson(r.amplitude, "Vrms")},
            {"thd", FigureJson(r.thd, "dBc")},
            {"thd_percent", FigureJson(r.thdPercent, "%")},
            {"snr", FigureJson(r.snr, "dB")},
            {"sinad", FigureJson(r.sinad, "dB")},
            {"sfdr", FigureJson(r.sfdr, "dBc")},
            {"enob", FigureJson(r.enob, "bits")}};
}

nlohmann::json SpectrumJson(const ScopeRun &run) {
    using nlohmann::json;
    const SpectrumSettings &settings = run.options.spectrum.settings;
    json out;
    out["view"] = run.options.spectrum.view == SpectrumView::Split ? "split" : "fft";
    out["window"] = WindowToken(settings.window);
    out["unit"] = SpectrumUnitToken(settings.unit);  // of the magnitudes and the peaks' levels
    out["framesAveraged"] = run.spectrumScreen.framesAveraged;
    const ChannelSpectrum *any = AnySpectrum(run);
    out["samples"] = any ? any->samples : 0;
    out["bins"] = any ? any->magnitude.size() : 0;
    out["binWidthHz"] = any ? json(any->result.binWidth) : json();
    // The axes are chosen from the screen that Finish fills, so this has to run after it.
    const SpectrumAxes axes = ChooseSpectrumAxes(run.spectrumScreen);
    out["axes"] = {{"spanHz", axes.spanHz},
                   {"top", axes.top},
                   {"perDiv", axes.perDiv},
                   {"scale", axes.decibels ? "dB" : "linear"}};
    json channels = json::array();
    for (int ch = 0; ch < 2; ++ch) {
        json entry = {{"name", "CH" + std::to_string(ch + 1)},
                      {"enabled", run.settings.channels[ch].enabled}};
        if (run.settings.channels[ch].enabled) {
            const ChannelSpectrum &s = run.spectra[ch];
            entry["valid"] = s.valid;
            // A channel has either an error or the figures and peaks, never both, so a reader of
            // the JSON looks at "valid" first.
            if (!s.valid) {
                entry["error"] = measStatusText(s.error);
            } else {
                const MeasSpectrumResult &r = s.result;
                entry["fullScaleV"] = r.fullScale;
                entry["harmonics"] = r.harmonics;
                entry["figures"] = SpectrumFiguresJson(r);
                json peaks = json::array();
                for (const MeasSpectrumPeak &p : s.peaks) {
                    peaks.push_back({{"frequencyHz", p.frequency},
                                     {"amplitudeVrms", p.amplitude},
                                     {"level", p.level},
                                     {"bin", p.bin}});
                }
                entry["peaks"] = peaks;
            }
        }
        channels.push_back(entry);
    }
    out["channels"] = channels;
    return out;
}

std::string SpectrumCsv(const ScopeRun &run) {
    const char *unit = SpectrumUnitToken(run.options.spectrum.settings.unit);
    std::string csv = "frequency_hz";
    // A null column marks a channel that is off or failed. Header and rows walk the channels in
    // the same order, so each value falls under its name; with only CH2 valid, a row is the
    // frequency and the CH2 value.
    std::array<const ChannelSpectrum *, 2> columns{};
    for (int ch = 0; ch < 2; ++ch) {
        if (!run.settings.channels[ch].enabled || !run.spectra[ch].valid) continue;
        columns[ch] = &run.spectra[ch];
        csv += ",ch" + std::to_string(ch + 1) + "_" + unit;
    }
    csv += "\n";
    const ChannelSpectrum *any = AnySpectrum(run);
    if (!any) return csv;
    // The first valid channel sets the number of rows and their frequencies, so the other column
    // must have as many bins of the same width. With 250 Hz bins, k = 4 gives the row for 1000 Hz.
    for (size_t k = 0; k < any->magnitude.size(); ++k) {
        csv += Exact(static_cast<double>(k) * any->result.binWidth);
        for (const ChannelSpectrum *column : columns) {
            if (column) csv += "," + Exact(column->magnitude[k]);
        }
        csv += "\n";
    }
    return csv;
}

}  // namespace scope
