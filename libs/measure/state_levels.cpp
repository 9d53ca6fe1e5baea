#include "measure/state_levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace meas {
namespace {

// A plateau's window also stands out of the spread around it.
constexpr double kModeProminence = 1.5;
// The window: 1/64 of the swing each side at least, so that a level spread
// over a few codes forms one peak, and twice the noise.
constexpr int kModeWindowFraction = 64;
constexpr double kModeWindowNoise = 2.0;
// Noise (codes rms) from which a plateau must also spread no wider than the
// noise: within kPlateauReach x the noise of its level, an rms of at most
// kPlateauSpread x the noise.
constexpr double kPlateauNoise = 0.5;
constexpr double kPlateauReach = 3.0;
constexpr double kPlateauSpread = 1.15;
constexpr double kTwoLevelNoise = 1.1;
constexpr double kMiddleShare = 0.25;
constexpr double kRoundingVariance = 1.0 / 12.0;

int BinOf(int code) { return std::clamp(code - kHistogramLowestCode, 0, kHistogramBins - 1); }

// Sum of the bins from..to (inclusive, clamped to first..last).
uint32_t WindowCount(const TraceStats &stats, int from, int to, int first, int last) {
    uint32_t n = 0;
    for (int b = std::max(from, first); b <= std::min(to, last); ++b) n += stats.histogram[static_cast<size_t>(b)];
    return n;
}

// Mean code of the samples in a window of bins: the level to sub-code precision.
double WindowMean(const TraceStats &stats, int from, int to, int first, int last) {
    double weighted = 0.0;
    uint32_t n = 0;
    for (int b = std::max(from, first); b <= std::min(to, last); ++b) {
        const uint32_t c = stats.histogram[static_cast<size_t>(b)];
        weighted += static_cast<double>(c) * static_cast<double>(b + kHistogramLowestCode);
        n += c;
    }
    return n == 0 ? 0.0 : weighted / static_cast<double>(n);
}

// The plateau level of the half of the histogram between bins first..last;
// false when the half has none.
bool HalfLevel(const TraceStats &stats, int first, int last, int halfWidth, double &level) {
    const uint32_t halfCount = WindowCount(stats, first, last, first, last);
    if (halfCount == 0 || last < first) return false;
    int bestCentre = first;
    uint32_t bestCount = 0;
    std::array<uint32_t, kHistogramBins> windows{};
    const int n = last - first + 1;
    for (int b = first; b <= last; ++b) {
        const uint32_t c = WindowCount(stats, b - halfWidth, b + halfWidth, first, last);
        windows[static_cast<size_t>(b - first)] = c;
        if (c > bestCount) {
            bestCount = c;
            bestCentre = b;
        }
    }
    // A wide half must show its plateau standing out of the spread; a half
    // a few windows wide is nearly all window, and its plateau must hold
    // nearly all of it.
    double share = kPlateauShare;
    if (n > 4 * (2 * halfWidth + 1)) {
        std::nth_element(windows.begin(), windows.begin() + n / 2, windows.begin() + n);
        const double median = static_cast<double>(windows[static_cast<size_t>(n / 2)]);
        if (static_cast<double>(bestCount) < kModeProminence * median) return false;
    } else {
        share = kNarrowPlateauShare;
    }
    if (static_cast<double>(bestCount) < share * static_cast<double>(halfCount)) return false;
    // The level: about the window's fullest bin, +-max(1 code, 2 x noise),
    // so that samples of an edge inside a wide window do not pull it aside.
    int mode = std::max(bestCentre - halfWidth, first);
    for (int b = mode; b <= std::min(bestCentre + halfWidth, last); ++b) {
        if (stats.histogram[static_cast<size_t>(b)] > stats.histogram[static_cast<size_t>(mode)]) mode = b;
    }
    const int levelWidth = std::max(1, static_cast<int>(std::ceil(kModeWindowNoise * stats.noise)));
    level = WindowMean(stats, mode - levelWidth, mode + levelWidth, first, last);
    // A plateau under noise spreads as the noise does: the samples within
    // 3 x the noise of the level keep an rms of about the noise (0.99 of
    // it); a sine's or a triangle's top, noisy or not, spreads wider.
    if (stats.noise >= kPlateauNoise) {
        const double reach = kPlateauReach * stats.noise;
        const int from = BinOf(static_cast<int>(std::floor(level - reach)));
        const int to = BinOf(static_cast<int>(std::ceil(level + reach)));
        double n = 0.0, sum = 0.0, squares = 0.0;
        for (int b = std::max(from, first); b <= std::min(to, last); ++b) {
            const double c = stats.histogram[static_cast<size_t>(b)];
            const double x = static_cast<double>(b + kHistogramLowestCode) - level;
            n += c;
            sum += c * x;
            squares += c * x * x;
        }
        if (n <= 0.0) return false;
        const double spread = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
        if (spread > kPlateauSpread * stats.noise) return false;
        level += sum / n;
    }
    return true;
}

// Two levels with noise leave the noise: the mean square distance of the
// samples from the nearer level must be at most (1.1 x the noise)^2 and a
// code's rounding. A noisy sine's or triangle's halves pass for plateaus one
// by one; about two levels they spread wider than the noise.
bool TwoLevelsExplain(const TraceStats &stats, const StateLevels &levels) {
    if (stats.noise < kPlateauNoise || stats.count == 0) return true;
    const double n = static_cast<double>(stats.count);
    const double middle = 0.5 * (levels.high + levels.low);
    double squares = 0.0;
    for (int b = 0; b < kHistogramBins; ++b) {
        const double code = static_cast<double>(b + kHistogramLowestCode);
        const double distance = code - (code >= middle ? levels.high : levels.low);
        squares += static_cast<double>(stats.histogram[static_cast<size_t>(b)]) * distance * distance;
    }
    const double residual = squares / n;
    // And the histogram dips between them: the samples within an eighth of
    // the amplitude of the middle at most kMiddleShare of those as near the
    // emptier level (a noisy triangle's or sine's histogram does not dip).
    const double reach = std::max(1.0, (levels.high - levels.low) / 8.0);
    auto near = [&](double centre) {
        double count = 0.0;
        for (int b = BinOf(static_cast<int>(std::ceil(centre - reach))); b <= BinOf(static_cast<int>(std::floor(centre + reach))); ++b)
            count += stats.histogram[static_cast<size_t>(b)];
        return count;
    };
    if (near(middle) > kMiddleShare * std::min(near(levels.high), near(levels.low))) return false;
    const double allowed = kTwoLevelNoise * kTwoLevelNoise * stats.noise * stats.noise + kRoundingVariance;
    return residual <= allowed;
}

}  // namespace

