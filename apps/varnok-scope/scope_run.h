// Everything one run of the scope produced, as the screen, the summary and
// the output files read it.
#pragma once

#include <array>

#include "screen/measurements.h"
#include "screen/screen.h"
#include "screen/fft_plot.h"
#include "varnok-scope/options.h"
#include "varnok-scope/session.h"

namespace scope {

struct ScopeRun {
    const ScopeOptions &options;
    Calibration calibration;
    Settings settings;
    Acquisition acquisition;  // yt and xy
    RollCapture roll;         // roll
    std::array<ChannelMeasurement, 2> measured{};
    // --mode fft and split: each enabled channel's spectrum (fft_run.h)
    // and what the screen shows of them.
    std::array<ChannelSpectrum, 2> spectra{};
    SpectrumScreen spectrumScreen{};
    // Over every frame of a run of more than one (--frames): each enabled
    // channel's quantities, measured frame by frame.
    bool keepsStatistics = false;
    std::array<MeasStatistics, 2> statistics{};
};

// Empties the statistics; they are kept where the run takes more than one frame.
void StartStatistics(ScopeRun &run);

// Adds the frame just read (acquisition.frames, from sample 2 as
// MeasureChannel measures it) to each enabled channel's statistics.
void AddToStatistics(ScopeRun &run, const Settings &settings, const Acquisition &acquisition);

// Measures each enabled channel: the calibrated frame at the time base's
// sample rate, or in roll mode the points taken, one per point interval.
void MeasureRun(ScopeRun &run);

// What the screen shows of run; it borrows run's points.
ScreenContent ScreenContentOf(const ScopeRun &run);

}  // namespace scope
