// Levels, edges and widths of the record folded at its fitted period (see
// kFoldPlateauShare in waveform_analysis.h for the rules).
#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/waveform_analysis.h"

namespace meas {
namespace {

// The circular moving mean of 2 half + 1 bins.
std::vector<double> Smoothed(const std::vector<double> &y, uint32_t half) {
    const uint32_t b = static_cast<uint32_t>(y.size());
    if (half == 0) return y;
    std::vector<double> out(b);
    double sum = 0.0;
    for (uint32_t j = 0; j <= 2 * half; ++j) sum += y[(b - half + j) % b];
    const double w = static_cast<double>(2 * half + 1);
    for (uint32_t i = 0; i < b; ++i) {
        out[i] = sum / w;
        sum += y[(i + half + 1) % b] - y[(i + b - half) % b];
    }
    return out;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
    return v[m];
}

// Where the circular fold passes `level` upwards and downwards: the line
// between the two bins either side; false unless it passes once each way.
struct Passage {
    double up = 0.0, down = 0.0;         // bins
    double upSlope = 0.0, downSlope = 0.0;  // codes a bin
};

bool PassesOnce(const std::vector<double> &y, double level, Passage &p) {
    const uint32_t b = static_cast<uint32_t>(y.size());
    uint32_t ups = 0, downs = 0;
    for (uint32_t i = 0; i < b; ++i) {
        const double a = y[i], c = y[(i + 1) % b];
        if (a < level && c >= level) {
            p.up = static_cast<double>(i) + (level - a) / (c - a);
            p.upSlope = c - a;
            ++ups;
        } else if (a >= level && c < level) {
            p.down = static_cast<double>(i) + (a - level) / (a - c);
            p.downSlope = a - c;
            ++downs;
        }
    }
    return ups == 1 && downs == 1;
}

double Forward(double from, double to, double bins) {
    const double d = to - from;
    return d < 0.0 ? d + bins : d;
}

}  // namespace

FoldMeasures MeasureFold(const FoldedPeriod &fold, double periodRms, const PeriodModel &model) {
    FoldMeasures m;
    const uint32_t b = static_cast<uint32_t>(fold.mean.size());
    if (b < 8 || !(fold.samplesPerBin > 0.0)) return m;
    const double bins = static_cast<double>(b);
    const double binNoise = fold.scatter / std::sqrt(fold.samplesPerBin);
    const uint32_t half = static_cast<uint32_t>(std::floor(kFoldPeakShare * bins / 2.0));
    const std::vector<double> smooth = Smoothed(fold.mean, half);
    const double smoothNoise = binNoise / std::sqrt(static_cast<double>(2 * half + 1));
    const auto [lowest, highest] = std::minmax_element(smooth.begin(), smooth.end());
    const double top = *highest, bottom = *lowest;
    if (!(top > bottom)) return m;
    m.folded = true;
    m.noise = binNoise;
    m.scatter = fold.scatter;

    // Levels: the halves' medians where both are plateaus, else the extremes.
    const double middle = 0.5 * (top + bottom);
    std::vector<double> upper, lower;
    for (const double v : smooth) (v > middle ? upper : lower).push_back(v);
    const double upperMedian = Median(upper), lowerMedian = Median(lower);
    // A band the noise widens past a few times kFoldPlateauBand would take a
    // sine's halves for plateaus: no plateau is told apart then.
    const double band = std::max(kFoldPlateauBand * (top - bottom), 3.0 * smoothNoise);
    auto share = [&](const std::vector<double> &v, double median) {
        if (v.empty()) return 0.0;
        size_t within = 0;
        for (const double x : v) within += std::fabs(x - median) <= band ? 1 : 0;
        return static_cast<double>(within) / static_cast<double>(v.size());
    };
    m.plateaus = band <= 2.0 * kFoldPlateauBand * (top - bottom) && share(upper, upperMedian) >= kFoldPlateauShare &&
                 share(lower, lowerMedian) >= kFoldPlateauShare;
    double levelNoise;
    if (m.plateaus) {
        m.high = upperMedian;
        m.low = lowerMedian;
        // A median's rms: 1.25 x that of a mean.
        levelNoise = 1.2533 * smoothNoise / std::sqrt(static_cast<double>(std::min(upper.size(), lower.size())) /
                                                      static_cast<double>(2 * half + 1));
    } else if (model.ok && model.high > model.low &&
               model.residual <= kModelResidual * fold.scatter + kRoundingCodes) {
        // No plateaus: the extremes of the period's model, fitted at the
        // whole record's period, with what the noise and the left-out
        // harmonics may move them.
        m.high = model.high;
        m.low = model.low;
        m.modelLevels = true;
        levelNoise = model.uncertainty + model.tail / 3.0;
        // Harmonics that fall as 1 / k^2 are a trace with corners (a
        // triangle's), whose left-out harmonics add to each extreme what the
        // series' remainder sums to, known to a share.
        if (model.decayPoints >= kCornerHarmonics && std::fabs(model.decay + 2.0) <= kCornerDecaySpread) {
            m.high += model.cornerTail;
            m.low -= model.cornerTail;
            levelNoise = model.uncertainty + kCornerTailDoubt * model.cornerTail / 3.0;
        }
    } else {
        levelNoise = 1e300;
    }
    // The fold's own extremes where they are surer: the moving mean's noise,
    // and what it takes off a corner (half its width's share of the swing).
    const double extremeNoise = smoothNoise + kFoldPeakShare * (top - bottom) / 2.0 / 3.0;
    if (!m.plateaus && extremeNoise < levelNoise) {
        m.high = top;
        m.low = bottom;
        m.modelLevels = false;
        levelNoise = extremeNoise;
    }
    const double amplitude = m.high - m.low;
    m.levelsCertain =
        amplitude > 0.0 && 3.0 * levelNoise <= std::max(kNoiseAccuracy * amplitude, kExtremeNoiseCodes);
    if (!(amplitude > 0.0)) return m;

    // What the period's own rms smears over the record, in samples.
    const double smear = periodRms * static_cast<double>(fold.periods);
    const double samplesPerBin = fold.period / bins;
    // The passages: on the fold itself where it passes each level once a
    // direction, else on its moving mean.
    const double lowRef = m.low + kLowReference * amplitude, highRef = m.low + kHighReference * amplitude;
    const double midRef = m.low + 0.5 * amplitude;
    for (const bool smoothed : {false, true}) {
        if (smoothed && half == 0) break;
        const std::vector<double> &y = smoothed ? smooth : fold.mean;
        const double noise = smoothed ? smoothNoise : binNoise;
        Passage lo, hi, mid;
        if (!PassesOnce(y, lowRef, lo) || !PassesOnce(y, highRef, hi) || !PassesOnce(y, midRef, mid)) continue;
        auto timeRms = [&](double slope) { return slope > 0.0 ? noise / slope : bins; };
        m.rise = Forward(lo.up, hi.up, bins) * samplesPerBin;
        m.fall = Forward(hi.down, lo.down, bins) * samplesPerBin;
        const double riseRms = std::hypot(timeRms(lo.upSlope), timeRms(hi.upSlope)) * samplesPerBin;
        const double fallRms = std::hypot(timeRms(lo.downSlope), timeRms(hi.downSlope)) * samplesPerBin;
        m.edgesTimed = true;
        m.edgesCertain = m.levelsCertain && 3.0 * riseRms + smear <= kFoldEdgeAccuracy * m.rise &&
                         3.0 * fallRms + smear <= kFoldEdgeAccuracy * m.fall;
        // The model's own passages where it gives the levels: the noise of
        // all its samples rather than of the bins at two levels.
        if (m.modelLevels && m.levelsCertain && model.rise > 0.0 && model.fall > 0.0 && !m.edgesCertain) {
            m.rise = model.rise;
            m.fall = model.fall;
            m.edgesCertain = smear <= kFoldEdgeAccuracy * std::min(m.rise, m.fall);
        }
        m.positiveWidth = Forward(mid.up, mid.down, bins) * samplesPerBin;
        m.negativeWidth = fold.period - m.positiveWidth;
        const double widthRms = std::hypot(timeRms(mid.upSlope), timeRms(mid.downSlope)) * samplesPerBin;
        m.widthsTimed = true;
        m.widthsCertain = m.levelsCertain && 3.0 * widthRms + smear <= kFoldDutyPoints * fold.period;
        break;
    }
    if (!m.edgesTimed && m.modelLevels && m.levelsCertain && model.rise > 0.0 && model.fall > 0.0) {
        m.rise = model.rise;
        m.fall = model.fall;
        m.edgesTimed = true;
        m.edgesCertain = smear <= kFoldEdgeAccuracy * std::min(m.rise, m.fall);
    }
    // A trace under kEdgeAmplitudeCodes tall that no noise dithers folds to
    // the codes' staircase, whose 10 % and 90 % passages its steps move.
    if (amplitude < kEdgeAmplitudeCodes && fold.scatter < kModelNoise) m.edgesCertain = false;
    return m;
}

}  // namespace meas
