/*
 * Runs the enabled channels' frames through the averager and keeps the result as a screen
 * description, which FrameJson then turns into JSON. Update has to come first for each frame,
 * since FrameJson reads only what it left behind. The screen points into this object's own
 * spectra, so both are overwritten together by the next Update.
 */
#include "webview/live_fft.h"

#include "screen/measurements.h"
#include "varnok-scope/fft_outputs.h"

namespace webview {
namespace {

using nlohmann::json;

json PlotJson(const scope::ScreenLayout &area) {
    return json::array({area.plotLeft, area.plotTop, area.plotWidth, area.plotHeight});
}

}  // namespace

const scope::SpectrumScreen *LiveSpectrum::Update(const LiveSettings &settings,
                                                  const std::array<std::vector<uint16_t>, 2> &frames,
                                                  uint32_t recordLength,
                                                  const std::array<uint16_t, 2> &zeroLevels,
                                                  const std::array<uint16_t, 2> &gainWords,
                                                  double sampleRateHz) {
    shown_ = settings.spectrum.view != scope::SpectrumView::Off &&
             settings.mode == SES_MODE_YT;
    if (!shown_) {
        // Drops the collected frames while no spectrum is shown, so that turning it on again
        // starts a fresh average.
        averager_.Reset();
        averagedSettings_ = nullptr;
        return nullptr;
    }
    // Comparing the whole settings as JSON covers whatever ToJson writes, including fields that
    // belong to no spectrum setting.
    const json now = ToJson(settings);
    if (now != averagedSettings_) {
        averager_.Reset();
        averagedSettings_ = now;
    }
    const scope::SpectrumSettings spectrum{settings.spectrum.window, settings.spectrum.unit,
                                           static_cast<unsigned>(settings.spectrum.average)};
    // Starts from an empty screen so that nothing of the last frame stays: a channel disabled
    // since then gets no pointer below, and framesAveraged is counted anew.
    screen_ = scope::SpectrumScreen{};
    screen_.view = settings.spectrum.view;
    screen_.settings = spectrum;
    screen_.sampleRateHz = sampleRateHz;
    for (int ch = 0; ch < 2; ++ch) {
        spectra_[ch] = scope::ChannelSpectrum{};
        if (!settings.channels[ch].enabled) continue;
        // The shorter of the two lengths wins: a record length of 1000 with 800 samples held gives
        // a span of 800, never reading past the vector.
        const std::span<const uint16_t> frame(frames[ch].data(),
                                              std::min<size_t>(recordLength, frames[ch].size()));
        const MeasTrace trace = scope::SpectrumTraceOf(
            frame, zeroLevels[ch], gainWords[ch], VoltsPerDiv(settings.channels[ch].voltDiv),
            1.0 / sampleRateHz);
        int32_t error = MEAS_OK;
        if (averager_.Add(ch, trace, spectrum, error)) {
            spectra_[ch] = averager_.Result(ch, spectrum);
        } else {
            // The channel is still put on the screen below, so its error code can reach the page
            // in place of figures.
            spectra_[ch].error = error;
        }
        screen_.channels[ch] = &spectra_[ch];
        // The larger count stands for the screen: 3 frames in one channel and 4 in the other give
        // 4.
        screen_.framesAveraged = std::max(screen_.framesAveraged, averager_.frames(ch));
    }
    return &screen_;
}

json LiveSpectrum::FrameJson(const scope::ScreenLayout &layout) const {
    if (!shown_) return nullptr;
    const int32_t unit = screen_.settings.unit;
    json out;
    out["view"] = screen_.view == scope::SpectrumView::Split ? "split" : "fft";
    out["window"] = scope::WindowToken(screen_.settings.window);
    out["unit"] = scope::SpectrumUnitToken(unit);
    out["unitLabel"] = scope::SpectrumUnitLabel(unit);
    out["framesAveraged"] = screen_.framesAveraged;
    if (screen_.view == scope::SpectrumView::Split) {
        // Splits the same layout the caller passes for the full view, so both plot rectangles
        // share its coordinates.
        const scope::SplitAreas areas = scope::SplitLayout(layout);
        out["plot"] = PlotJson(areas.lower);
        out["ytPlot"] = PlotJson(areas.upper);
    } else {
        out["plot"] = PlotJson(layout);
        out["ytPlot"] = nullptr;
    }
    // Chosen once from the whole screen, so both channels are read against the same scale.
    const scope::SpectrumAxes axes = scope::ChooseSpectrumAxes(screen_);
    out["axes"] = {{"spanHz", axes.spanHz},
                   {"top", axes.top},
                   {"perDiv", axes.perDiv},
                   {"scale", axes.decibels ? "dB" : "linear"}};
    for (int ch = 0; ch < 2; ++ch) {
        const scope::ChannelSpectrum *s = screen_.channels[ch];
        // A channel that is off has no key at all, which tells it apart from an enabled one that
        // failed and carries "error".
        if (!s) continue;
        json entry;
        if (!s->valid) {
            entry["error"] = measStatusText(s->error);
        } else {
            const MeasSpectrumResult &r = s->result;
            entry["figures"] = scope::SpectrumFiguresJson(r);  // the command's JSON
            json peaks = json::array();
            for (const MeasSpectrumPeak &p : s->peaks) {
                peaks.push_back({{"frequencyHz", p.frequency},
                                 {"amplitudeVrms", p.amplitude},
                                 {"level", p.level}});
            }
            entry["peaks"] = peaks;
        }
        out[ch == 0 ? "ch1" : "ch2"] = entry;
    }
    return out;
}

}  // namespace webview
