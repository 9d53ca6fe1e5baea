// The period of a periodic trace from its whole record rather than from
// single crossings, and the record folded at that period into one averaged
// period (equivalent time), on which levels, edges and widths hold under
// noise that scatters every single crossing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace meas {

// The phase of the fundamental, taken over consecutive segments of whole
// periods (a Hann window each, whose zeros fall on the mean and on every
// harmonic), advances along the record at the rate by which the trial
// frequency misses the trace's: a least-squares line through the segments'
// phases against their centres gives the frequency, and the phases' scatter
// about that line its uncertainty. The trial period needs to be within
// about a quarter of the true one (the phase turns less than half a turn a
// segment); the line's slope is taken from the segments' turns first, so
// that no phase needs unwrapping.
// Segments hold at least kSegmentSamples samples and whole periods; fewer
// than two leave the period unfitted. The period's rms is the larger of two:
// what the noise gives each segment's phase (the noise's rms over the
// fundamental's, for white noise, times kPhaseNoiseMargin for noise that the
// readout's interpolation colours), and, over kMinimumSegments segments or
// more, the phases' own scatter about the line.
constexpr uint32_t kSegmentSamples = 32;
constexpr uint32_t kMinimumSegments = 6;
constexpr double kPhaseNoiseMargin = 1.5;
// A segment's phase is taken where the noise leaves it within this many
// radians rms (segments are lengthened until it is); the segments'
// fundamentals summed in phase must stand kCoherentSignificance rms above
// what the noise sums to, or the trace has no fundamental at the trial.
constexpr double kSegmentPhaseNoise = 0.3;
constexpr double kCoherentSignificance = 8.0;

struct PeriodFit {
    bool fitted = false;
    double period = 0.0;       // samples
    double uncertainty = 0.0;  // samples, rms of the period (see above)
    double scatterRms = 0.0;   // samples: from the phases' scatter (0 under kMinimumSegments)
    double noiseRms = 0.0;     // samples a code rms of white noise
    uint32_t segments = 0;

    // The uncertainty for noise of `noise` codes rms.
    double UncertaintyAt(double noise) const { return std::max(scatterRms, kPhaseNoiseMargin * noise * noiseRms); }
};

// trial: a period (samples) within a quarter or so of the true one; noise:
// the trace's noise, codes rms.
PeriodFit FitPeriodByPhase(const uint16_t *samples, uint32_t count, double trial, double noise);

// One averaged period: every sample of the whole periods from..to placed at
// its phase (i - from) / period, binned into `bins` equal bins and averaged.
// Bins that no sample reached take the line between their neighbours.
struct FoldedPeriod {
    std::vector<double> mean;   // codes, bin b covering phases [b, b + 1) / bins
    double samplesPerBin = 0.0; // samples averaged into each bin, on average
    double scatter = 0.0;       // codes rms of the samples about their bin's mean
    double period = 0.0;        // samples
    uint32_t periods = 0;       // whole periods folded
};

// Bins: about the samples a period (at most kMaximumFoldBins), finer where
// many periods dither the phases (up to kFoldOversampling a sample), and at
// least kLeastSamplesPerBin samples a bin.
constexpr uint32_t kMaximumFoldBins = 2048;
constexpr double kFoldOversampling = 4.0;
constexpr double kLeastSamplesPerBin = 8.0;

bool FoldRecord(const uint16_t *samples, uint32_t from, uint32_t to, double period, FoldedPeriod &fold);

}  // namespace meas
