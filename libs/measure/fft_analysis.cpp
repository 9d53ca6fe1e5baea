#include "measure/fft_analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace meas {

namespace {

constexpr uint32_t kShortestSpectrum = 16;
// A line must stand this far above the mean of the noise bins to be a
// fundamental (power ratio, 20 dB): the largest of 10^6 bins of plain noise
// reads about 14 x their mean.
constexpr double kFundamentalAboveNoise = 100.0;
// ... and no further than this below the record's largest bin (DC included):
// the single-precision FFT's own floor lies near -140 dB.
constexpr double kFundamentalAboveFloor = 1e-12;
// The fundamental's lobe must hold this share of the power beyond the mean;
// a line under it is a spur standing over a signal spread elsewhere.
constexpr double kFundamentalShare = 0.01;
// Ratios past 300 dB (and bins without power) are reported at the bound.
constexpr double kRatioBoundDb = -MEAS_SPECTRUM_FLOOR_DB;
constexpr double kEnobBound = kRatioBoundDb / 6.02;

// What each bin holds, for the figures.
enum BinRole : uint8_t { kNoise = 0, kDc = 1, kFundamental = 2, kHarmonic = 3 };

double Decibels(double powerRatio) {
    if (!(powerRatio > 0.0)) return MEAS_SPECTRUM_FLOOR_DB;
    const double db = 10.0 * std::log10(powerRatio);
    return std::clamp(db, MEAS_SPECTRUM_FLOOR_DB, kRatioBoundDb);
}

// num / den as dB, a zero denominator at the upper bound.
double RatioDb(double num, double den) {
    if (!(den > 0.0)) return num > 0.0 ? kRatioBoundDb : MEAS_SPECTRUM_FLOOR_DB;
    return Decibels(num / den);
}

MeasValue Value(double value, int32_t status) {
    MeasValue v{};
    v.status = status;
    v.value = (status == MEAS_STATUS_VALID || status == MEAS_STATUS_CLIPPED) ? value : 0.0;
    return v;
}

}  // namespace

struct SpectrumWork {
    uint32_t count = 0;
    const WindowShape *window = nullptr;
    kiss_fftr_cfg plan = nullptr;
    std::vector<double> w;
    double windowSum = 0.0;
    double windowSquares = 0.0;
    std::vector<float> in;
    std::vector<kiss_fft_cpx> out;
    std::vector<double> power;
    std::vector<double> spare;
    std::vector<uint8_t> roles;
    std::vector<uint32_t> candidates;
    double dcLobeBeyondMean = 0.0;  // of the last PowerSpectrum

    SpectrumWork() = default;
    SpectrumWork(const SpectrumWork &) = delete;
    SpectrumWork &operator=(const SpectrumWork &) = delete;
    ~SpectrumWork() { Release(); }

    void Release() {
        if (plan != nullptr) kiss_fftr_free(plan);
        plan = nullptr;
        count = 0;
        window = nullptr;
    }
};

namespace {

// The spectrum's state that outlives a call: one work per thread.
thread_local SpectrumWork tWork;

}  // namespace

bool AcceptedLength(uint32_t count) {
    if (count < kShortestSpectrum || count > MEAS_MAX_SAMPLES || count % 2 != 0) return false;
    for (const uint32_t factor : {2u, 3u, 5u})
        while (count % factor == 0) count /= factor;
    return count == 1;
}

SpectrumWork *PrepareWork(uint32_t count, const WindowShape &window) {
    SpectrumWork &work = tWork;
    if (work.count == count && work.window == &window) return &work;
    try {
        if (work.count != count) {
            work.Release();
            const size_t bins = count / 2 + 1;
            work.w.resize(count);
            work.in.resize(count);
            work.out.resize(bins);
            work.power.resize(bins);
            work.spare.resize(bins);
            work.roles.resize(bins);
            work.candidates.resize(bins);
            work.plan = kiss_fftr_alloc(static_cast<int>(count), 0, nullptr, nullptr);
            if (work.plan == nullptr) return nullptr;
            work.count = count;
        }
    } catch (const std::bad_alloc &) {
        work.Release();
        return nullptr;
    }
    FillWindow(window, count, work.w.data());
    double sum = 0.0, squares = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += work.w[i];
        squares += work.w[i] * work.w[i];
    }
    work.windowSum = sum;
    work.windowSquares = squares;
    work.window = &window;
    return &work;
}

double *PowerBuffer(SpectrumWork &work) { return work.spare.data(); }

