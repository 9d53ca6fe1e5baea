#include "measure/period_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "measure/trace_stats.h"

namespace meas {
namespace {

// Passes of the fit, each at the period the last one found: the second
// takes out what the first's trial period cost the window's symmetry.
constexpr int kFitPasses = 2;

struct SegmentPhases {
    std::vector<std::complex<double>> z;  // the fundamental of each segment
    uint32_t length = 0;                  // samples a segment
    double windowSquares = 0.0;           // sum of the window's squares
};

// The windowed projections of consecutive segments onto e^(-j w i), i the
// sample's index in the record: the table holds w(n) e^(-j w n) for one
// segment, each segment's sum turned by e^(-j w start).
void ProjectSegments(const uint16_t *samples, uint32_t count, double period, uint32_t length, double mean,
                     SegmentPhases &out) {
    const double w = 2.0 * std::numbers::pi / period;
    std::vector<double> re(length), im(length);
    out.length = length;
    out.windowSquares = 0.0;
    for (uint32_t n = 0; n < length; ++n) {
        const double s = std::sin(std::numbers::pi * (static_cast<double>(n) + 0.5) / static_cast<double>(length));
        const double turn = std::fmod(static_cast<double>(n), period) * w;
        re[n] = s * s * std::cos(turn);
        im[n] = -s * s * std::sin(turn);
        out.windowSquares += s * s * s * s;
    }
    double tableRe = 0.0, tableIm = 0.0;
    for (uint32_t n = 0; n < length; ++n) {
        tableRe += re[n];
        tableIm += im[n];
    }
    const uint32_t segments = count / length;
    out.z.assign(segments, {});
    for (uint32_t k = 0; k < segments; ++k) {
        const uint16_t *x = samples + static_cast<size_t>(k) * length;
        // Four sums each, so that the additions need not wait on one another.
        double sr[4] = {}, si[4] = {};
        uint32_t n = 0;
        for (; n + 4 <= length; n += 4) {
            for (uint32_t u = 0; u < 4; ++u) {
                const double v = SampleCode(x[n + u]);
                sr[u] += v * re[n + u];
                si[u] += v * im[n + u];
            }
        }
        for (; n < length; ++n) {
            const double v = SampleCode(x[n]);
            sr[0] += v * re[n];
            si[0] += v * im[n];
        }
        // The record's mean taken out: the window passes a quarter of a
        // level one bin away, and a segment's own mean would carry the
        // signal's phase in it.
        const std::complex<double> sum{(sr[0] + sr[1]) + (sr[2] + sr[3]) - mean * tableRe,
                                       (si[0] + si[1]) + (si[2] + si[3]) - mean * tableIm};
        const double start = std::fmod(static_cast<double>(k) * static_cast<double>(length), period) * w;
        out.z[k] = sum * std::polar(1.0, -start);
    }
}

}  // namespace

PeriodFit FitPeriodByPhase(const uint16_t *samples, uint32_t count, double trial, double noise) {
    PeriodFit fit;
    if (!(trial >= 2.0) || !std::isfinite(trial)) return fit;
    // The mean over the record's whole periods at the trial period: a part
    // period left in would move it by the signal's own phase.
    const double whole = std::floor(static_cast<double>(count) / trial) * trial;
    const uint32_t meanEnd = whole >= 1.0 ? static_cast<uint32_t>(whole) : count;
    int64_t total = 0;
    for (uint32_t i = 0; i < meanEnd; ++i) total += SampleCode(samples[i]);
    const double mean = static_cast<double>(total) / static_cast<double>(meanEnd);
    double period = trial;
    SegmentPhases seg;
    // Segments of whole periods: one period first where the trial may be
    // far off (a segment turns by less than half a turn for a trial within
    // half a period's share), then enough for kSegmentSamples, and more
    // while the noise leaves each segment's phase vaguer than
    // kSegmentPhaseNoise (noise's phases, which scatter over the whole turn,
    // say nothing of a slope).
    double periods = 1.0;
    for (int pass = 0; pass < kFitPasses + 1; ++pass) {
        if (pass > 0) periods = std::max(periods, std::ceil(kSegmentSamples / period));
        double length = std::round(periods * period);
        if (!(length >= 4.0)) length = std::round(std::ceil(4.0 / period) * period);
        if (!(length >= 4.0) || length * 2.0 > static_cast<double>(count)) return PeriodFit{};
        ProjectSegments(samples, count, period, static_cast<uint32_t>(length), mean, seg);
        const uint32_t k = static_cast<uint32_t>(seg.z.size());
        double power = 0.0;
        for (const std::complex<double> &z : seg.z) power += std::norm(z);
        const double zRms = std::sqrt(power / k);
        const double segmentNoise = zRms > 0.0 ? noise * std::sqrt(seg.windowSquares / 2.0) / zRms : 1e9;
        if (pass > 0 && segmentNoise > kSegmentPhaseNoise) {
            if (length * 4.0 > static_cast<double>(count)) return PeriodFit{};
            periods = std::round(length / period) * 2.0;
            --pass;
            continue;
        }
        // The turn from segment to segment: the angle of the sum of each
        // segment against the one before, which no wrap can fool.
        std::complex<double> turns;
        for (uint32_t i = 1; i < k; ++i) turns += seg.z[i] * std::conj(seg.z[i - 1]);
        if (std::abs(turns) == 0.0) return PeriodFit{};
        const double coarse = std::arg(turns) / length;  // radians a sample
        // Each segment's phase about the common one, the coarse turn taken
        // out; then the line through them.
        std::complex<double> common;
        for (uint32_t i = 0; i < k; ++i) common += seg.z[i] * std::polar(1.0, -coarse * length * i);
        if (std::abs(common) == 0.0) return PeriodFit{};
        // The segments' fundamentals add up as a tone's do, far above what
        // noise's would.
        if (std::abs(common) < kCoherentSignificance * noise * std::sqrt(k * seg.windowSquares / 2.0))
            return PeriodFit{};
        const double centre = 0.5 * static_cast<double>(k - 1);
        double sxy = 0.0, sxx = 0.0, sy = 0.0;
        std::vector<double> phase(k);
        for (uint32_t i = 0; i < k; ++i) {
            phase[i] = std::arg(seg.z[i] * std::polar(1.0, -coarse * length * i) * std::conj(common));
            const double x = static_cast<double>(i) - centre;
            sxy += x * phase[i];
            sxx += x * x;
            sy += phase[i];
        }
        const double slope = sxy / sxx;  // radians a segment
        const double offset = sy / k;
        double residual = 0.0;
        for (uint32_t i = 0; i < k; ++i) {
            const double r = phase[i] - offset - slope * (static_cast<double>(i) - centre);
            residual += r * r;
        }
        const double scatterSlope = k >= kMinimumSegments ? std::sqrt(residual / static_cast<double>(k - 2) / sxx) : 0.0;
        // What a code rms of white noise gives the slope: each phase's
        // variance sum(w^2) / (2 |z|^2), through the line's weights.
        double noiseVariance = 0.0;
        for (uint32_t i = 0; i < k; ++i) {
            const double x = static_cast<double>(i) - centre;
            const double z2 = std::norm(seg.z[i]);
            noiseVariance += x * x * (z2 > 0.0 ? seg.windowSquares / (2.0 * z2) : 1e6);
        }
        const double noiseSlope = std::sqrt(noiseVariance) / sxx;
        // The trace's angular frequency is the trial's and the phase's advance.
        const double w = 2.0 * std::numbers::pi / period + coarse + slope / length;
        if (!(w > 0.0)) return PeriodFit{};
        period = 2.0 * std::numbers::pi / w;
        fit.fitted = true;
        fit.period = period;
        // d period = period dw / w, dw = d slope / length.
        fit.scatterRms = period * scatterSlope / length / w;
        fit.noiseRms = period * noiseSlope / length / w;
        fit.uncertainty = fit.UncertaintyAt(noise);
        fit.segments = k;
    }
    return fit;
}

bool FoldRecord(const uint16_t *samples, uint32_t from, uint32_t to, double period, FoldedPeriod &fold) {
    fold = FoldedPeriod{};
    if (!(period >= 2.0) || to <= from) return false;
    const uint32_t periods = static_cast<uint32_t>(std::floor(static_cast<double>(to - from) / period));
    if (periods < 1) return false;
    const uint32_t end = from + static_cast<uint32_t>(std::floor(periods * period));
    const double n = static_cast<double>(end - from);
    const double finest = periods >= 2 ? kFoldOversampling : 1.0;
    double bins = std::min({std::floor(period * finest), static_cast<double>(kMaximumFoldBins),
                            std::floor(n / kLeastSamplesPerBin)});
    if (bins < 8.0) return false;
    const uint32_t b = static_cast<uint32_t>(bins);
    std::vector<double> sum(b, 0.0), squares(b, 0.0);
    std::vector<uint32_t> hits(b, 0);
    const double scale = bins / period;
    for (uint32_t i = from; i < end; ++i) {
        // The phase in bins, from a period count kept small so that the
        // fraction keeps its digits over a long record.
        const double t = static_cast<double>(i - from) * scale;
        const double cycles = std::floor(t / bins);
        uint32_t bin = static_cast<uint32_t>(t - cycles * bins);
        if (bin >= b) bin = b - 1;
        const double x = SampleCode(samples[i]);
        sum[bin] += x;
        squares[bin] += x * x;
        ++hits[bin];
    }
    fold.mean.assign(b, 0.0);
    std::vector<bool> filled(b, false);
    uint32_t any = b, filledBins = 0;
    double deviations = 0.0;
    for (uint32_t i = 0; i < b; ++i) {
        if (hits[i] > 0) {
            fold.mean[i] = sum[i] / hits[i];
            deviations += std::max(0.0, squares[i] - sum[i] * fold.mean[i]);
            filled[i] = true;
            ++filledBins;
            if (any == b) any = i;
        }
    }
    if (any == b || n <= filledBins) return false;
    fold.scatter = std::sqrt(deviations / (n - filledBins));
    // Empty bins (a period close to a whole number of samples reaches only
    // some phases): the line between the filled bins either side, round the
    // period.
    for (uint32_t i = 0; i < b; ++i) {
        if (filled[i]) continue;
        uint32_t before = i, after = i;
        uint32_t back = 0, on = 0;
        while (!filled[before]) {
            before = before == 0 ? b - 1 : before - 1;
            ++back;
        }
        while (!filled[after]) {
            after = after + 1 == b ? 0 : after + 1;
            ++on;
        }
        const double share = static_cast<double>(back) / static_cast<double>(back + on);
        fold.mean[i] = fold.mean[before] + share * (fold.mean[after] - fold.mean[before]);
    }
    fold.samplesPerBin = n / bins;
    fold.period = period;
    fold.periods = periods;
    return true;
}

}  // namespace meas
