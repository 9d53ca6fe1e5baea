/*
 * Turns the spectrum settings into JSON and applies partial JSON changes to them. A change is
 * worked out on a copy, key by key, and replaces the caller's settings only once every key and the
 * resulting view have passed. The small helpers build the error texts, which list the accepted
 * names and quote the refused value.
 */
#include "webview/fft_settings.h"

#include <array>

namespace webview {
namespace {

using nlohmann::json;

// Indexed by the numeric value of SpectrumView and cast back from the index when read, so the
// order here must match the enum's values.
constexpr std::array<const char *, 3> kViews = {"off", "fft", "split"};

std::string Shown(const json &value) {
    constexpr size_t kLongest = 40;
    // Escaping to ASCII keeps the cut below from splitting a multi-byte character, and the replace
    // handler keeps invalid UTF-8 from throwing. A longer text ends up as 40 characters and "...".
    std::string text = value.dump(-1, ' ', true, json::error_handler_t::replace);
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
    return text;
}

std::string Names(int count, const char *(*name)(int32_t)) {
    std::string out;
    // Calls name with 0 to count - 1, so the tokens must be numbered without gaps; 3 with
    // ViewToken gives "off, fft, split".
    for (int32_t i = 0; i < count; ++i) out += (i ? ", " : "") + std::string(name(i));
    return out;
}

const char *ViewToken(int32_t view) { return kViews[static_cast<size_t>(view)]; }

}  // namespace

const char *SpectrumViewName(scope::SpectrumView view) {
    return kViews[static_cast<size_t>(view)];
}

json SpectrumToJson(const SpectrumSettings &s) {
    return {{"view", SpectrumViewName(s.view)},
            {"window", scope::WindowToken(s.window)},
            {"unit", scope::SpectrumUnitToken(s.unit)},
            {"average", s.average}};
}

bool ReadSpectrumChange(const json &change, SpectrumSettings &settings, std::string &error) {
    if (!change.is_object()) {
        error = "spectrum must be a JSON object";
        return false;
    }
    SpectrumSettings next = settings;
    for (const auto &item : change.items()) {
        const std::string &key = item.key();
        const json &value = item.value();
        // Stays empty for a value that isn't a string; the is_string tests in the branches below
        // refuse such a value.
        const std::string text = value.is_string() ? value.get<std::string>() : std::string();
        if (key == "view") {
            int found = -1;
            for (size_t i = 0; i < kViews.size(); ++i) found = text == kViews[i] ? static_cast<int>(i) : found;
            if (!value.is_string() || found < 0) {
                error = "spectrum.view must be one of " + Names(3, ViewToken) + ", not " + Shown(value);
                return false;
            }
            next.view = static_cast<scope::SpectrumView>(found);
        } else if (key == "window") {
            const int32_t window = value.is_string() ? scope::WindowByToken(text) : -1;
            if (window < 0) {
                error = "spectrum.window must be one of " +
                        Names(MEAS_WINDOW_COUNT, scope::WindowToken) + ", not " + Shown(value);
                return false;
            }
            next.window = window;
        } else if (key == "unit") {
            const int32_t unit = value.is_string() ? scope::SpectrumUnitByToken(text) : -1;
            if (unit < 0) {
                error = "spectrum.unit must be one of " +
                        Names(MEAS_SPECTRUM_UNIT_COUNT, scope::SpectrumUnitToken) + ", not " +
                        Shown(value);
                return false;
            }
            next.unit = unit;
        } else if (key == "average") {
            const bool whole = value.is_number_integer();
            // Unsigned values are compared as uint64_t, so a huge one can't turn negative in a
            // conversion before its upper bound is checked. A 0 held as unsigned passes here and
            // is caught by the test for less than 1 below; 2.0 is a float and fails at once.
            const bool inRange = whole && (value.is_number_unsigned()
                                               ? value.get<uint64_t>() <= uint64_t{kMaxSpectrumAverage}
                                               : value.get<int64_t>() >= 1 &&
                                                     value.get<int64_t>() <= kMaxSpectrumAverage);
            if (!inRange || value.get<int64_t>() < 1) {
                error = "spectrum.average must be an integer 1.." +
                        std::to_string(kMaxSpectrumAverage) + ", not " + Shown(value);
                return false;
            }
            next.average = static_cast<int>(value.get<int64_t>());
        } else {
            error = "unknown setting spectrum." + key + " (known: view, window, unit, average)";
            return false;
        }
    }
    // Tested after the loop on the merged settings, so the order of the keys doesn't matter, and a
    // change of window alone is also refused while a spectrum view stays selected.
    if (next.view != scope::SpectrumView::Off && !scope::SpectrumAvailable()) {
        error = "spectrum.view " + std::string(SpectrumViewName(next.view)) +
                " needs the spectrum, which this build's measurement library leaves out";
        return false;
    }
    settings = next;
    return true;
}

}  // namespace webview
