// The spectrum of a run (--mode fft and split): the last --fft-avg frames of
// each enabled channel power-averaged, from the calibrated records at the
// time base's sample rate.
#pragma once

#include "screen/fft_trace.h"
#include "varnok-scope/scope_run.h"
#include "varnok-scope/session.h"

namespace scope {

// The periods of a signal the record holds in the spectrum modes when autoset
// chooses the time base: enough for the figures under every window (whose
// lobes must not reach DC's) and a span that shows the harmonics.
constexpr double kSpectrumPeriods = 20.0;

// The time base, from autoset's (fromTimeDiv) on, at which a record of
// recordLength samples first holds kSpectrumPeriods periods of frequencyHz;
// fromTimeDiv when it holds them already, or no frequency is known (0); the
// slowest time base when none does.
uint16_t SpectrumTimeDiv(uint16_t fromTimeDiv, uint32_t recordLength, double frequencyHz);

class RunSpectrum {
public:
    explicit RunSpectrum(const ScopeRun &run);

    // For Session::Acquire: adds each frame that is one of the last
    // --fft-avg but the last (which BuildTraces may still change: a grounded
    // channel's frame becomes its ground line).
    Session::FrameSink Sink();

    // Adds the last frame and writes run's spectra and spectrum screen.
    void Finish(ScopeRun &run);

private:
    void Add(const Acquisition &acquisition);

    const ScopeRun &run_;
    SpectrumAverager averager_{SpectrumAverager::Kind::Cumulative};
    std::array<int32_t, 2> errors_{MEAS_OK, MEAS_OK};
};

}  // namespace scope
