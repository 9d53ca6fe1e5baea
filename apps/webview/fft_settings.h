// The live view's spectrum settings: the view (off, the spectrum in place of
// the Y-T traces, or the Y-T traces over it), its window, unit and the frames
// averaged, and their JSON form, the "spectrum" object of the settings:
//   {"view": "off" | "fft" | "split", "window": "rectangular" | "hann" |
//    "blackmanharris" | "flattop", "unit": "vrms" | "dbv" | "dbfs" |
//    "v_per_rthz", "average": 1 .. 64}
// The spectrum views need mode yt (live_settings.cpp checks the pair).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "screen/fft_plot.h"

namespace webview {

constexpr int kMaxSpectrumAverage = static_cast<int>(scope::kMaxSlidingAverage);

struct SpectrumSettings {
    scope::SpectrumView view = scope::SpectrumView::Off;
    int32_t window = MEAS_WINDOW_BLACKMAN_HARRIS;
    int32_t unit = MEAS_SPECTRUM_DBFS;
    int average = 1;  // the latest frames power-averaged, 1 .. kMaxSpectrumAverage
};

nlohmann::json SpectrumToJson(const SpectrumSettings &settings);
// "off", "fft", "split".
const char *SpectrumViewName(scope::SpectrumView view);

// Reads a partial "spectrum" object into settings; false with error set (and
// settings as they were) at an unknown key or a value out of range, or a
// spectrum view in a build without the spectrum.
bool ReadSpectrumChange(const nlohmann::json &change, SpectrumSettings &settings,
                        std::string &error);

}  // namespace webview
