// The spectrum of a record: windowing, the real FFT (kissfft) and the power
// of each bin; then what is read from a power spectrum: magnitudes, lines
// and the dynamic figures. The C entry points (fft_api.cpp) check the
// arguments; nothing here does.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_measure.h>
#include "measure/fft_windows.h"

namespace meas {

// Even, 16 .. MEAS_MAX_SAMPLES, prime factors 2, 3 and 5 only.
bool AcceptedLength(uint32_t count);

// Where the samples come from: a trace's codes with their scale, or volts.
struct SpectrumSource {
    const uint16_t *codes = nullptr;  // either these (volts = (code - zero) x scale)
    double zeroCode = 0.0;
    double voltsPerCode = 0.0;
    const double *volts = nullptr;    // or these
    uint32_t count = 0;
};

// Per-thread working memory of the spectrum: the FFT's plan, the window, the
// buffers of one record. Prepared for a length and window; kept by the
// thread for its next call.
struct SpectrumWork;

// The work of this thread, prepared for `count` samples and `window`; null
// when the memory could not be had.
SpectrumWork *PrepareWork(uint32_t count, const WindowShape &window);

// The power of each bin (Vrms^2, coherent gain applied: a sine on a bin
// centre reads its rms squared), count/2 + 1 values, in the work's buffer.
const double *PowerSpectrum(SpectrumWork &work, const SpectrumSource &source);

// The power of DC's lobe (bins 1 .. lobeBins) beyond the record's mean, from
// the last PowerSpectrum of this work.
double DcLobeBeyondMean(const SpectrumWork &work);

// The power of the bins past DC's lobe.
double OutsideDcLobe(const double *power, uint32_t bins, const WindowShape &window);

// Whether the part of the record beyond its mean lies mostly in DC's lobe: a
// tone slower than the window's lobe, too few periods for the figures.
bool MostlyInDcLobe(double dcLobeBeyondMean, double outsideDcLobe);

// The work's own buffer of count/2 + 1 values, for an averaged spectrum.
double *PowerBuffer(SpectrumWork &work);

struct SpectrumSettings {
    uint32_t count = 0;
    double sampleInterval = 0.0;
    double fullScale = 0.0;
    uint32_t frames = 1;
    bool clipped = false;
    // One record: DcLobeBeyondMean of its spectrum. An average (negative):
    // the frames of which MostlyInDcLobe held.
    double dcLobeBeyondMean = -1.0;
    uint32_t fewPeriodFrames = 0;
};

// Magnitudes, lines and figures of a (mean) power spectrum.
void ReadSpectrum(SpectrumWork &work, const double *power, const SpectrumSettings &settings,
                  const MeasSpectrumOptions &options, const WindowShape &window,
                  double *magnitude, MeasSpectrumPeak *peaks, uint32_t peakCapacity,
                  MeasSpectrumResult &result);

}  // namespace meas
