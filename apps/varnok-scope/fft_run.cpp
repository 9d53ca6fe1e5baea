/*
 * Averages the spectra of a run's last frames. Sink passes the earlier ones to Add while the
 * session acquires; Finish adds the last, then copies the averager's results into the run. Frames
 * gather in averager_ and each channel's refusal in errors_, so an object serves one run and
 * Finish is called once, after acquisition.
 */
#include "varnok-scope/fft_run.h"

#include "screen/measurements.h"
#include "screen/scope_tables.h"

namespace scope {

// For 1 kHz and 10240 samples, a rate of 1 MHz holds 10.24 periods and is passed over, while 500
// kHz holds 20.48 and is taken. The negated test also turns away NaN.
uint16_t SpectrumTimeDiv(uint16_t fromTimeDiv, uint32_t recordLength, double frequencyHz) {
    if (!(frequencyHz > 0.0)) return fromTimeDiv;
    for (uint16_t timeDiv = fromTimeDiv; timeDiv <= kLastTimeDiv; ++timeDiv) {
        const double periods = frequencyHz * recordLength / TimeBaseOf(timeDiv).sampleRateHz;
        if (periods >= kSpectrumPeriods) return timeDiv;
    }
    return kLastTimeDiv;
}

RunSpectrum::RunSpectrum(const ScopeRun &run) : run_(run) {}

void RunSpectrum::Add(const Acquisition &acquisition) {
    const Settings &s = run_.settings;
    const uint16_t gainWords[2] = {run_.calibration.ch1GainWord, run_.calibration.ch2GainWord};
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        if (!channel.enabled) continue;
        const std::span<const uint16_t> frame(acquisition.frames[ch].data(), s.recordLength());
        const MeasTrace trace = SpectrumTraceOf(frame, channel.zeroLevel, gainWords[ch],
                                                channel.voltsPerDiv, 1.0 / s.timeBase.sampleRateHz);
        int32_t error = MEAS_OK;
        if (!averager_.Add(ch, trace, run_.options.spectrum.settings, error)) errors_[ch] = error;
    }
}

Session::FrameSink RunSpectrum::Sink() {
    return [this](const Acquisition &acquisition) {
        const unsigned frames = run_.options.frames;
        const unsigned averaged = run_.options.spectrum.settings.average;
        const unsigned taken = acquisition.framesRead;
        // With 8 frames and 4 averaged, frames 5, 6 and 7 pass here and Finish adds the eighth;
        // with 1 averaged, none pass.
        if (taken < frames && taken + averaged > frames) Add(acquisition);
        return true;
    };
}

void RunSpectrum::Finish(ScopeRun &run) {
    Add(run.acquisition);
    const SpectrumSettings &settings = run.options.spectrum.settings;
    SpectrumScreen &screen = run.spectrumScreen;
    screen = SpectrumScreen{};
    screen.view = run.options.spectrum.view;
    screen.settings = settings;
    screen.sampleRateHz = run.settings.timeBase.sampleRateHz;
    for (int ch = 0; ch < 2; ++ch) {
        if (!run.settings.channels[ch].enabled) continue;
        ChannelSpectrum &spectrum = run.spectra[ch];
        spectrum = averager_.Result(ch, settings);
        // A frame the library refused says why, rather than "no frames".
        if (!spectrum.valid && errors_[ch] != MEAS_OK) spectrum.error = errors_[ch];
        // The screen points into run.spectra, so those elements must stay in place for as long as
        // it is used.
        screen.channels[ch] = &spectrum;
        screen.framesAveraged = std::max(screen.framesAveraged, averager_.frames(ch));
    }
}

}  // namespace scope