StateLevels ExtremeLevels(const TraceStats &stats) {
    return {static_cast<double>(stats.maximum), static_cast<double>(stats.minimum), false};
}

StateLevels HistogramLevels(const TraceStats &stats) {
    const StateLevels extremes = ExtremeLevels(stats);
    const int lowBin = BinOf(stats.minimum);
    const int highBin = BinOf(stats.maximum);
    if (highBin - lowBin < 2) return extremes;
    const int midBin = lowBin + (highBin - lowBin) / 2;
    const int halfWidth = std::max({(highBin - lowBin) / kModeWindowFraction,
                                    static_cast<int>(std::ceil(kModeWindowNoise * stats.noise)), 1});
    // Both halves or neither: one level from a plateau and the other from an
    // extreme would move the mid level that the crossings are timed at.
    StateLevels levels;
    if (HalfLevel(stats, midBin + 1, highBin, halfWidth, levels.high) &&
        HalfLevel(stats, lowBin, midBin, halfWidth, levels.low) && TwoLevelsExplain(stats, levels)) {
        levels.plateaus = true;
        return levels;
    }
    return extremes;
}

namespace {

constexpr uint32_t kMaximumHarmonics = 32;
// The model is read at this many points of its period.
constexpr uint32_t kModelPoints = 1024;
// A folded period's model: its bins in at most this many groups, read at
// this many points (a fold carries the noise of all its samples already).
constexpr uint32_t kFoldedModelGroups = 128;
constexpr uint32_t kFoldedModelPoints = 128;
constexpr double kLowReference = 0.1;
constexpr double kHighReference = 0.9;

}  // namespace