const double *PowerSpectrum(SpectrumWork &work, const SpectrumSource &source) {
    const uint32_t n = work.count;
    const double *w = work.w.data();
    float *in = work.in.data();
    if (source.codes != nullptr) {
        for (uint32_t i = 0; i < n; ++i) {
            const double volts =
                (static_cast<int16_t>(source.codes[i]) - source.zeroCode) * source.voltsPerCode;
            in[i] = static_cast<float>(volts * w[i]);
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) in[i] = static_cast<float>(source.volts[i] * w[i]);
    }
    kiss_fftr(work.plan, in, work.out.data());

    // |X[k]| / sum(w) is half a line's amplitude; twice its square the line's
    // power, except at DC and at fs/2, which have no mirror image.
    const double scale = 1.0 / work.windowSum;
    const uint32_t bins = n / 2 + 1;
    double *power = work.power.data();
    for (uint32_t k = 0; k < bins; ++k) {
        const double re = work.out[k].r * scale;
        const double im = work.out[k].i * scale;
        power[k] = 2.0 * (re * re + im * im);
    }
    power[0] *= 0.5;
    power[bins - 1] *= 0.5;

    // DC's lobe without the record's mean: the windowed mean m = X[0] / sum(w)
    // reaches bin k (k < terms) as m (-1)^k a[k] / (2 a[0]) and no further bin
    // (a cosine-sum window's transform); taken off each bin's complex value,
    // what remains is the slow part of the signal.
    const WindowShape &window = *work.window;
    const double mean = work.out[0].r * scale;
    double beyond = 0.0;
    const uint32_t lobe = std::min<uint32_t>(static_cast<uint32_t>(window.lobeBins), bins - 2);
    double sign = -1.0;
    for (uint32_t k = 1; k <= lobe; ++k) {
        const double spread =
            static_cast<int>(k) < window.terms ? sign * window.a[k] / (2.0 * window.a[0]) : 0.0;
        sign = -sign;
        const double re = work.out[k].r * scale - mean * spread;
        const double im = work.out[k].i * scale;
        beyond += 2.0 * (re * re + im * im);
    }
    work.dcLobeBeyondMean = beyond;
    return power;
}

double DcLobeBeyondMean(const SpectrumWork &work) { return work.dcLobeBeyondMean; }

double OutsideDcLobe(const double *power, uint32_t bins, const WindowShape &window) {
    double sum = 0.0;
    for (uint32_t k = static_cast<uint32_t>(window.lobeBins) + 1; k < bins; ++k) sum += power[k];
    return sum;
}

bool MostlyInDcLobe(double dcLobeBeyondMean, double outsideDcLobe) {
    return dcLobeBeyondMean > outsideDcLobe;
}

namespace {

struct Reading {
    double noiseBandwidth;  // bins
    double binWidth;        // Hz
    double fullScalePower;  // Vrms^2 of a full-scale sine
    int32_t unit;

