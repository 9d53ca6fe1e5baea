// The checks of the command line: the values as typed become ScopeOptions,
// or the first value or combination that does not fit becomes a one-line
// error. Declaring the options (options.cpp) and checking them are apart, so
// that the checks see only text.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "varnok-scope/options.h"
#include "varnok-scope/fft_options.h"

namespace scope {

// The values as typed, each option's default where it was not given.
struct RawOptions {
    std::string mode = "yt";
    std::array<std::string, 2> signal, voltDiv, coupling, position;
    std::string timeBase, triggerSource = "ch1", slope = "rising", triggerLevel = "0V",
                triggerPos = "50", sweep = "auto", record = "10k", interpolation = "sinc",
                rollPoints = "500", draw = "vector", size = "800x600", frames = "1", seed = "1",
                device = "0", autoset = "fit", measure = "vpp,freq";
    std::string imagePath = ScopeOptions().imagePath, csvPath, jsonPath, fontPath;
    std::vector<std::string> faults;
    RawSpectrumOptions spectrum;
    bool softTrigger = false;
    bool realtime = false;
    std::set<std::string> given;  // the long names ("--ch1-vdiv") the user gave

    bool Given(const std::string &option) const { return given.count(option) != 0; }
};

// Fills options from raw; false with error set at the first refusal.
bool CheckOptions(const RawOptions &raw, ScopeOptions &options, std::string &error);

}  // namespace scope