namespace {

// The model from the projections sums[k] = sum x e^(-j 2 pi k i / period)
// over n samples of the given mean and mean square, read at `points` points.
PeriodModel ModelOfProjections(const std::complex<double> *sums, uint32_t limit, double n, double mean,
                               double meanSquare, double period, double noise, double tailSignificance,
                               uint32_t points) {
    PeriodModel m;
    const double coefficientNoise = noise * std::sqrt(2.0 / n);
    std::array<std::complex<double>, kMaximumHarmonics + 1> c{};
    uint32_t kept = 0;
    for (uint32_t k = 1; k <= limit; ++k) {
        const std::complex<double> ck = 2.0 * sums[k] / n;
        if (std::abs(ck) > kHarmonicSignificance * coefficientNoise + 1e-12) {
            c[k] = ck;
            ++kept;
        }
    }
    double explained = 0.0;
    for (uint32_t k = 1; k <= limit; ++k) explained += 0.5 * std::norm(c[k]);
    m.fitted = true;
    m.residual = std::sqrt(std::max(0.0, meanSquare - mean * mean - explained));
    if (kept == 0) return m;
    uint32_t last = 1;
    bool oddOnly = true;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    uint32_t decayCount = 0;
    bool clearlyOdd = true;  // of the harmonics that stand tailSignificance out
    for (uint32_t k = 1; k <= limit; ++k) {
        if (c[k] == 0.0) continue;
        oddOnly = oddOnly && k % 2 == 1;
        if (std::abs(c[k]) > tailSignificance * coefficientNoise + 1e-12) {
            last = k;
            const double x = std::log(static_cast<double>(k)), y = std::log(std::abs(c[k]));
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            ++decayCount;
            clearlyOdd = clearlyOdd && k % 2 == 1;
        }
    }
    if (decayCount >= 3) {
        const double np = static_cast<double>(decayCount);
        m.decay = (sxy - sx * sy / np) / (sxx - sx * sx / np);
        m.decayPoints = decayCount;
        // C from the mean of log |c_k| + 2 log k; the remainder over every
        // harmonic left out (odd ones only where only odd ones stand out),
        // to 2^12 and the integral's share past it.
        const double scale = std::exp((sy + 2.0 * sx) / np);
        constexpr uint32_t kSumTo = 4096;
        double remainder = 0.0;
        for (uint32_t k = 2; k <= kSumTo; ++k) {
            if (clearlyOdd && k % 2 == 0) continue;
            if (k <= limit && c[k] != 0.0) continue;
            const double kk = static_cast<double>(k);
            remainder += 1.0 / (kk * kk);
        }
        remainder += (clearlyOdd ? 0.5 : 1.0) / kSumTo;
        m.cornerTail = scale * remainder;
    }
    if (last == 1) {
        m.tail = 1.5 * ((limit >= 3 ? std::abs(2.0 * sums[3] / n) : 0.0) + coefficientNoise);
    } else {
        m.tail = std::abs(c[last]) * static_cast<double>(last) / (oddOnly ? 2.0 : 1.0);
    }
    std::array<double, kModelPoints> y{};
    double high = -1e300, low = 1e300;
    const std::complex<double> pointTurn = std::polar(1.0, 2.0 * std::numbers::pi / points);
    std::complex<double> e;
    for (uint32_t p = 0; p < points; ++p, e *= pointTurn) {
        // The point's phasor (renewed every 64 points), its powers for the
        // harmonics.
        if (p % 64 == 0) e = std::polar(1.0, 2.0 * std::numbers::pi * p / points);
        std::complex<double> z = e;
        double v = mean;
        for (uint32_t k = 1; k <= limit; ++k) {
            if (c[k] != 0.0) v += (c[k] * z).real();
            z *= e;
        }
        y[p] = v;
        high = std::max(high, v);
        low = std::min(low, v);
    }
    m.ok = true;
    m.high = high;
    m.low = low;
    m.harmonics = kept;
    m.uncertainty = coefficientNoise * std::sqrt(static_cast<double>(kept) / 2.0);
    // The 10 % .. 90 % passages: from the last point at or below 10 % before
    // a point at or above 90 %, and back; the mean of each direction over
    // the period (a model with one rise has one of each).
    const double lowRef = low + kLowReference * (high - low), highRef = low + kHighReference * (high - low);
    double riseSum = 0.0, fallSum = 0.0;
    uint32_t rises = 0, falls = 0;
    // Start at the minimum: walk two periods of points.
    uint32_t start = 0;
    for (uint32_t p = 0; p < points; ++p) {
        if (y[p] < y[start]) start = p;
    }
    int state = -1;  // below 10 %
    double lastBelow = 0.0, lastAbove = 0.0;
    auto at = [&](uint32_t q) { return y[q % points]; };
    auto cross = [&](uint32_t q, double level) {
        const double a = at(q), b = at(q + 1);
        return static_cast<double>(q) + (b != a ? (level - a) / (b - a) : 0.5);
    };
    for (uint32_t q = start; q < start + points; ++q) {
        const double a = at(q), b = at(q + 1);
        if (a <= lowRef && b > lowRef) lastBelow = cross(q, lowRef);
        if (a >= highRef && b < highRef) lastAbove = cross(q, highRef);
        if (state < 0 && a < highRef && b >= highRef) {
            riseSum += cross(q, highRef) - lastBelow;
            ++rises;
            state = 1;
        } else if (state > 0 && a > lowRef && b <= lowRef) {
            fallSum += cross(q, lowRef) - lastAbove;
            ++falls;
            state = -1;
        }
    }
    const double samplesPerPoint = period / points;
    m.rise = rises ? riseSum / rises * samplesPerPoint : 0.0;
    m.fall = falls ? fallSum / falls * samplesPerPoint : 0.0;
    return m;
}

}  // namespace