    double Level(double power) const {
        switch (unit) {
            case MEAS_SPECTRUM_VRMS: return std::sqrt(power);
            case MEAS_SPECTRUM_DBV: return Decibels(power);
            case MEAS_SPECTRUM_DBFS: return Decibels(power / fullScalePower);
            default: return std::sqrt(power / (noiseBandwidth * binWidth));
        }
    }
};

// The line whose peak is bin k: fractional bin and amplitude (Vrms).
void Interpolate(const WindowShape &window, const double *power, uint32_t bins, uint32_t k,
                 double &bin, double &amplitude) {
    const double peak = std::sqrt(power[k]);
    const double left = k > 0 ? std::sqrt(power[k - 1]) : 0.0;
    const double right = k + 1 < bins ? std::sqrt(power[k + 1]) : 0.0;
    // DC and fs/2 are their own mirror images: a line there sits on the bin.
    double offset = 0.0;
    if (k > 0 && k + 1 < bins) offset = LineOffset(window, peak, std::max(left, right));
    const double side = right > left ? 1.0 : -1.0;
    bin = static_cast<double>(k) + side * offset;
    amplitude = peak / Response(window, offset);
}

// The largest lines past DC's lobe, each a lobe away from every larger one.
// (Within DC's lobe a line is not told from DC: near DC a window's lobe,
// doubled as every bin is, rises past its value at DC itself.)
uint32_t FindPeaks(SpectrumWork &work, const double *power, uint32_t bins,
                   const WindowShape &window, const Reading &reading, MeasSpectrumPeak *peaks,
                   uint32_t capacity) {
    if (capacity == 0) return 0;
    uint32_t *candidates = work.candidates.data();
    uint32_t found = 0;
    const uint32_t lobe = static_cast<uint32_t>(window.lobeBins);
    for (uint32_t k = lobe + 1; k < bins; ++k) {
        const bool aboveLeft = power[k] > power[k - 1];
        const bool aboveRight = k + 1 == bins || power[k] >= power[k + 1];
        if (power[k] > 0.0 && aboveLeft && aboveRight) candidates[found++] = k;
    }
    std::sort(candidates, candidates + found, [&](uint32_t a, uint32_t b) {
        return power[a] != power[b] ? power[a] > power[b] : a < b;
    });
    uint8_t *taken = work.roles.data();
    std::fill(taken, taken + bins, uint8_t{0});
    uint32_t written = 0;
    for (uint32_t c = 0; c < found && written < capacity; ++c) {
        const uint32_t k = candidates[c];
        if (taken[k]) continue;
        const uint32_t first = k > lobe ? k - lobe : 0;
        const uint32_t last = std::min(bins - 1, k + lobe);
        std::fill(taken + first, taken + last + 1, uint8_t{1});
        MeasSpectrumPeak &peak = peaks[written++];
        Interpolate(window, power, bins, k, peak.bin, peak.amplitude);
        peak.frequency = peak.bin * reading.binWidth;
        peak.level = reading.Level(peak.amplitude * peak.amplitude);
    }
    return written;
}

// Marks bins first..last (clamped) with role; false, marking nothing, when
// one of them has a role already.
bool Claim(uint8_t *roles, uint32_t bins, int64_t centre, int64_t lobe, BinRole role) {
    const int64_t first = std::max<int64_t>(0, centre - lobe);
    const int64_t last = std::min<int64_t>(bins - 1, centre + lobe);
    for (int64_t k = first; k <= last; ++k)
        if (roles[k] != kNoise) return false;
    for (int64_t k = first; k <= last; ++k) roles[k] = role;
    return true;
}

double LobePower(const double *power, uint32_t bins, int64_t centre, int64_t lobe) {
    const int64_t first = std::max<int64_t>(0, centre - lobe);
    const int64_t last = std::min<int64_t>(bins - 1, centre + lobe);
    double sum = 0.0;
    for (int64_t k = first; k <= last; ++k) sum += power[k];
    return sum;
}

void Figures(SpectrumWork &work, const double *power, uint32_t bins,
             const SpectrumSettings &settings, const MeasSpectrumOptions &options,
             const WindowShape &window, const Reading &reading, MeasSpectrumResult &result) {
    const int64_t lobe = window.lobeBins;
    const double enbw = reading.noiseBandwidth;
    uint8_t *roles = work.roles.data();
    std::fill(roles, roles + bins, uint8_t{kNoise});

    // The fundamental: the largest bin past DC's lobe.
    uint32_t k1 = static_cast<uint32_t>(lobe) + 1;
    for (uint32_t k = k1; k < bins; ++k)
        if (power[k] > power[k1]) k1 = k;
    Claim(roles, bins, 0, lobe, kDc);
    const bool tooFewPeriods = k1 <= 2 * lobe;
    for (int64_t k = std::max<int64_t>(k1 - lobe, lobe + 1);
         k <= std::min<int64_t>(bins - 1, k1 + lobe); ++k)
        roles[k] = kFundamental;
    double fundamentalBin = 0.0, peakAmplitude = 0.0;
    Interpolate(window, power, bins, k1, fundamentalBin, peakAmplitude);
    const double fundamental = LobePower(power, bins, k1, lobe) / enbw;

    // Harmonics at whole multiples of the fundamental, folded into 0 .. fs/2.
    const double fs = static_cast<double>(settings.count);  // in bins
    double distortion = 0.0;
    uint32_t counted = 0;
    if (!tooFewPeriods) {
        for (int32_t h = 2; h <= options.harmonics; ++h) {
            double f = std::fmod(h * fundamentalBin, fs);
            if (f > fs / 2.0) f = fs - f;
            const int64_t b = std::llround(f);
            if (!Claim(roles, bins, b, lobe, kHarmonic)) continue;
            distortion += LobePower(power, bins, b, lobe) / enbw;
            ++counted;
        }
    }

    // Noise: the mean of the unclaimed bins over the whole band; the largest
    // bin past DC's and the fundamental's lobes is the largest spur's.
    double noiseSum = 0.0, largest = 0.0;
    uint32_t noiseBins = 0, spurBin = 0;
    double spurPower = 0.0;
    for (uint32_t k = 0; k < bins; ++k) {
        largest = std::max(largest, power[k]);
        if (roles[k] == kNoise) {
            noiseSum += power[k];
            ++noiseBins;
        }
        if ((roles[k] == kNoise || roles[k] == kHarmonic) && power[k] > spurPower) {
            spurPower = power[k];
            spurBin = k;
        }
    }
    // The spur's amplitude, its loss between bins made good as for a line.
    double spur = 0.0;
    if (spurPower > 0.0) {
        double spurAt = 0.0, spurAmplitude = 0.0;
        Interpolate(window, power, bins, spurBin, spurAt, spurAmplitude);
        spur = spurAmplitude * spurAmplitude;
    }
    const double noiseMean = noiseBins > 0 ? noiseSum / noiseBins : 0.0;
    const double noise = noiseMean * bins / enbw;

    // A tone slower than the record sits in DC's lobe; the largest line past
    // it is then a spur or the tone's own skirt, and no fundamental.
    const double outside = OutsideDcLobe(power, bins, window);
    const double slow = settings.dcLobeBeyondMean >= 0.0 ? settings.dcLobeBeyondMean : 0.0;
    const bool slowSignal = settings.dcLobeBeyondMean >= 0.0
                                ? MostlyInDcLobe(settings.dcLobeBeyondMean, outside)
                                : 2 * static_cast<uint64_t>(settings.fewPeriodFrames) >
                                      static_cast<uint64_t>(settings.frames);
    const double fundamentalLobe = LobePower(power, bins, k1, lobe);

    int32_t status = MEAS_STATUS_VALID;
    if (!(power[k1] > 0.0) || power[k1] < kFundamentalAboveNoise * noiseMean ||
        power[k1] < kFundamentalAboveFloor * largest)
        status = MEAS_STATUS_NO_FUNDAMENTAL;
    else if (tooFewPeriods || slowSignal) status = MEAS_STATUS_TOO_FEW_PERIODS;
    else if (fundamentalLobe < kFundamentalShare * (outside + slow))
        status = MEAS_STATUS_NO_FUNDAMENTAL;
    else if (settings.clipped) status = MEAS_STATUS_CLIPPED;
    if (status == MEAS_STATUS_NO_FUNDAMENTAL || status == MEAS_STATUS_TOO_FEW_PERIODS) counted = 0;

    const double nad = noise + distortion;
    double enob = kEnobBound;
    if (nad > 0.0)
        enob = std::min(kEnobBound, std::log2(settings.fullScale / (std::sqrt(12.0 * nad))));
    result.harmonics = counted;
    result.frequency = Value(fundamentalBin * reading.binWidth, status);
    result.amplitude = Value(std::sqrt(fundamental), status);
    result.thd = Value(RatioDb(distortion, fundamental), status);
    result.thdPercent = Value(fundamental > 0.0 ? 100.0 * std::sqrt(distortion / fundamental) : 0.0,
                              status);
    result.snr = Value(RatioDb(fundamental, noise), status);
    result.sinad = Value(RatioDb(fundamental, nad), status);
    result.sfdr = Value(RatioDb(fundamental, spur), status);
    result.enob = Value(enob, status);
}

}  // namespace

void ReadSpectrum(SpectrumWork &work, const double *power, const SpectrumSettings &settings,
                  const MeasSpectrumOptions &options, const WindowShape &window,
                  double *magnitude, MeasSpectrumPeak *peaks, uint32_t peakCapacity,
                  MeasSpectrumResult &result) {
    const uint32_t bins = settings.count / 2 + 1;
    Reading reading{};
    reading.noiseBandwidth =
        static_cast<double>(settings.count) * work.windowSquares / (work.windowSum * work.windowSum);
    reading.binWidth = 1.0 / (static_cast<double>(settings.count) * settings.sampleInterval);
    reading.fullScalePower = settings.fullScale * settings.fullScale / 8.0;
    reading.unit = options.unit;

    result = MeasSpectrumResult{};
    result.binWidth = reading.binWidth;
    result.fullScale = settings.fullScale;
    result.bins = bins;
    result.frames = settings.frames;
    if (magnitude != nullptr)
        for (uint32_t k = 0; k < bins; ++k) magnitude[k] = reading.Level(power[k]);
    result.peakCount = FindPeaks(work, power, bins, window, reading, peaks, peakCapacity);
    Figures(work, power, bins, settings, options, window, reading, result);
}

}  // namespace meas
