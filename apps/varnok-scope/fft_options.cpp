/*
 * Takes the spectrum options from the command line to checked settings in two stages. Parsing
 * first fills RawSpectrumOptions with plain text; once options.view is set, CheckSpectrumOptions
 * converts that text or stops at the first refusal. Keeping the values as text until then lets a
 * message quote what was typed beside what is accepted.
 */
#include "varnok-scope/fft_options.h"

#include <charconv>

#include <CLI/CLI.hpp>

namespace scope {
namespace {

constexpr const char *kSpectrumModes = "fft, split";

// The list is generated from the index range, so it follows MEAS_WINDOW_COUNT; the help text in
// DeclareSpectrumOptions is written by hand and has to be kept in step.
std::string WindowTokens() {
    std::string list;
    for (int32_t w = 0; w < MEAS_WINDOW_COUNT; ++w) {
        list += (w ? ", " : "") + std::string(WindowToken(w));
    }
    return list;
}

std::string UnitTokens() {
    std::string list;
    for (int32_t u = 0; u < MEAS_SPECTRUM_UNIT_COUNT; ++u) {
        list += (u ? ", " : "") + std::string(SpectrumUnitToken(u));
    }
    return list;
}

std::string Refusal(const std::string &option, const std::string &value, const std::string &why) {
    return option + " \"" + value + "\" " + why;
}

}  // namespace

// CLI11 keeps references to raw's fields and writes them while parsing, so raw has to outlive the
// parse. capture_default_str copies their present contents into the help, so the defaults must
// already be in place.
void DeclareSpectrumOptions(CLI::App &app, RawSpectrumOptions &raw) {
    app.add_option("--window", raw.window,
                   "Spectrum window: rectangular, hann, blackmanharris or flattop")
        ->type_name("WINDOW")->capture_default_str();
    app.add_option("--fft-unit", raw.unit, "Spectrum unit: vrms, dbv, dbfs or v_per_rthz")
        ->type_name("UNIT")->capture_default_str();
    app.add_option("--fft-avg", raw.average, "Frames power-averaged in the spectrum: 1 .. 1000")
        ->type_name("N")->capture_default_str();
    app.add_option("--fft-csv", raw.csvPath, "Write the spectrum as CSV (- for stdout)")
        ->type_name("PATH");
}

SpectrumView SpectrumViewOf(const std::string &mode) {
    if (mode == "fft") return SpectrumView::Spectrum;
    if (mode == "split") return SpectrumView::Split;
    return SpectrumView::Off;
}

const char *SpectrumModeTokens() { return kSpectrumModes; }

bool CheckSpectrumOptions(const RawSpectrumOptions &raw, const std::set<std::string> &given,
                          SpectrumOptions &options, std::string &error) {
    const bool on = options.view != SpectrumView::Off;
    if (on && !SpectrumAvailable()) {
        error = "--mode fft and --mode split need the spectrum, which this build leaves out "
                "(its measurement library was built without kissfft: MEAS_HAS_SPECTRUM is 0)";
        return false;
    }
    // raw holds defaults even for options nobody typed, so only given can tell that one was used.
    for (const char *option : {"--window", "--fft-unit", "--fft-avg", "--fft-csv"}) {
        if (!on && given.count(option)) {
            error = std::string(option) + " applies to --mode fft and --mode split only";
            return false;
        }
    }
    if (!on) return true;
    const int32_t window = WindowByToken(raw.window);
    if (window < 0) {
        error = Refusal("--window", raw.window, "is not a window; accepted: " + WindowTokens());
        return false;
    }
    const int32_t unit = SpectrumUnitByToken(raw.unit);
    if (unit < 0) {
        error = Refusal("--fft-unit", raw.unit, "is not a unit; accepted: " + UnitTokens());
        return false;
    }
    unsigned average = 0;
    const char *last = raw.average.data() + raw.average.size();
    // from_chars takes neither spaces nor a plus sign and stops at the first non-digit: "4x"
    // leaves end short of last. An overflowing run of digits is consumed whole, so it passes the
    // next test and is refused as out of range instead.
    const auto [end, code] = std::from_chars(raw.average.data(), last, average);
    const std::string range = "accepted: 1 to " + std::to_string(kMaxSpectrumAverage);
    if (raw.average.empty() || end != last || (code != std::errc() && code != std::errc::result_out_of_range)) {
        error = Refusal("--fft-avg", raw.average, "is not a whole number; " + range);
        return false;
    }
    if (code == std::errc::result_out_of_range || average < 1 || average > kMaxSpectrumAverage) {
        error = Refusal("--fft-avg", raw.average, "is out of range; " + range);
        return false;
    }
    if (given.count("--fft-csv")) {
        if (raw.csvPath.empty()) {
            error = "--fft-csv \"\" is not a file name";
            return false;
        }
        options.csvPath = raw.csvPath;
    }
    // options is written only past the last refusal, so a false return leaves it as it came.
    options.settings = SpectrumSettings{window, unit, average};
    return true;
}

}  // namespace scope