PeriodModel FitPeriod(const uint16_t *samples, uint32_t from, uint32_t to, double period, double noise,
                      double tailSignificance) {
    PeriodModel m;
    if (!(period >= 4.0) || to <= from + 2 * static_cast<uint32_t>(period)) return m;
    const uint32_t limit = std::min<uint32_t>(kMaximumHarmonics, static_cast<uint32_t>(std::ceil(period / 2.0)) - 1);
    if (limit < 1) return m;
    // Projections onto e^(-j 2 pi k i / period) over the whole periods: the
    // base phasor turned one sample at a time (renewed every 4096 samples
    // so that rounding does not pile up), its powers for the harmonics.
    std::array<std::complex<double>, kMaximumHarmonics + 1> sums{};
    double total = 0.0, totalSquares = 0.0;
    const double w = 2.0 * std::numbers::pi / period;
    std::complex<double> base;
    for (uint32_t i = from; i < to; ++i) {
        if ((i - from) % 4096 == 0) {
            const double turn = std::fmod(static_cast<double>(i - from), period) * w;
            base = std::polar(1.0, -turn);
        }
        const double x = SampleCode(samples[i]);
        total += x;
        totalSquares += x * x;
        std::complex<double> z = base;
        for (uint32_t k = 1; k <= limit; ++k) {
            sums[k] += x * z;
            z *= base;
        }
        base *= std::polar(1.0, -w);
    }
    const double n = static_cast<double>(to - from);
    return ModelOfProjections(sums.data(), limit, n, total / n, totalSquares / n, period, noise, tailSignificance,
                              kModelPoints);
}

PeriodModel FitFoldedPeriod(const double *bins, uint32_t count, double samples, double meanSquare, double period,
                            double noise, double tailSignificance) {
    PeriodModel m;
    // Two whole periods, as FitPeriod asks (a fold of whole samples may end
    // a fraction of a sample short of them).
    if (!(period >= 4.0) || count < 8 || !(samples >= 2.0 * period - 1.0)) return m;
    const uint32_t limit = std::min<uint32_t>({kMaximumHarmonics, static_cast<uint32_t>(std::ceil(period / 2.0)) - 1,
                                               count / 2 - 1});
    if (limit < 1) return m;
    // Groups of bins, at most kFoldedModelGroups of them, each taken at its
    // centre; a group's mean passes harmonic k by sinc(pi k width), which
    // the sums make good.
    const uint32_t group = (count + kFoldedModelGroups - 1) / kFoldedModelGroups;
    std::array<std::complex<double>, kMaximumHarmonics + 1> sums{};
    double total = 0.0;
    const std::complex<double> groupTurn = std::polar(1.0, -2.0 * std::numbers::pi * group / count);
    std::complex<double> centre;
    for (uint32_t b = 0, g = 0; b < count; b += group, ++g) {
        const uint32_t end = std::min(count, b + group);
        double v = 0.0;
        for (uint32_t i = b; i < end; ++i) v += bins[i];
        const double weight = static_cast<double>(end - b) / static_cast<double>(count);
        v /= static_cast<double>(end - b);
        total += v * weight;
        // The group's centre phasor, turned a group at a time (the last,
        // shorter group from its own centre).
        if (g % 64 == 0 || end - b != group)
            centre = std::polar(1.0, -2.0 * std::numbers::pi * 0.5 * (b + end) / count);
        const std::complex<double> base = centre;
        centre *= groupTurn;
        std::complex<double> z = base;
        for (uint32_t k = 1; k <= limit; ++k) {
            sums[k] += v * weight * z;
            z *= base;
        }
    }
    const double width = static_cast<double>(group) / static_cast<double>(count);
    for (uint32_t k = 1; k <= limit; ++k) {
        const double x = std::numbers::pi * k * width;
        sums[k] *= samples / (x > 0.0 ? std::sin(x) / x : 1.0);
    }
    return ModelOfProjections(sums.data(), limit, samples, total, meanSquare, period, noise, tailSignificance,
                              kFoldedModelPoints);
}

}  // namespace meas
