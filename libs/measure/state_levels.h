// The high and low state levels of a trace, in codes: from the histogram
// (the plateau of each half, as for a two-level waveform), from a model of
// one period where the histogram has no plateau, or from the extremes.
#pragma once

#include <cstdint>

#include "measure/trace_stats.h"

namespace meas {

struct StateLevels {
    double high = 0.0;
    double low = 0.0;
    bool plateaus = false;  // both from plateaus of the histogram
};

StateLevels ExtremeLevels(const TraceStats &stats);

// A half of the histogram has a plateau when the window of
// +-max(swing / 64, 2 x noise rms, 1 code) around its fullest point holds at
// least kPlateauShare of the half's samples and, in a half wider than 4
// windows, 1.5 x its median window (in a narrower one, kNarrowPlateauShare);
// the level is then the mean of the samples within +-max(1 code, 2 x noise)
// of the window's fullest bin. With noise of
// 0.5 code rms or more, the samples within 3 x the noise of that level must
// also spread no wider than 1.15 x the noise (rms), and their mean is the
// level. With that noise the two levels must also explain the trace: the
// mean square distance of the samples from the nearer level at most
// (1.1 x the noise)^2 + 1/12 code^2, and the samples within an eighth of
// the amplitude of the middle at most 0.25 of those as near the emptier
// level. Where either
// half has none (a sine, a triangle), both levels are the extremes and
// `plateaus` is false.
constexpr double kPlateauShare = 0.6;
constexpr double kNarrowPlateauShare = 0.9;
StateLevels HistogramLevels(const TraceStats &stats);

// One period of a periodic trace as a sum of harmonics fitted over the whole
// periods from..to (period: samples, fractional): the harmonics that stand
// out of the noise (4 x their rms), up to 32 and below the half sample rate.
// What the left-out harmonics may add to a level is bounded as for a series
// that falls as 1 / n^2 from the last kept one, K: |c_K| K / s (s = 2 where
// only odd harmonics were kept); with the fundamental alone, 1.5 x (|c_3| +
// the coefficients' noise rms).
// Its extremes are the state levels where the histogram has no plateau; its
// 10 % .. 90 % passages the rise and fall time.
struct PeriodModel {
    bool fitted = false;           // the projections were made (residual holds)
    bool ok = false;               // and some harmonic stands out: levels and edges hold
    double high = 0.0, low = 0.0;  // codes
    double uncertainty = 0.0;      // codes rms of either level from the noise
    double tail = 0.0;             // codes: bound of what the harmonics left out move a level
    double rise = 0.0, fall = 0.0; // samples, 10 % to 90 % of high - low; 0 without one
    uint32_t harmonics = 0;        // kept
    double residual = 0.0;         // codes rms the model leaves unexplained (the noise, if it fits)
    // How the harmonics that stand tailSignificance out of the noise fall:
    // the slope of log |c_k| against log k (-2 for a trace with corners, a
    // triangle's), over decayPoints of them (0 with fewer than 3).
    double decay = 0.0;
    uint32_t decayPoints = 0;
    // What the harmonics the model leaves out add to an extreme where the
    // series falls as C / k^2 (C from those harmonics): codes.
    double cornerTail = 0.0;
};
// tailSignificance: the bound of the left-out harmonics starts from the
// last kept harmonic that stands this many rms out of the noise (a harmonic
// barely above kHarmonicSignificance may be the noise's own and says little
// of the series' fall).
constexpr double kHarmonicSignificance = 4.0;
PeriodModel FitPeriod(const uint16_t *samples, uint32_t from, uint32_t to, double period, double noise,
                      double tailSignificance = kHarmonicSignificance);
// The same model of a folded period: `count` bins of mean codes over one
// period (bin b at phases [b, b + 1) / count), from `samples` samples whose
// mean square (codes^2) is meanSquare.
PeriodModel FitFoldedPeriod(const double *bins, uint32_t count, double samples, double meanSquare, double period,
                            double noise, double tailSignificance);

}  // namespace meas
