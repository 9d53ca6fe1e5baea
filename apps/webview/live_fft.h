// The live view's spectrum, kept by the engine's acquisition thread: each
// shown channel's spectrum of every frame, power-averaged over the latest
// frames (the settings' average), and what a page receives of it with the
// frame.
//
// The average starts again whenever any setting changes (another signal,
// scale or window), so that it never mixes frames of two settings.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "screen/fft_plot.h"
#include "webview/live_settings.h"

namespace webview {

class LiveSpectrum {
public:
    // The spectrum screen of this frame: each enabled channel's calibrated
    // frame (frames[ch], the record's length) with its zero level and gain
    // word, at sampleRateHz; null when the settings show no spectrum.
    const scope::SpectrumScreen *Update(const LiveSettings &settings,
                                        const std::array<std::vector<uint16_t>, 2> &frames,
                                        uint32_t recordLength,
                                        const std::array<uint16_t, 2> &zeroLevels,
                                        const std::array<uint16_t, 2> &gainWords,
                                        double sampleRateHz);

    // The frame JSON's "spectrum" object for the last Update, null when none:
    // {"view", "window", "unit", "unitLabel", "framesAveraged",
    //  "plot": [left, top, width, height] of the spectrum's area,
    //  "ytPlot": the same of the Y-T area (split) or null,
    //  "axes": {"spanHz", "top", "perDiv", "scale": "dB" | "linear"},
    //  "ch1", "ch2" (each shown channel): {"error"} or {"figures": {NAME:
    //   {"value", "unit", "status"}}, "peaks": [{"frequencyHz",
    //   "amplitudeVrms", "level"}]}}
    nlohmann::json FrameJson(const scope::ScreenLayout &layout) const;

private:
    scope::SpectrumAverager averager_{scope::SpectrumAverager::Kind::Sliding};
    nlohmann::json averagedSettings_;  // the settings the average was taken with
    std::array<scope::ChannelSpectrum, 2> spectra_{};
    scope::SpectrumScreen screen_{};
    bool shown_ = false;
};

}  // namespace webview
