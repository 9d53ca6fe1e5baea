// What a spectrum run (--mode fft and split) adds to the outputs: a line per
// channel in the summary, the "spectrum" object of the JSON summary, and the
// spectrum as CSV (--fft-csv).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "varnok-scope/scope_run.h"

namespace scope {

// "spectrum: Blackman-Harris, dBFS, 4 frames averaged, 10000 samples, 250 Hz a bin"
// and a line per enabled channel with its fundamental and figures.
std::string SpectrumSummaryText(const ScopeRun &run);

// {"window", "unit", "framesAveraged", "samples", "bins", "binWidthHz",
//  "axes": {"spanHz", "top", "perDiv", "scale"},
//  "channels": [{"name", "enabled", and when on: "valid", "error" (when not),
//   "fullScaleV", "harmonics", "figures": {NAME: {"value", "unit", "status"}},
//   "peaks": [{"frequencyHz", "amplitudeVrms", "level", "bin"}]}]}
// The figures are frequency, amplitude, thd, thd_percent, snr, sinad, sfdr
// and enob; a value whose status is not "ok" or "clipped" is null.
nlohmann::json SpectrumJson(const ScopeRun &run);

// The "figures" object of one channel's spectrum, as SpectrumJson and the
// live view's frames write it.
nlohmann::json SpectrumFiguresJson(const MeasSpectrumResult &result);

// One row per bin: frequency_hz, then each enabled channel's magnitude in
// the unit (column chN_UNIT, e.g. ch1_dbfs), with 17 significant digits so
// that the numbers read back are the library's.
std::string SpectrumCsv(const ScopeRun &run);

}  // namespace scope
