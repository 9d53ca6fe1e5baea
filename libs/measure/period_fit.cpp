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
// Phasors turned step by step are renewed from the angle this often.
constexpr uint32_t kRenewal = 64;
constexpr uint32_t kCoarseSegments = 64;
constexpr double kSettledTurn = 0.01;
constexpr double kSettledShare = 0.001;

struct SegmentPhases {
    std::vector<std::complex<double>> z;  // the fundamental of each segment
    uint32_t length = 0;                  // samples a segment
    double windowSquares = 0.0;           // sum of the window's squares
};

// The windowed projections of consecutive segments onto e^(-j w i), i the
// sample's index in the record: the table holds w(n) e^(-j w n) for one
// segment, each segment's sum turned by e^(-j w start).
void ProjectSegments(const uint16_t *samples, uint32_t count, double period, uint32_t length, double mean,
                     uint32_t maxSegments, SegmentPhases &out) {
    const double w = 2.0 * std::numbers::pi / period;
    std::vector<double> re(length), im(length);
    out.length = length;
    out.windowSquares = 0.0;
    // The window, sin^2 (pi (n + 0.5) / length) = (1 - cos (2 pi (n + 0.5) / length)) / 2,
    // and the turn e^(-j w n), each a phasor turned one sample at a time and
    // renewed every kRenewal samples so that rounding does not pile up.
    const double windowStep = 2.0 * std::numbers::pi / static_cast<double>(length);
    const std::complex<double> windowTurn = std::polar(1.0, windowStep), sampleTurn = std::polar(1.0, -w);
    std::complex<double> windowPhasor, samplePhasor;
    for (uint32_t n = 0; n < length; ++n) {
        if (n % kRenewal == 0) {
            windowPhasor = std::polar(1.0, windowStep * (static_cast<double>(n) + 0.5));
            samplePhasor = std::polar(1.0, -std::fmod(static_cast<double>(n), period) * w);
        }
        const double win = 0.5 - 0.5 * windowPhasor.real();
        re[n] = win * samplePhasor.real();
        im[n] = win * samplePhasor.imag();
        out.windowSquares += win * win;
        windowPhasor *= windowTurn;
        samplePhasor *= sampleTurn;
    }
    double tableRe = 0.0, tableIm = 0.0;
    for (uint32_t n = 0; n < length; ++n) {
        tableRe += re[n];
        tableIm += im[n];
    }
    const uint32_t segments = std::min(count / length, maxSegments);
    out.z.assign(segments, {});
    // Each segment's sum turned by e^(-j w start), the turn a segment on
    // from the last.
    const std::complex<double> segmentTurn = std::polar(1.0, -std::fmod(static_cast<double>(length), period) * w);
    std::complex<double> start;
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
        if (k % kRenewal == 0) start = std::polar(1.0, -std::fmod(static_cast<double>(k) * length, period) * w);
        out.z[k] = sum * start;
        start *= segmentTurn;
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
    // Segments of one period are those of the later passes already: no
    // coarse pass then.
    const int firstPass = std::ceil(kSegmentSamples / trial) <= 1.0 ? 1 : 0;
    for (int pass = firstPass; pass < kFitPasses + 1; ++pass) {
        if (pass > 0) periods = std::max(periods, std::ceil(kSegmentSamples / period));
        double length = std::round(periods * period);
        if (!(length >= 4.0)) length = std::round(std::ceil(4.0 / period) * period);
        if (!(length >= 4.0) || length * 2.0 > static_cast<double>(count)) return PeriodFit{};
        // The first pass only needs the trial's error to the next one's
        // segments: a few dozen periods tell it.
        ProjectSegments(samples, count, period, static_cast<uint32_t>(length), mean,
                        pass == 0 ? kCoarseSegments : UINT32_MAX, seg);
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
        // A pass that turned its trial by a small share of a radian over the
        // record, or that pins the period well within any accuracy asked of
        // it, leaves the next one nothing to take out; otherwise the next
        // pass's segments are whole periods of the trace, whose harmonics
        // then fall on the windows' zeros.
        if (pass > 0 && (std::fabs(coarse + slope / length) * static_cast<double>(count) < kSettledTurn ||
                         3.0 * fit.uncertainty <= kSettledShare * period))
            break;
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
    // Codes are whole numbers: their sums are kept exact, in integers.
    std::vector<int64_t> sum(b, 0), squares(b, 0);
    std::vector<uint32_t> hits(b, 0);
    const double scale = bins / period;
    uint32_t runBin = 0, runHits = 0;
    int64_t runSum = 0, runSquares = 0;
    double blockPhase = 0.0;  // in bins, 0 .. bins, at the block's first sample
    uint32_t blockStart = from;
    for (uint32_t i = from; i < end; ++i) {
        // The phase from the block's start, renewed from the index every
        // kRenewal samples so that the fraction keeps its digits over a long
        // record; within a block each sample's is its own sum, wrapped where
        // it passes the period.
        if ((i - from) % kRenewal == 0) {
            const double t = static_cast<double>(i - from) * scale;
            blockPhase = t - std::floor(t / bins) * bins;
            blockStart = i;
        }
        double t = blockPhase + static_cast<double>(i - blockStart) * scale;
        if (t >= bins) t -= std::floor(t / bins) * bins;
        uint32_t bin = static_cast<uint32_t>(t);
        if (bin >= b) bin = b - 1;
        // Neighbouring samples mostly share a bin: the run's sums are kept
        // at hand and added when the bin changes.
        if (bin != runBin) {
            sum[runBin] += runSum;
            squares[runBin] += runSquares;
            hits[runBin] += runHits;
            runBin = bin;
            runSum = runSquares = 0;
            runHits = 0;
        }
        const int64_t x = SampleCode(samples[i]);
        runSum += x;
        runSquares += x * x;
        ++runHits;
    }
    sum[runBin] += runSum;
    squares[runBin] += runSquares;
    hits[runBin] += runHits;
    fold.mean.assign(b, 0.0);
    std::vector<bool> filled(b, false);
    uint32_t any = b, filledBins = 0;
    double deviations = 0.0;
    for (uint32_t i = 0; i < b; ++i) {
        if (hits[i] > 0) {
            fold.mean[i] = static_cast<double>(sum[i]) / hits[i];
            deviations +=
                std::max(0.0, static_cast<double>(squares[i]) - static_cast<double>(sum[i]) * fold.mean[i]);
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
