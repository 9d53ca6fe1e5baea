// The spectrum's options of the scope command: --mode fft (the spectrum in
// place of the Y-T traces) and --mode split (the Y-T traces above, the
// spectrum below), --window, --fft-unit, --fft-avg and --fft-csv.
//
// Choices made here:
// - Both spectrum modes acquire as yt does (autoset, trigger, frames); the
//   spectrum is that of each channel that is on, from the calibrated record
//   (its first two samples left out, as the measurements do) cut to the
//   longest length the measurement library takes.
// - --fft-avg N power-averages the last N frames: the run acquires N frames
//   when --frames asks for fewer.
// - --window, --fft-unit, --fft-avg and --fft-csv apply to the spectrum
//   modes only and are refused elsewhere, as --roll-points is outside roll.
// - A build whose measurement library has no spectrum (MEAS_HAS_SPECTRUM 0)
//   refuses the spectrum modes with a message that says so.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "screen/fft_plot.h"

namespace CLI {
class App;
}

namespace scope {

struct SpectrumOptions {
    SpectrumView view = SpectrumView::Off;
    SpectrumSettings settings;
    std::optional<std::string> csvPath;  // the spectrum as CSV; "-" is standard output
};

// The spectrum options as typed.
struct RawSpectrumOptions {
    std::string window = "blackmanharris", unit = "dbfs", average = "1", csvPath;
};

void DeclareSpectrumOptions(CLI::App &app, RawSpectrumOptions &raw);

// The spectrum view a --mode token names (fft, split), or Off for any other.
SpectrumView SpectrumViewOf(const std::string &mode);
// The mode tokens of the spectrum, for the --mode message: "fft, split".
const char *SpectrumModeTokens();

// Checks the spectrum options (view from --mode, already known); given holds
// the long names typed. false with error set at the first refusal.
bool CheckSpectrumOptions(const RawSpectrumOptions &raw, const std::set<std::string> &given,
                          SpectrumOptions &options, std::string &error);

}  // namespace scope
