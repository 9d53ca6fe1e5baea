#include "measure/waveform_analysis.h"

#include <algorithm>
#include <cmath>

#include "measure/crossings.h"

namespace meas {
namespace {

bool PositiveFinite(double x) { return std::isfinite(x) && x > 0.0; }

double Code(const uint16_t *samples, uint32_t i) { return SampleCode(samples[i]); }

// Time (fractional index) where the trace, walking back from `start` but not
// past `stop`, was last at or below `level`; negative when it never was.
double LastAtOrBelow(const uint16_t *s, uint32_t start, uint32_t stop, double level) {
    for (uint32_t i = start; i > stop; --i) {
        const double a = Code(s, i - 1), b = Code(s, i);
        if (a <= level && b > level) return static_cast<double>(i - 1) + (level - a) / (b - a);
    }
    return -1.0;
}

double LastAtOrAbove(const uint16_t *s, uint32_t start, uint32_t stop, double level) {
    for (uint32_t i = start; i > stop; --i) {
        const double a = Code(s, i - 1), b = Code(s, i);
        if (a >= level && b < level) return static_cast<double>(i - 1) + (a - level) / (a - b);
    }
    return -1.0;
}

// Time where the trace, walking on from `start`, first reaches `level`
// upwards; negative when it turns back below `giveUp` or the record ends.
double FirstAtOrAbove(const uint16_t *s, uint32_t start, uint32_t count, double level, double giveUp) {
    for (uint32_t i = start; i + 1 < count; ++i) {
        const double a = Code(s, i), b = Code(s, i + 1);
        if (b < giveUp) return -1.0;
        if (a < level && b >= level) return static_cast<double>(i) + (level - a) / (b - a);
        if (a >= level) return static_cast<double>(i);
    }
    return -1.0;
}

double FirstAtOrBelow(const uint16_t *s, uint32_t start, uint32_t count, double level, double giveUp) {
    for (uint32_t i = start; i + 1 < count; ++i) {
        const double a = Code(s, i), b = Code(s, i + 1);
        if (b > giveUp) return -1.0;
        if (a > level && b <= level) return static_cast<double>(i) + (a - level) / (a - b);
        if (a <= level) return static_cast<double>(i);
    }
    return -1.0;
}

// The 10 % to 90 % passage around one crossing, in samples; negative when the
// record cuts the edge off or the trace turns back before the far level.
double EdgeDuration(const uint16_t *s, uint32_t count, const Crossing &c, uint32_t previousTo,
                    double lowRef, double highRef, double lowThreshold, double highThreshold) {
    // The passage's ends lie beyond the hysteresis thresholds, and the
    // reference levels beyond those: the search starts at the passage.
    const uint32_t start0 = std::max(c.from + 1, previousTo + 1);
    if (c.rising) {
        const double start = LastAtOrBelow(s, std::min(start0, c.to), previousTo, lowRef);
        const double end = FirstAtOrAbove(s, c.to - 1, count, highRef, lowThreshold);
        if (start < 0.0 || end < 0.0 || end < start) return -1.0;
        return end - start;
    }
    const double start = LastAtOrAbove(s, std::min(start0, c.to), previousTo, highRef);
    const double end = FirstAtOrBelow(s, c.to - 1, count, lowRef, highThreshold);
    if (start < 0.0 || end < 0.0 || end < start) return -1.0;
    return end - start;
}

void ClearCrossings(Analysis &a) {
    a.risingCount = a.fallingCount = 0;
    a.firstRising = a.lastRising = a.firstFalling = a.lastFalling = 0.0;
    a.periodSum = a.periodSquares = 0.0;
    a.shortestPeriod = a.shortestFalling = 0.0;
    a.fallingSum = a.fallingSquares = 0.0;
    a.periodIntervals = 0;
    a.longIntervals = 0;
    a.positiveWidthSum = a.negativeWidthSum = 0.0;
    a.positiveWidths = a.negativeWidths = 0;
    a.riseSum = a.fallSum = 0.0;
    a.rises = a.falls = 0;
    a.abandoned = false;
}

void ScanCrossings(const MeasTrace &trace, Analysis &result) {
    // The tally lives in locals while the scan runs (the compiler keeps them
    // in registers) and goes into the analysis at the end.
    Analysis &a = result;
    const double amplitude = a.Amplitude();
    const double h = a.hysteresis;
    const double lowRef = a.levels.low + kLowReference * amplitude;
    const double highRef = a.levels.low + kHighReference * amplitude;
    CrossingScanner scanner(trace.samples, trace.count, a.Mid(), h);
    Crossing c, previous, lastRise, lastFall;
    bool havePrevious = false;
    uint32_t previousTo = 0;
    uint32_t risingCount = 0, fallingCount = 0, periodIntervals = 0, longIntervals = 0;
    double firstRising = 0.0, lastRising = 0.0, firstFalling = 0.0, lastFalling = 0.0;
    double periodSum = 0.0, periodSquares = 0.0, shortestPeriod = 0.0;
    double fallingSum = 0.0, fallingSquares = 0.0, shortestFalling = 0.0;
    double positiveWidthSum = 0.0, negativeWidthSum = 0.0;
    uint32_t positiveWidths = 0, negativeWidths = 0;
    double riseSum = 0.0, fallSum = 0.0;
    uint32_t rises = 0, falls = 0;
    bool abandoned = false;
    while (scanner.Next(c)) {
        if (c.rising) {
            lastRise = c;
            if (risingCount == 0) {
                firstRising = c.time;
            } else {
                const double p = c.time - lastRising;
                if (periodIntervals >= kLongPeriodAfter && p * periodIntervals > kLongPeriodShare * periodSum)
                    ++longIntervals;
                periodSum += p;
                periodSquares += p * p;
                shortestPeriod = periodIntervals == 0 ? p : std::min(shortestPeriod, p);
                ++periodIntervals;
            }
            lastRising = c.time;
            ++risingCount;
        } else {
            lastFall = c;
            if (fallingCount == 0) {
                firstFalling = c.time;
            } else {
                const double p = c.time - lastFalling;
                fallingSum += p;
                fallingSquares += p * p;
                shortestFalling = fallingCount == 1 ? p : std::min(shortestFalling, p);
            }
            lastFalling = c.time;
            ++fallingCount;
        }
        if (havePrevious) {
            // The scanner alternates: the previous crossing ran the other way.
            if (c.rising) {
                negativeWidthSum += c.time - previous.time;
                ++negativeWidths;
            } else {
                positiveWidthSum += c.time - previous.time;
                ++positiveWidths;
            }
        }
        if (c.rising ? rises < kMaximumTimedEdges : falls < kMaximumTimedEdges) {
            const double edge = EdgeDuration(trace.samples, trace.count, c, havePrevious ? previousTo : 0, lowRef,
                                             highRef, a.Mid() - h, a.Mid() + h);
            if (edge >= 0.0) {
                if (c.rising) {
                    riseSum += edge;
                    ++rises;
                } else {
                    fallSum += edge;
                    ++falls;
                }
            }
        }
        previous = c;
        previousTo = static_cast<uint32_t>(c.time);
        havePrevious = true;
        if (periodIntervals == kScatterCheckIntervals) {
            const double n = static_cast<double>(periodIntervals);
            const double mean = periodSum / n;
            const double variance = std::max(0.0, periodSquares / n - mean * mean);
            if (std::sqrt(variance) > 2.0 * kMaximumPeriodScatter * mean) {
                abandoned = true;
                break;
            }
        }
    }
    // The period spans from the first to the last crossing: both fitted.
    if (!abandoned && risingCount > CrossingScanner::kFittedCrossings / 2)
        lastRising = scanner.FitCrossing(lastRise.from, lastRise.to);
    if (!abandoned && fallingCount > CrossingScanner::kFittedCrossings / 2)
        lastFalling = scanner.FitCrossing(lastFall.from, lastFall.to);
    a.risingCount = risingCount;
    a.fallingCount = fallingCount;
    a.firstRising = firstRising;
    a.lastRising = lastRising;
    a.firstFalling = firstFalling;
    a.lastFalling = lastFalling;
    a.periodSum = periodSum;
    a.periodSquares = periodSquares;
    a.shortestPeriod = shortestPeriod;
    a.shortestFalling = shortestFalling;
    a.fallingSum = fallingSum;
    a.fallingSquares = fallingSquares;
    a.periodIntervals = periodIntervals;
    a.longIntervals = longIntervals;
    a.positiveWidthSum = positiveWidthSum;
    a.negativeWidthSum = negativeWidthSum;
    a.positiveWidths = positiveWidths;
    a.negativeWidths = negativeWidths;
    a.riseSum = riseSum;
    a.fallSum = fallSum;
    a.rises = rises;
    a.falls = falls;
    a.abandoned = abandoned;
}

}  // namespace

uint32_t Analysis::WholePeriods() const {
    const uint32_t r = risingCount > 0 ? risingCount - 1 : 0;
    const uint32_t f = fallingCount > 0 ? fallingCount - 1 : 0;
    return std::max(r, f);
}

double Analysis::PeriodSamples() const {
    if (wholeFit.fitted) return wholeFit.period;
    const uint32_t r = risingCount > 0 ? risingCount - 1 : 0;
    const uint32_t f = fallingCount > 0 ? fallingCount - 1 : 0;
    if (r + f == 0) return 0.0;
    const double span = (r > 0 ? lastRising - firstRising : 0.0) + (f > 0 ? lastFalling - firstFalling : 0.0);
    return span / static_cast<double>(r + f);
}

bool Analysis::Scattered(double limit) const {
    if (periodIntervals < 2) return false;
    const double n = static_cast<double>(periodIntervals);
    const double mean = periodSum / n;
    const double variance = std::max(0.0, periodSquares / n - mean * mean);
    return std::sqrt(variance) > limit * mean;
}

namespace {

// The shortest of `intervals` intervals summing to `sum` against the mean of
// the others: an interval that noise cut short pulls the mean of all of them
// down with it, by a third where there are three.
bool NoneCutShort(double shortest, double sum, uint32_t intervals) {
    if (intervals < 2) return true;
    return shortest >= kShortestPeriodShare * (sum - shortest) / static_cast<double>(intervals - 1);
}

}  // namespace

bool Analysis::Regular() const {
    if (abandoned || Scattered(kMaximumPeriodScatter)) return false;
    if (!CoversRecord()) return false;
    // Both directions: the period is the mean over both, and a pair of
    // crossings that noise adds next to one of them shortens the interval of
    // that direction alone.
    return NoneCutShort(shortestPeriod, periodSum, periodIntervals) &&
           NoneCutShort(shortestFalling, fallingSum, fallingCount > 0 ? fallingCount - 1 : 0);
}

bool Analysis::ModelMisfit() const {
    return foldMisfit || (modelLevels && model.residual > kModelResidual * stats.noise + kRoundingCodes);
}

bool Analysis::PeriodUnpinned() const {
    // Each direction's intervals about their own mean, pooled; the period
    // (the spans of both over their intervals) carries the jitter of the
    // first and the last crossing of each.
    const uint32_t falling = fallingCount > 0 ? fallingCount - 1 : 0;
    const uint32_t directions = (periodIntervals > 0 ? 1u : 0u) + (falling > 0 ? 1u : 0u);
    const uint32_t intervals = periodIntervals + falling;
    if (intervals < directions + 1) return false;
    auto deviations = [](double sum, double squares, uint32_t n) {
        return n > 0 ? std::max(0.0, squares - sum * sum / static_cast<double>(n)) : 0.0;
    };
    const double variance = (deviations(periodSum, periodSquares, periodIntervals) +
                             deviations(fallingSum, fallingSquares, falling)) /
                            static_cast<double>(intervals - directions);
    const double periodRms = std::sqrt(variance * static_cast<double>(directions)) / static_cast<double>(intervals);
    return 3.0 * periodRms > kPeriodAccuracy * PeriodSamples();
}

bool Analysis::NoisyTiming() const {
    return longIntervals > kHiddenCrossingShare * WholePeriods() || ModelMisfit() || smoothedPeriodUnsure ||
           PeriodUnpinned();
}

bool Analysis::PeriodNoisy() const {
    if (wholeFit.fitted) return 3.0 * wholeFit.uncertainty > kPeriodAccuracy * wholeFit.period;
    return NoisyTiming();
}

bool Analysis::CoversRecord() const {
    const double period = PeriodSamples();
    if (!(period > 0.0) || stats.count < 2) return true;
    double first = 0.0, last = 0.0;
    bool any = false;
    if (risingCount > 0) {
        first = firstRising;
        last = lastRising;
        any = true;
    }
    if (fallingCount > 0) {
        first = any ? std::min(first, firstFalling) : firstFalling;
        last = any ? std::max(last, lastFalling) : lastFalling;
        any = true;
    }
    if (!any) return true;
    const double end = static_cast<double>(stats.count - 1);
    return first <= kCoverPeriods * period && end - last <= kCoverPeriods * period;
}

namespace {

// The crossings of the trace's centred moving mean of 2k + 1 samples (sums
// against thresholds 2k + 1 times the mid level's band), tallied as
// ScanCrossings tallies them; each crossing is timed where the mean last
// passed the mid level in its passage. Edges are left to the period's model.
void ScanSmoothedCrossings(const MeasTrace &trace, uint32_t k, Analysis &a) {
    const uint16_t *s = trace.samples;
    const uint32_t n = trace.count;
    const double w = static_cast<double>(2 * k + 1);
    const double mid = w * a.Mid(), low = w * (a.Mid() - a.hysteresis), high = w * (a.Mid() + a.hysteresis);
    int64_t sum = 0;
    for (uint32_t j = 0; j <= 2 * k; ++j) sum += SampleCode(s[j]);
    int state = 0;
    double straddle = -1.0;  // the last passage of the mid level towards the far side
    double previousSum = static_cast<double>(sum);
    double lastCrossing = 0.0;
    bool haveCrossing = false;
    for (uint32_t i = k;; ++i) {
        const double x = static_cast<double>(sum);
        if (i > k) {
            const bool up = previousSum <= mid && x > mid, down = previousSum >= mid && x < mid;
            if ((state <= 0 && up) || (state >= 0 && down))
                straddle = static_cast<double>(i - 1) + (mid - previousSum) / (x - previousSum);
        }
        const bool rising = state < 0 && x >= high, falling = state > 0 && x <= low;
        if (state == 0) {
            state = x <= low ? -1 : (x >= high ? +1 : 0);
            straddle = -1.0;
        } else if ((rising || falling) && straddle >= 0.0) {
            const double t = straddle;
            if (rising) {
                if (a.risingCount == 0) {
                    a.firstRising = t;
                } else {
                    const double p = t - a.lastRising;
                    if (a.periodIntervals >= kLongPeriodAfter && p * a.periodIntervals > kLongPeriodShare * a.periodSum)
                        ++a.longIntervals;
                    a.periodSum += p;
                    a.periodSquares += p * p;
                    a.shortestPeriod = a.periodIntervals == 0 ? p : std::min(a.shortestPeriod, p);
                    ++a.periodIntervals;
                }
                a.lastRising = t;
                ++a.risingCount;
                if (haveCrossing) {
                    a.negativeWidthSum += t - lastCrossing;
                    ++a.negativeWidths;
                }
            } else {
                if (a.fallingCount == 0) {
                    a.firstFalling = t;
                } else {
                    const double p = t - a.lastFalling;
                    a.fallingSum += p;
                    a.fallingSquares += p * p;
                    a.shortestFalling = a.fallingCount == 1 ? p : std::min(a.shortestFalling, p);
                }
                a.lastFalling = t;
                ++a.fallingCount;
                if (haveCrossing) {
                    a.positiveWidthSum += t - lastCrossing;
                    ++a.positiveWidths;
                }
            }
            lastCrossing = t;
            haveCrossing = true;
            state = rising ? +1 : -1;
            straddle = -1.0;
            // Noise alone: the scan stops as ScanCrossings stops.
            if (rising && a.periodIntervals == kScatterCheckIntervals && a.Scattered(2.0 * kMaximumPeriodScatter)) {
                a.abandoned = true;
                return;
            }
        }
        if (i + k + 1 >= n) break;
        previousSum = x;
        sum += SampleCode(s[i + k + 1]) - SampleCode(s[i - k]);
    }
}

// A cheap look before the moving mean: the means of blocks of `width`
// samples cross the band as the moving mean does, three times rising at
// least, at intervals that do not scatter as noise's do.
bool BlockMeansCross(const MeasTrace &trace, uint32_t width, double mid, double hysteresis) {
    const double w = static_cast<double>(width);
    const double low = w * (mid - hysteresis), high = w * (mid + hysteresis);
    int state = 0;
    uint32_t rising = 0, intervals = 0;
    double last = 0.0, sum = 0.0, squares = 0.0;
    for (uint32_t from = 0; from + width <= trace.count; from += width) {
        // At most 513 codes of +-32768: the sum fits 32 bits, which vectorise.
        int32_t block = 0;
        for (uint32_t i = from; i < from + width; ++i) block += SampleCode(trace.samples[i]);
        const double x = static_cast<double>(block);
        if (state <= 0 && x >= high) {
            if (state < 0) {
                if (rising > 0) {
                    const double p = static_cast<double>(from) - last;
                    sum += p;
                    squares += p * p;
                    ++intervals;
                }
                last = static_cast<double>(from);
                ++rising;
            }
            state = +1;
        } else if (state >= 0 && x <= low) {
            state = -1;
        }
    }
    if (rising < 3) return false;
    const double mean = sum / intervals;
    return std::sqrt(std::max(0.0, squares / intervals - mean * mean)) <= 2.0 * kMaximumPeriodScatter * mean;
}

// Times the crossings again on the moving mean where the noise scattered
// them (see kMaximumSmoothing); `a` keeps its own where the mean finds no
// steady period either.
void TimeOnMovingMean(const MeasTrace &trace, Analysis &a) {
    const double noise = a.stats.noise;
    const double swing = std::max(a.Amplitude() - kNoisePeaks * noise, kLeastSignalShare * a.Amplitude());
    const double width = std::ceil(std::pow(kNoiseHysteresisFactor * noise / (kSmoothedBandShare * swing), 2.0));
    uint32_t k = static_cast<uint32_t>(std::clamp(std::ceil((width - 1.0) / 2.0), 1.0,
                                                        static_cast<double>(kMaximumSmoothing)));
    if (trace.count < 16 * (2 * k + 1)) return;
    auto scan = [&](uint32_t half, Analysis &m) {
        m = a;
        ClearCrossings(m);
        m.hysteresis = std::min(kNoiseHysteresisFactor * noise / std::sqrt(2.0 * half + 1.0), kSmoothedBandShare * swing);
        ScanSmoothedCrossings(trace, half, m);
        return m.risingCount >= 3 && m.Regular() && m.PeriodSamples() >= kSmoothingPerPeriod * (2 * half + 1);
    };
    if (!BlockMeansCross(trace, 2 * k + 1, a.Mid(),
                         std::min(kNoiseHysteresisFactor * noise / std::sqrt(2.0 * k + 1.0), kSmoothedBandShare * swing)))
        return;
    Analysis m;
    if (!scan(k, m)) return;
    // The period found, the mean widens to an eighth of it (and a quarter of
    // the shorter state): the crossings scatter less.
    {
        const double shorter = m.positiveWidths && m.negativeWidths
                                   ? std::min(m.positiveWidthSum / m.positiveWidths, m.negativeWidthSum / m.negativeWidths)
                                   : 0.0;
        const double widest = std::min(m.PeriodSamples() / kSmoothingPerPeriod, shorter / kSmoothedWidthShare);
        const uint32_t wider = static_cast<uint32_t>(
            std::clamp(std::floor((widest - 1.0) / 2.0), 0.0, static_cast<double>(kMaximumSmoothing)));
        Analysis widened;
        if (wider > k && trace.count >= 16 * (2 * wider + 1) && scan(wider, widened)) {
            m = widened;
            k = wider;
        }
    }
    const double period = m.PeriodSamples();
    // The trace must fold at the period: one of the noise's making leaves
    // the signal unexplained.
    const uint32_t from = static_cast<uint32_t>(std::lround(m.firstRising));
    const uint32_t to = std::min(static_cast<uint32_t>(std::lround(m.lastRising)), trace.count);
    const PeriodModel model = FitPeriod(trace.samples, from, to, period, noise);
    if (!model.fitted) return;
    m.foldMisfit = model.residual > kModelResidual * noise + kRoundingCodes;
    m.model = model;  // the levels' model below takes it rather than fit it again
    const double intervals = static_cast<double>(m.periodIntervals);
    const double mean = m.periodSum / intervals;
    const double scatter = std::sqrt(std::max(0.0, m.periodSquares / intervals - mean * mean));
    m.smoothedPeriodUnsure = m.periodIntervals < kSmoothedIntervals ||
                             3.0 * scatter / intervals > kSmoothedPeriodAccuracy * period;
    const double shorter = m.positiveWidths && m.negativeWidths
                               ? std::min(m.positiveWidthSum / m.positiveWidths, m.negativeWidthSum / m.negativeWidths)
                               : 0.0;
    m.smoothedWidthsUnsure = kSmoothedWidthShare * (2 * k + 1) > shorter;
    m.smoothing = 2 * k + 1;
    a = m;
}

// The period over the whole record, and the record folded at it (see
// kFitTrialShare), for a noisy trace, or one whose crossings leave the
// timing noisy, that has a regular period to start from. A fit that is not
// certain replaces only crossings that are not either.
void FitWholeRecord(const MeasTrace &trace, Analysis &a) {
    if (!a.hasSwing || !a.Regular() || a.WholePeriods() < 1) return;
    const bool noisyTiming = a.NoisyTiming();
    const double trial = a.PeriodSamples();
    const double noise = std::hypot(a.stats.noise, kRoundingCodes);
    PeriodFit fit = FitPeriodByPhase(trace.samples, trace.count, trial, noise);
    if (!fit.fitted || !(std::fabs(fit.period - trial) <= kFitTrialShare * trial)) return;
    // The samples' own scatter about the record folded at the fit is the
    // noise that the phases carried, whatever the noise estimate said.
    FoldedPeriod fold;
    const bool folded = FoldRecord(trace.samples, 0, trace.count, fit.period, fold);
    if (folded) fit.uncertainty = fit.UncertaintyAt(std::max(noise, fold.scatter));
    const bool certain = 3.0 * fit.uncertainty <= kPeriodAccuracy * fit.period;
    if (!certain && !noisyTiming) return;
    a.wholeFit = fit;
    if (!certain || !folded) return;
    // The period's model from the fold: its bins carry every sample.
    double binSquares = 0.0;
    for (const double y : fold.mean) binSquares += y * y;
    const double meanSquare = fold.scatter * fold.scatter + binSquares / static_cast<double>(fold.mean.size());
    const double foldedSamples = std::floor(fold.periods * fit.period);
    const PeriodModel model = FitFoldedPeriod(fold.mean.data(), static_cast<uint32_t>(fold.mean.size()), foldedSamples,
                                              meanSquare, fit.period, fold.scatter, kFoldTailSignificance);
    a.fold = MeasureFold(fold, fit.uncertainty, model);
}

}  // namespace

int32_t CheckTrace(const MeasTrace *trace) {
    if (trace == nullptr || trace->samples == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (trace->count < 2 || trace->count > MEAS_MAX_SAMPLES) return MEAS_ERROR_SAMPLE_COUNT;
    if (!PositiveFinite(trace->voltsPerDiv) || !PositiveFinite(trace->sampleInterval)) return MEAS_ERROR_SCALE;
    return MEAS_OK;
}

int32_t CheckOptions(const MeasOptions *options) {
    if (options == nullptr) return MEAS_OK;
    if (options->levelMethod != MEAS_LEVELS_HISTOGRAM && options->levelMethod != MEAS_LEVELS_MINMAX)
        return MEAS_ERROR_OPTION;
    if (!(options->hysteresis >= kMinimumHysteresis && options->hysteresis <= kMaximumHysteresis))
        return MEAS_ERROR_OPTION;
    return MEAS_OK;
}

MeasOptions OptionsOrDefaults(const MeasOptions *options) {
    if (options != nullptr) return *options;
    MeasOptions defaults{};
    defaults.levelMethod = MEAS_LEVELS_HISTOGRAM;
    defaults.hysteresis = kDefaultHysteresis;
    return defaults;
}

void Analyse(const MeasTrace &trace, const MeasOptions &options, Analysis &a, bool wholeRecord) {
    a = Analysis{};
    ScanTrace(trace.samples, trace.count, ChannelRails(trace.zeroLevel, trace.gainWord), a.stats);
    a.levels = options.levelMethod == MEAS_LEVELS_MINMAX ? ExtremeLevels(a.stats) : HistogramLevels(a.stats);
    a.zeroCode = static_cast<double>(kTopRailCode) - static_cast<double>(trace.zeroLevel);
    a.voltsPerCode = trace.voltsPerDiv / MEAS_CODES_PER_DIV;
    a.sampleInterval = trace.sampleInterval;
    const double peakToPeak = static_cast<double>(a.stats.maximum - a.stats.minimum);
    a.hasSwing = peakToPeak >= kMinimumSwingCodes && a.Amplitude() >= kMinimumSwingCodes - 1.0;
    // Levels at the extremes carry the noise's peaks: the swing that the
    // crossings must pass is the signal's, about 7 noise rms less.
    const double noise = NoiseEstimate(a.stats);
    const bool atExtremes = a.levels.high == a.stats.maximum && a.levels.low == a.stats.minimum;
    const double swing = atExtremes ? std::max(a.Amplitude() - kNoisePeaks * noise, kLeastSignalShare * a.Amplitude())
                                    : a.Amplitude();
    const double noiseBand = std::min(kNoiseHysteresisFactor * noise, kMaximumNoiseHysteresis * swing);
    const double narrow = options.hysteresis * swing;
    if (!a.hasSwing) {
        a.hysteresis = std::max(narrow, noiseBand);
        return;
    }
    // The caller's band first: it serves every clean trace, fast ones too,
    // whose noise estimate their own steps inflate, and a record of many
    // steady periods proves itself. With few periods noise can fake a steady
    // count in that band, so the band that noise cannot cross decides there,
    // and wherever the first band's crossings scatter.
    a.hysteresis = narrow;
    ScanCrossings(trace, a);
    if (!((a.Regular() && a.periodIntervals >= kProvenIntervals) || !(noiseBand > narrow))) {
        Analysis wide = a;
        wide.hysteresis = noiseBand;
        ClearCrossings(wide);
        ScanCrossings(trace, wide);
        if (wide.Regular() || !a.Regular()) a = wide;
    }
    if (!a.Regular() && a.stats.noise >= kModelNoise) TimeOnMovingMean(trace, a);
    // A noisy trace without plateaus: its levels from the model of its
    // period, fitted over the whole periods between the first and the last
    // rising crossing, and the crossings timed again against them.
    if (options.levelMethod == MEAS_LEVELS_HISTOGRAM && !a.levels.plateaus && a.stats.noise >= kModelNoise &&
        a.Regular() && a.risingCount >= 3 && a.longIntervals <= kHiddenCrossingShare * a.WholePeriods()) {
        const uint32_t from = static_cast<uint32_t>(std::lround(a.firstRising));
        const uint32_t to = static_cast<uint32_t>(std::lround(a.lastRising));
        const double period = (a.lastRising - a.firstRising) / static_cast<double>(a.risingCount - 1);
        const PeriodModel model = a.smoothing != 0 ? a.model
                                                   : FitPeriod(trace.samples, from, std::min(to, trace.count), period,
                                                               a.stats.noise);
        a.foldMisfit = model.fitted && model.residual > kModelResidual * a.stats.noise + kRoundingCodes;
        if (model.ok && model.high - model.low >= kMinimumSwingCodes - 1.0) {
            Analysis fitted = a;
            fitted.levels.high = model.high;
            fitted.levels.low = model.low;
            fitted.model = model;
            fitted.modelLevels = true;
            // Crossings timed on the moving mean keep their times: the
            // samples' own scatter.
            if (a.smoothing == 0) {
                ClearCrossings(fitted);
                ScanCrossings(trace, fitted);
            }
            if (fitted.Regular()) a = fitted;
        }
    }
    // The whole record only where the crossings and the samples leave
    // something noisy that it may resolve.
    MeasResults first;
    FillResults(trace, a, first);
    bool noisy = first.values[MEAS_DUTY_CYCLE].status == MEAS_STATUS_RESOLUTION &&
                 first.values[MEAS_AMPLITUDE].status == MEAS_STATUS_RESOLUTION;  // states too short for levels
    for (const int q : {MEAS_PERIOD, MEAS_HIGH, MEAS_LOW, MEAS_AMPLITUDE, MEAS_RISE_TIME, MEAS_FALL_TIME,
                        MEAS_POSITIVE_WIDTH, MEAS_NEGATIVE_WIDTH, MEAS_DUTY_CYCLE})
        noisy = noisy || first.values[q].status == MEAS_STATUS_NOISE;
    if (noisy || wholeRecord) FitWholeRecord(trace, a);
}

namespace {

MeasValue Valued(double value, int32_t status) {
    MeasValue v{};
    v.status = status;
    v.value = (status == MEAS_STATUS_NO_SIGNAL || status == MEAS_STATUS_TOO_FEW_PERIODS) ? 0.0 : value;
    return v;
}

// Sum and sum of squares of the codes from..to-1.
void RangeSums(const uint16_t *s, uint32_t from, uint32_t to, double &sum, double &squares) {
    int64_t total = 0;
    uint64_t totalSquares = 0;
    for (uint32_t i = from; i < to; ++i) {
        const int64_t c = SampleCode(s[i]);
        total += c;
        totalSquares += static_cast<uint64_t>(c * c);
    }
    sum = static_cast<double>(total);
    squares = static_cast<double>(totalSquares);
}

}  // namespace

void FillResults(const MeasTrace &trace, const Analysis &a, MeasResults &results) {
    results = MeasResults{};
    MeasValue *v = results.values;
    const TraceStats &st = a.stats;
    const bool clippedAny = st.topRail || st.bottomRail;
    const int32_t levelStatus = clippedAny ? MEAS_STATUS_CLIPPED : MEAS_STATUS_VALID;
    const double n = static_cast<double>(st.count);
    const double z = a.zeroCode;
    const double q = a.voltsPerCode;

    // Levels the noise leaves uncertain: a model whose noise (3 rms) and
    // left-out harmonics move a level by more than kNoiseAccuracy of the
    // amplitude, or noisy extremes standing in for levels.
    const double amplitudeCodes = a.Amplitude();
    bool noisyLevels = false;
    if (a.modelLevels) {
        // The model holds where what it leaves is the noise.
        noisyLevels = 3.0 * a.model.uncertainty + a.model.tail > kNoiseAccuracy * amplitudeCodes || a.ModelMisfit();
    } else if (!a.levels.plateaus) {
        noisyLevels = kNoiseExtreme * st.noise > std::max(kNoiseAccuracy * amplitudeCodes, kExtremeNoiseCodes);
    }
    // Plateaus of a few samples are edges and their ringing: no level.
    const bool shortStates = a.levels.plateaus && a.positiveWidths > 0 && a.negativeWidths > 0 &&
                             std::min(a.positiveWidthSum / a.positiveWidths, a.negativeWidthSum / a.negativeWidths) <
                                 kPlateauSamples;
    const bool noisyExtremes = kNoiseExtreme * st.noise > std::max(kNoiseAccuracy * amplitudeCodes, kExtremeNoiseCodes);
    // Levels the noise leaves uncertain in the samples may hold in the
    // folded period, whose noise the periods average.
    const bool foldLevels = noisyLevels && !shortStates && a.fold.folded && a.fold.levelsCertain;
    auto levelOf = [&](bool rail) {
        if (rail) return MEAS_STATUS_CLIPPED;
        if (shortStates) return MEAS_STATUS_RESOLUTION;
        return noisyLevels && !foldLevels ? MEAS_STATUS_NOISE : MEAS_STATUS_VALID;
    };
    const double levelHigh = foldLevels ? a.fold.high : a.levels.high;
    const double levelLow = foldLevels ? a.fold.low : a.levels.low;
    v[MEAS_HIGH] = Valued(a.Volts(levelHigh), levelOf(st.topRail));
    v[MEAS_LOW] = Valued(a.Volts(levelLow), levelOf(st.bottomRail));
    v[MEAS_AMPLITUDE] = Valued((levelHigh - levelLow) * q, levelOf(clippedAny));
    v[MEAS_MAXIMUM] = Valued(a.Volts(st.maximum), st.topRail ? MEAS_STATUS_CLIPPED : MEAS_STATUS_VALID);
    v[MEAS_MINIMUM] = Valued(a.Volts(st.minimum), st.bottomRail ? MEAS_STATUS_CLIPPED : MEAS_STATUS_VALID);
    v[MEAS_PEAK_TO_PEAK] = Valued(static_cast<double>(st.maximum - st.minimum) * q, levelStatus);

    // Mean and RMS about the 0 V line: sum (c - z) and sum (c - z)^2 from the
    // code sums.
    const double meanCode = st.sum / n - z;
    const double meanSquare = (st.sumOfSquares - 2.0 * z * st.sum) / n + z * z;
    v[MEAS_MEAN] = Valued(meanCode * q, levelStatus);
    v[MEAS_RMS] = Valued(std::sqrt(std::max(0.0, meanSquare)) * q, levelStatus);
    v[MEAS_RMS_AC] = Valued(std::sqrt(std::max(0.0, meanSquare - meanCode * meanCode)) * q, levelStatus);

    // Timing: no swing, then no regular period, then too few periods.
    const uint32_t periods = a.WholePeriods();
    int32_t timing = MEAS_STATUS_VALID;
    if (!a.hasSwing || !a.Regular()) timing = MEAS_STATUS_NO_SIGNAL;
    else if (periods < 1) timing = MEAS_STATUS_TOO_FEW_PERIODS;
    else if (a.NoisyTiming()) timing = MEAS_STATUS_NOISE;
    const int32_t levelTiming = timing == MEAS_STATUS_VALID ? levelStatus : timing;
    const double periodSamples = a.PeriodSamples();
    const double dt = a.sampleInterval;

    // The period itself may hold where the crossings' timing does not: the
    // whole record's fit decides it.
    const int32_t periodTiming = timing == MEAS_STATUS_NOISE && !a.PeriodNoisy() ? MEAS_STATUS_VALID : timing;
    v[MEAS_PERIOD] = Valued(periodSamples * dt, periodTiming);
    v[MEAS_FREQUENCY] = Valued(periodSamples > 0.0 ? 1.0 / (periodSamples * dt) : 0.0, periodTiming);
    v[MEAS_PERIOD_COUNT] = Valued(static_cast<double>(periods), !(a.hasSwing && a.Regular()) ? MEAS_STATUS_NO_SIGNAL
                                                                : a.NoisyTiming()                ? MEAS_STATUS_NOISE
                                                                                                 : MEAS_STATUS_VALID);

    // Cycle mean and RMS over the whole periods between the first and the last
    // crossing of one direction.
    if (timing == MEAS_STATUS_VALID || timing == MEAS_STATUS_NOISE) {
        const int32_t cycleStatus = timing == MEAS_STATUS_NOISE ? timing : levelStatus;
        const bool byRising = a.risingCount >= a.fallingCount;
        const double first = byRising ? a.firstRising : a.firstFalling;
        const double last = byRising ? a.lastRising : a.lastFalling;
        const uint32_t from = static_cast<uint32_t>(std::lround(first));
        const uint32_t to = static_cast<uint32_t>(std::lround(last));
        double sum = 0.0, squares = 0.0;
        if (to - from > st.count / 2) {
            double headSum, headSquares, tailSum, tailSquares;
            RangeSums(trace.samples, 0, from, headSum, headSquares);
            RangeSums(trace.samples, to, st.count, tailSum, tailSquares);
            sum = st.sum - headSum - tailSum;
            squares = st.sumOfSquares - headSquares - tailSquares;
        } else {
            RangeSums(trace.samples, from, to, sum, squares);
        }
        const double m = static_cast<double>(to - from);
        const double cycleMean = sum / m - z;
        const double cycleSquare = (squares - 2.0 * z * sum) / m + z * z;
        v[MEAS_CYCLE_MEAN] = Valued(cycleMean * q, cycleStatus);
        v[MEAS_CYCLE_RMS] = Valued(std::sqrt(std::max(0.0, cycleSquare)) * q, cycleStatus);
    } else {
        v[MEAS_CYCLE_MEAN] = Valued(0.0, timing);
        v[MEAS_CYCLE_RMS] = Valued(0.0, timing);
    }

    // Edges and widths need one complete edge or pulse of their own.
    auto edgeStatus = [&](uint32_t count) {
        if (!a.hasSwing || !a.Regular()) return MEAS_STATUS_NO_SIGNAL;
        if (count == 0) return MEAS_STATUS_TOO_FEW_PERIODS;
        if (timing == MEAS_STATUS_NOISE && levelStatus == MEAS_STATUS_VALID) return MEAS_STATUS_NOISE;
        return levelStatus;
    };
    // A mean below what the samples resolve is reported as that bound.
    auto resolved = [&](uint32_t count, double sum, double least, MeasValue &out) {
        const int32_t status = edgeStatus(count);
        const double mean = count ? sum / count : 0.0;
        if (status == MEAS_STATUS_NO_SIGNAL || status == MEAS_STATUS_TOO_FEW_PERIODS || mean >= least) {
            out = Valued(mean * dt, status);
            return true;
        }
        out = MeasValue{least * dt, MEAS_STATUS_RESOLUTION, 0};
        return false;
    };
    // Rise and fall: of the period's model where the levels come from it
    // (the noisy samples' own crossings come early); from the crossings
    // otherwise, while the noise leaves them their time.
    const bool modelEdges = a.modelLevels && a.model.rise > 0.0 && a.model.fall > 0.0;
    const bool noisyEdges = noisyLevels || amplitudeCodes < kEdgeAmplitudeCodes ||
                            (!modelEdges && st.noise >= kModelNoise && st.noise > kEdgeNoiseShare * amplitudeCodes);
    for (const bool rising : {true, false}) {
        MeasValue &out = v[rising ? MEAS_RISE_TIME : MEAS_FALL_TIME];
        const uint32_t count = rising ? a.rises : a.falls;
        const double sum = modelEdges ? (rising ? a.model.rise : a.model.fall) : (rising ? a.riseSum : a.fallSum);
        if (!resolved(modelEdges ? std::max<uint32_t>(count, 1) : count, modelEdges ? sum * std::max<uint32_t>(count, 1) : sum,
                      MEAS_RESOLVED_EDGE_SAMPLES, out))
            continue;
        if (out.status == MEAS_STATUS_VALID && noisyEdges) out.status = MEAS_STATUS_NOISE;
    }
    const bool positiveResolved =
        resolved(a.positiveWidths, a.positiveWidthSum, MEAS_RESOLVED_WIDTH_SAMPLES, v[MEAS_POSITIVE_WIDTH]);
    const bool negativeResolved =
        resolved(a.negativeWidths, a.negativeWidthSum, MEAS_RESOLVED_WIDTH_SAMPLES, v[MEAS_NEGATIVE_WIDTH]);
    const int32_t dutyStatus = a.positiveWidths ? levelTiming : edgeStatus(0);
    const double duty =
        periodSamples > 0.0 && a.positiveWidths ? 100.0 * (a.positiveWidthSum / a.positiveWidths) / periodSamples : 0.0;
    if (dutyStatus == MEAS_STATUS_VALID || dutyStatus == MEAS_STATUS_CLIPPED) {
        // A pulse or a gap the samples do not resolve leaves the duty cycle
        // within one width's bound of 0 % or 100 %.
        if (!positiveResolved)
            v[MEAS_DUTY_CYCLE] = MeasValue{100.0 * MEAS_RESOLVED_WIDTH_SAMPLES / periodSamples, MEAS_STATUS_RESOLUTION, 0};
        else if (!negativeResolved)
            v[MEAS_DUTY_CYCLE] =
                MeasValue{100.0 - 100.0 * MEAS_RESOLVED_WIDTH_SAMPLES / periodSamples, MEAS_STATUS_RESOLUTION, 0};
        else
            v[MEAS_DUTY_CYCLE] = Valued(duty, dutyStatus);
    } else {
        v[MEAS_DUTY_CYCLE] = Valued(duty, dutyStatus);
    }
    // States too short for levels leave the mid level, where the widths are
    // timed, where their edges put it: the widths and the duty cycle are
    // estimates then.
    // Levels the noise leaves uncertain leave the mid level so too.
    if (a.smoothedWidthsUnsure) {
        for (const int q : {MEAS_POSITIVE_WIDTH, MEAS_NEGATIVE_WIDTH, MEAS_DUTY_CYCLE}) {
            if (v[q].status == MEAS_STATUS_VALID) v[q].status = MEAS_STATUS_NOISE;
        }
    }
    if (shortStates || noisyLevels) {
        for (const int q : {MEAS_POSITIVE_WIDTH, MEAS_NEGATIVE_WIDTH, MEAS_DUTY_CYCLE}) {
            if (v[q].status == MEAS_STATUS_VALID) v[q].status = shortStates ? MEAS_STATUS_RESOLUTION : MEAS_STATUS_NOISE;
        }
    }

    // What the noise left uncertain in the samples' own edges and widths,
    // from the folded period where it carries them.
    const FoldMeasures &f = a.fold;
    if (f.edgesTimed && f.edgesCertain) {
        for (const bool rising : {true, false}) {
            MeasValue &out = v[rising ? MEAS_RISE_TIME : MEAS_FALL_TIME];
            if (out.status != MEAS_STATUS_NOISE) continue;
            const double edge = rising ? f.rise : f.fall;
            out = edge >= MEAS_RESOLVED_EDGE_SAMPLES
                      ? Valued(edge * dt, MEAS_STATUS_VALID)
                      : MeasValue{MEAS_RESOLVED_EDGE_SAMPLES * dt, MEAS_STATUS_RESOLUTION, 0};
        }
    }
    // Widths the noise left uncertain, or that states too short for levels
    // left estimates: the fold's passages time them (bins finer than a
    // sample where the periods dither the phases).
    auto foldable = [&](int q) {
        return v[q].status == MEAS_STATUS_NOISE || (shortStates && v[q].status == MEAS_STATUS_RESOLUTION);
    };
    if (f.widthsTimed && f.widthsCertain && foldable(MEAS_DUTY_CYCLE) && foldable(MEAS_POSITIVE_WIDTH) &&
        foldable(MEAS_NEGATIVE_WIDTH)) {
        const double least = MEAS_RESOLVED_WIDTH_SAMPLES;
        const double period = f.positiveWidth + f.negativeWidth;
        v[MEAS_POSITIVE_WIDTH] = f.positiveWidth >= least ? Valued(f.positiveWidth * dt, MEAS_STATUS_VALID)
                                                          : MeasValue{least * dt, MEAS_STATUS_RESOLUTION, 0};
        v[MEAS_NEGATIVE_WIDTH] = f.negativeWidth >= least ? Valued(f.negativeWidth * dt, MEAS_STATUS_VALID)
                                                          : MeasValue{least * dt, MEAS_STATUS_RESOLUTION, 0};
        if (f.positiveWidth < least)
            v[MEAS_DUTY_CYCLE] = MeasValue{100.0 * least / period, MEAS_STATUS_RESOLUTION, 0};
        else if (f.negativeWidth < least)
            v[MEAS_DUTY_CYCLE] = MeasValue{100.0 - 100.0 * least / period, MEAS_STATUS_RESOLUTION, 0};
        else
            v[MEAS_DUTY_CYCLE] = Valued(100.0 * f.positiveWidth / period, MEAS_STATUS_VALID);
    }

    const int32_t shootStatus = !a.hasSwing ? MEAS_STATUS_NO_SIGNAL
                                : clippedAny ? MEAS_STATUS_CLIPPED
                                : (noisyLevels || noisyExtremes) ? MEAS_STATUS_NOISE
                                                                 : MEAS_STATUS_VALID;
    const double amplitude = a.Amplitude();
    v[MEAS_OVERSHOOT] = Valued(amplitude > 0.0 ? 100.0 * (st.maximum - a.levels.high) / amplitude : 0.0, shootStatus);
    v[MEAS_UNDERSHOOT] = Valued(amplitude > 0.0 ? 100.0 * (a.levels.low - st.minimum) / amplitude : 0.0, shootStatus);
}

}  // namespace meas
