// The measurements of one trace, in the library's own terms: the scan of the
// samples, the state levels, the crossings and what is derived from them.
// measWaveform turns this into MeasResults; measPhase and the framing autoset
// use it directly.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_measure.h>
#include "measure/period_fit.h"
#include "measure/state_levels.h"
#include "measure/trace_stats.h"

namespace meas {

// Below this swing (in codes, maximum - minimum) a trace carries no signal:
// two codes are what the converter's rounding and a little noise produce on
// a steady input.
constexpr double kMinimumSwingCodes = 3.0;
// The periods between crossings of a real signal agree with one another; noise
// alone gives intervals that scatter. Above this coefficient of variation the
// crossings are taken for noise.
constexpr double kMaximumPeriodScatter = 0.25;
// A single interval, between rising crossings or between falling ones, this
// much shorter than the mean of the others of its direction is a crossing
// that noise added, however steady the others: the period is not trusted
// then either.
// (A crossing that noise hid lengthens one interval; it changes the mean by
// one period in the whole count and is let pass.)
constexpr double kShortestPeriodShare = 0.6;
// An interval this much longer than the mean so far (after a few) counts as
// one in which noise hid a crossing. Each such adds a period the count does
// not see: the period and the widths are MEAS_STATUS_NOISE where they make
// more than kHiddenCrossingShare of the whole periods.
constexpr double kLongPeriodShare = 1.5;
constexpr double kHiddenCrossingShare = 0.004;
constexpr uint32_t kLongPeriodAfter = 4;
// So many steady intervals in the caller's band are no accident of noise.
constexpr uint32_t kProvenIntervals = 16;
// A valid period is known to this share (3 rms of its intervals' scatter
// over their count), which leaves room within a 1 % tolerance.
constexpr double kPeriodAccuracy = 0.0075;
// A steady period crosses the mid level all through the record: its first
// crossing comes within this many periods of the start, its last as close to
// the end. Crossings that noise makes where a slow edge passes the mid level
// look like a period or two and leave the rest of the record without any.
constexpr double kCoverPeriods = 1.5;
// Noise alone crosses every few samples: once this many intervals scatter
// by twice the limit, the scan stops, as the trace has no regular period.
constexpr uint32_t kScatterCheckIntervals = 32;
// Rise and fall time are the mean over at most this many edges of each
// direction: enough to average the noise, few enough for a fast record.
constexpr uint32_t kMaximumTimedEdges = 64;
constexpr double kDefaultHysteresis = 0.25;
constexpr double kMinimumHysteresis = 0.02;
constexpr double kMaximumHysteresis = 0.45;
// The hysteresis is at least this many times the noise (rms), so that noise
// alone does not pass from one threshold to the other, but never more than
// this fraction of the amplitude, so that the signal still does.
constexpr double kNoiseHysteresisFactor = 4.0;
constexpr double kMaximumNoiseHysteresis = 0.4;
// Gaussian noise over a record of some 10^4 samples reaches about 3.5 rms
// either way; a swing taken from the extremes is at least this share signal.
constexpr double kNoisePeaks = 7.0;
constexpr double kLeastSignalShare = 0.3;
// Below this noise (codes rms) a trace's extremes are its levels where the
// histogram has no plateau; above it the levels come from the period's model
// (FitPeriod), and a number that the noise leaves less certain than
// kNoiseAccuracy of the amplitude is reported as MEAS_STATUS_NOISE.
constexpr double kModelNoise = 0.5;
constexpr double kNoiseAccuracy = 0.0125;
// A model that fits leaves the noise (and a code's rounding) unexplained.
constexpr double kModelResidual = 1.15;
// A two-level trace whose shorter state lasts fewer samples than this shows
// its edges and their ringing there, not a level.
constexpr double kPlateauSamples = 16.0;
constexpr double kRoundingCodes = 0.2887;
// Gaussian noise reaches about this many rms either way over a record: the
// extremes of a noisy trace carry it.
constexpr double kNoiseExtreme = 3.5;
// Extremes move with noise of a fraction of a code as well; what a code's
// rounding gives (below 0.2 code rms of the estimate on a slow trace) is let
// pass, above it the extremes are MEAS_STATUS_NOISE once 3.5 x the noise
// exceeds this many codes as well as kNoiseAccuracy of the amplitude.
constexpr double kExtremeNoiseCodes = 0.75;
// Crossings of a noisy edge at the 10 % and 90 % levels come early by a
// share of the noise: rise and fall on plateaus hold while the noise stays
// below this share of the amplitude.
constexpr double kEdgeNoiseShare = 0.02;
// Below this amplitude (codes) the codes' rounding moves the 10 % and 90 %
// passages of a slow edge by a tenth of its time.
constexpr double kEdgeAmplitudeCodes = 25.0;
// A trace whose crossings the noise scatters in every band is timed again on
// its centred moving mean of 2k + 1 samples (k up to kMaximumSmoothing),
// wide enough that 4 x the noise left is a quarter of the swing, and never
// wider than an eighth of the period it finds (a sine's fundamental then
// loses 2.6 %); once it finds one, the mean widens to an eighth of the
// period and a quarter of the shorter state. The period stands where the trace folds at it and the
// intervals' scatter leaves its mean within kSmoothedPeriodAccuracy (3 rms)
// over at least kSmoothedIntervals intervals; the widths where the mean is
// a quarter of the shorter state or less. Otherwise they are
// MEAS_STATUS_NOISE.
constexpr uint32_t kMaximumSmoothing = 256;
constexpr double kSmoothedBandShare = 0.25;
constexpr double kSmoothingPerPeriod = 8.0;
constexpr double kSmoothedPeriodAccuracy = 0.005;
constexpr uint32_t kSmoothedIntervals = 4;
constexpr double kSmoothedWidthShare = 4.0;
constexpr double kLowReference = 0.1;   // rise and fall time reference levels,
constexpr double kHighReference = 0.9;  // as fractions of the amplitude

// A trace whose crossings keep a regular period, and left something noisy
// (or states too short for levels), has its period fitted over the whole
// record (FitPeriodByPhase, the crossings' period its trial): valid where 3 x
// its rms is within kPeriodAccuracy of it. A fit more than kFitTrialShare
// away from its trial is of another line than the crossings' and is not
// taken; one that is not certain replaces only crossings that are not either.
constexpr double kFitTrialShare = 0.05;

// The period certain, the record folded at it (FoldRecord) gives levels,
// edges and widths with the noise of the folded period: the per-sample
// scatter about the fold (codes rms) over the square root of the samples a
// bin. Its levels: where both halves of the fold's moving mean (over
// kFoldPeakShare of its bins) sit, kFoldPlateauShare of their bins or more,
// within kFoldPlateauBand of the swing (or 3 x that mean's noise, at most
// twice kFoldPlateauBand) of their median, those medians (plateaus);
// otherwise whichever is surer of the extremes of the period's model
// (FitFoldedPeriod at the fitted period, its tail bound from the last
// harmonic kFoldTailSignificance rms out of the noise) and the extremes of
// the moving mean (its noise, and half its width's share of the swing that
// it takes off a corner). A level is valid where 3 x its noise stays within
// kNoiseAccuracy of the amplitude or kExtremeNoiseCodes. Rise, fall and the
// widths are timed where the fold passes the 10 %, 90 % and mid levels (the
// line between the bins either side, on the fold or its moving mean, where
// it passes each once a direction); they are valid where the levels are and
// 3 x their rms (the fold's noise over its slope there) plus what the
// period's own rms smears over the record stays within kFoldEdgeAccuracy of
// the edge, and within kFoldDutyPoints of the period for the widths and the
// duty cycle.
constexpr double kFoldTailSignificance = 8.0;
// Harmonics that stand out of the noise (kFoldTailSignificance), at least
// kCornerHarmonics of them, falling as 1 / k^(2 +- kCornerDecaySpread): a
// trace with corners, the series' remainder is added to the model's
// extremes, and a kCornerTailDoubt share of it counts as the levels'
// uncertainty.
constexpr uint32_t kCornerHarmonics = 3;
constexpr double kCornerDecaySpread = 0.3;
constexpr double kCornerTailDoubt = 0.25;
constexpr double kFoldPlateauShare = 0.6;
constexpr double kFoldPlateauBand = 0.02;
constexpr double kFoldPeakShare = 1.0 / 128.0;
constexpr double kFoldEdgeAccuracy = 0.1;
constexpr double kFoldDutyPoints = 0.01;

// What the folded period gives, in codes and samples.
struct FoldMeasures {
    bool folded = false;
    double high = 0.0, low = 0.0;
    bool plateaus = false;
    bool modelLevels = false;     // the extremes of the period's model
    bool levelsCertain = false;
    double noise = 0.0;           // codes rms of one bin of the fold
    double scatter = 0.0;         // codes rms of the samples about the fold
    double rise = 0.0, fall = 0.0;
    bool edgesTimed = false;      // one passage of each direction
    bool edgesCertain = false;
    double positiveWidth = 0.0, negativeWidth = 0.0;
    bool widthsTimed = false;
    bool widthsCertain = false;
};

struct Analysis {
    TraceStats stats;
    StateLevels levels;       // codes, by the chosen method
    double zeroCode = 0.0;    // the 0 V line
    double voltsPerCode = 0.0;
    double sampleInterval = 0.0;
    bool hasSwing = false;    // a swing above the noise
    PeriodModel model;        // the period's model, where the levels come from it
    bool modelLevels = false;
    bool foldMisfit = false;  // a model fitted at the crossings' period left more than the noise
    uint32_t smoothing = 0;   // samples of the moving mean the crossings were timed on (0: none)
    bool smoothedPeriodUnsure = false;  // its intervals leave the period less certain than its accuracy
    bool smoothedWidthsUnsure = false;  // the mean is wide against the shorter state
    double hysteresis = 0.0;  // codes each side of the mid level
    PeriodFit wholeFit;       // the period over the whole record, where fitted
    FoldMeasures fold;        // on the record folded at that period, where certain

    // Crossings, in sample indices.
    uint32_t risingCount = 0, fallingCount = 0;
    double firstRising = 0.0, lastRising = 0.0;
    double firstFalling = 0.0, lastFalling = 0.0;
    double periodSum = 0.0, periodSquares = 0.0;  // of the intervals between rising crossings
    double shortestPeriod = 0.0;   // of the intervals between rising crossings
    double shortestFalling = 0.0;  // and between falling ones
    double fallingSum = 0.0, fallingSquares = 0.0;
    uint32_t periodIntervals = 0;
    uint32_t longIntervals = 0;  // over kLongPeriodShare x the mean so far: a crossing that noise hid
    double positiveWidthSum = 0.0, negativeWidthSum = 0.0;
    uint32_t positiveWidths = 0, negativeWidths = 0;
    double riseSum = 0.0, fallSum = 0.0;
    uint32_t rises = 0, falls = 0;

    double Volts(double code) const { return (code - zeroCode) * voltsPerCode; }
    double Amplitude() const { return levels.high - levels.low; }
    double Mid() const { return 0.5 * (levels.high + levels.low); }
    // Whole periods measured, and their mean length in samples (0 without one).
    uint32_t WholePeriods() const;
    double PeriodSamples() const;
    bool Regular() const;  // the crossings keep a steady period
    bool CoversRecord() const;  // they run from near the start to near the end
    bool Scattered(double limit) const;  // the intervals scatter beyond limit x mean
    bool abandoned = false;  // the scan stopped at scattered crossings
    // The period's model leaves more than the noise unexplained: its levels,
    // and the period it was folded at, are not what the trace holds.
    bool ModelMisfit() const;
    // The scatter of the intervals leaves the period less certain than
    // kPeriodAccuracy (3 rms): the period spans the first to the last
    // crossing of each direction, whose jitter each interval carries twice.
    bool PeriodUnpinned() const;
    // The period and what is timed with it cannot be trusted to the noise:
    // hidden crossings, a period the trace does not fold at, or one its
    // intervals do not pin.
    bool NoisyTiming() const;
    // The period (and frequency) alone: the whole record's fit where there
    // is one, the crossings' timing otherwise.
    bool PeriodNoisy() const;
    // The whole record's fit is certain, and the record was folded at it.
    bool Folded() const { return wholeFit.fitted && fold.folded && !PeriodNoisy(); }
};

// The levels, edges and widths of a folded period whose period carries
// periodRms (samples) of uncertainty.
FoldMeasures MeasureFold(const FoldedPeriod &fold, double periodRms, const PeriodModel &model);

// Checks the trace and the options (null options: the defaults); MEAS_OK or
// an error code.
int32_t CheckTrace(const MeasTrace *trace);
int32_t CheckOptions(const MeasOptions *options);
MeasOptions OptionsOrDefaults(const MeasOptions *options);

// wholeRecord: fit and fold the whole record wherever it has a regular
// period, not only where the crossings left something noisy.
void Analyse(const MeasTrace &trace, const MeasOptions &options, Analysis &analysis, bool wholeRecord = false);

// Every quantity of MeasResults from the analysis.
void FillResults(const MeasTrace &trace, const Analysis &analysis, MeasResults &results);

}  // namespace meas
