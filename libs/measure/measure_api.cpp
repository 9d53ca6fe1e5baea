// The measurement calls of sdk_measure.h: argument checks, then the analysis.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include <SDKVarnokDLL/sdk_measure.h>
#include "measure/crossings.h"
#include "measure/waveform_analysis.h"

namespace {

struct QuantityName {
    const char *name;
    const char *unit;
};

// By MEAS_... index.
constexpr QuantityName kQuantities[MEAS_QUANTITY_COUNT] = {
    {"high", "V"},      {"low", "V"},        {"amplitude", "V"}, {"max", "V"},
    {"min", "V"},       {"vpp", "V"},        {"mean", "V"},      {"rms", "V"},
    {"rms_ac", "V"},    {"cycle_mean", "V"}, {"cycle_rms", "V"}, {"freq", "Hz"},
    {"period", "s"},    {"periods", ""},     {"rise", "s"},      {"fall", "s"},
    {"pwidth", "s"},    {"nwidth", "s"},     {"duty", "%"},      {"overshoot", "%"},
    {"undershoot", "%"},
};

// A code's rounding, rms, and the accuracy a phase must hold to be valid.
constexpr double kRoundingRms = 0.2887;
constexpr double kPhaseAccuracyDegrees = 1.0;
// The fundamentals' phase of traces whose periods the whole record pins, and
// whose noise their folds measure: 3 x its rms within this.
constexpr double kFoldedPhaseAccuracyDegrees = 1.5;

// Traces whose periods agree within this share are taken for one frequency,
// whose fundamentals' phases are compared; the halves of the record must
// then agree within kHalvesAgreement x their uncertainty, or the two drift.
constexpr double kSamePeriodShare = 0.02;
constexpr double kHalvesAgreement = 4.0;
constexpr double kUncertaintySpan = 3.0;  // the accuracy holds within 3 x the phase's rms

// The fundamental of each trace at one period, over the same samples of a
// capture, in two halves: its projection onto e^(-j 2 pi i / period).
struct Fundamentals {
    std::complex<double> first[2], second[2], whole[2];
    double samples = 0.0, firstSamples = 0.0;
};

Fundamentals Project(const MeasTrace &a, const MeasTrace &b, uint32_t from, uint32_t to, double period) {
    // One pass: sum x z, sum x and sum z of each half, the mean taken out
    // after as (sum x z) - mean x (sum z).
    // The halves split at a whole period, and the whole window loses its own
    // mean: a half of 1.5 periods of a square has a mean of its own, and
    // taking that out of each half moves the sum's phase by degrees.
    Fundamentals f;
    const double periods = std::max(2.0, std::round(static_cast<double>(to - from) / period));
    const uint32_t middle = from + static_cast<uint32_t>(std::lround(std::floor(periods / 2.0) * period));
    const double w = 2.0 * std::numbers::pi / period;
    const std::complex<double> turn = std::polar(1.0, -w);
    std::complex<double> z, wholeXa, wholeXb, wholeZs;
    int64_t wholeSa = 0, wholeSb = 0;
    for (int h = 0; h < 2; ++h) {
        const uint32_t begin = h == 0 ? from : middle, end = h == 0 ? middle : to;
        std::complex<double> xa, xb, zs;
        int64_t sa = 0, sb = 0;
        for (uint32_t i = begin; i < end; ++i) {
            // The phasor renewed every 4096 samples, so that rounding does not pile up.
            if ((i - from) % 4096 == 0 || i == begin)
                z = std::polar(1.0, -std::fmod(static_cast<double>(i - from), period) * w);
            const int ca = meas::SampleCode(a.samples[i]), cb = meas::SampleCode(b.samples[i]);
            sa += ca;
            sb += cb;
            xa += static_cast<double>(ca) * z;
            xb += static_cast<double>(cb) * z;
            zs += z;
            z *= turn;
        }
        const double n = static_cast<double>(end - begin);
        std::complex<double> *out = h == 0 ? f.first : f.second;
        out[0] = xa - static_cast<double>(sa) / n * zs;
        out[1] = xb - static_cast<double>(sb) / n * zs;
        wholeXa += xa;
        wholeXb += xb;
        wholeZs += zs;
        wholeSa += sa;
        wholeSb += sb;
    }
    f.samples = static_cast<double>(to - from);
    f.firstSamples = static_cast<double>(middle - from);
    f.whole[0] = wholeXa - static_cast<double>(wholeSa) / f.samples * wholeZs;
    f.whole[1] = wholeXb - static_cast<double>(wholeSb) / f.samples * wholeZs;
    return f;
}

// Degrees by which `other` lags `reference` in one projection, -180..180.
double LagDegrees(std::complex<double> reference, std::complex<double> other) {
    return -std::arg(other * std::conj(reference)) * 180.0 / std::numbers::pi;
}

double Wrapped(double degrees) { return std::remainder(degrees, 360.0); }

MeasValue Value(double value, int32_t status) {
    MeasValue v{};
    v.value = value;
    v.status = status;
    return v;
}

}  // namespace

extern "C" {

MEAS_API const char *MEAS_CALL measStatusText(int32_t code) {
    switch (code) {
        case MEAS_STATUS_VALID: return "valid";
        case MEAS_STATUS_CLIPPED: return "clipped";
        case MEAS_STATUS_TOO_FEW_PERIODS: return "too few periods";
        case MEAS_STATUS_NO_SIGNAL: return "no signal";
        case MEAS_STATUS_NO_FUNDAMENTAL: return "no fundamental";
        case MEAS_STATUS_RESOLUTION: return "below the time resolution";
        case MEAS_STATUS_NOISE: return "not resolved under the noise";
        case MEAS_ERROR_NULL_POINTER: return "a required pointer is null";
        case MEAS_ERROR_SAMPLE_COUNT: return "sample count outside 2..1048576";
        case MEAS_ERROR_SCALE: return "volts/div or sample interval not a positive number";
        case MEAS_ERROR_OPTION: return "option out of range";
        case MEAS_ERROR_MISMATCH:
            return "traces with different sample intervals, or frames with different settings";
        case MEAS_ERROR_INDEX: return "index out of range";
        case MEAS_ERROR_NO_MEMORY: return "working memory not available";
        case MEAS_ERROR_LENGTH:
            return "spectrum length not accepted: even, 16..1048576, prime factors 2, 3, 5 only";
        case MEAS_ERROR_NOT_FINITE: return "a sample is not a finite number within +-1e30 V";
        case MEAS_ERROR_UNAVAILABLE: return "the session library (SdkSession) could not be loaded";
        case MEAS_ERROR_NO_FRAME: return "a capture never came: the device stopped answering or never completes one";
        default: return "unknown status";
    }
}

MEAS_API int32_t MEAS_CALL measDefaultOptions(MeasOptions *options) {
    if (options == nullptr) return MEAS_ERROR_NULL_POINTER;
    *options = meas::OptionsOrDefaults(nullptr);
    return MEAS_OK;
}

MEAS_API const char *MEAS_CALL measQuantityName(int32_t quantity) {
    if (quantity < 0 || quantity >= MEAS_QUANTITY_COUNT) return nullptr;
    return kQuantities[quantity].name;
}

MEAS_API const char *MEAS_CALL measQuantityUnit(int32_t quantity) {
    if (quantity < 0 || quantity >= MEAS_QUANTITY_COUNT) return nullptr;
    return kQuantities[quantity].unit;
}

MEAS_API int32_t MEAS_CALL measQuantityByName(const char *name) {
    if (name == nullptr) return MEAS_ERROR_NULL_POINTER;
    for (int32_t q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
        if (std::strcmp(name, kQuantities[q].name) == 0) return q;
    }
    return MEAS_ERROR_INDEX;
}

MEAS_API int32_t MEAS_CALL measChannelRails(uint16_t zeroLevel, uint16_t gainWord, int32_t *low,
                                            int32_t *high) {
    if (low == nullptr || high == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (zeroLevel > meas::kTopRailCode) return MEAS_ERROR_OPTION;
    const meas::Rails rails = meas::ChannelRails(zeroLevel, gainWord);
    *low = rails.low;
    *high = rails.high;
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measWaveform(const MeasTrace *trace, const MeasOptions *options,
                                        MeasResults *results) {
    if (results == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (const int32_t e = meas::CheckTrace(trace); e != MEAS_OK) return e;
    if (const int32_t e = meas::CheckOptions(options); e != MEAS_OK) return e;
    meas::Analysis analysis;
    meas::Analyse(*trace, meas::OptionsOrDefaults(options), analysis);
    meas::FillResults(*trace, analysis, *results);
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measPhase(const MeasTrace *reference, const MeasTrace *other,
                                     const MeasOptions *options, MeasValue *delay,
                                     MeasValue *phase) {
    if (delay == nullptr || phase == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (const int32_t e = meas::CheckTrace(reference); e != MEAS_OK) return e;
    if (const int32_t e = meas::CheckTrace(other); e != MEAS_OK) return e;
    if (const int32_t e = meas::CheckOptions(options); e != MEAS_OK) return e;
    if (reference->sampleInterval != other->sampleInterval) return MEAS_ERROR_MISMATCH;
    const MeasOptions o = meas::OptionsOrDefaults(options);
    meas::Analysis a, b;
    // Both periods from their whole records: the fundamentals' phase then
    // runs over all their whole periods.
    meas::Analyse(*reference, o, a, true);
    meas::Analyse(*other, o, b, true);

    int32_t status = MEAS_STATUS_VALID;
    if (!a.hasSwing || !b.hasSwing || !a.Regular() || !b.Regular()) status = MEAS_STATUS_NO_SIGNAL;
    else if (a.WholePeriods() < 1 || b.risingCount < 1) status = MEAS_STATUS_TOO_FEW_PERIODS;
    if (status != MEAS_STATUS_VALID) {
        *delay = Value(0.0, status);
        *phase = Value(0.0, status);
        return MEAS_OK;
    }

    // Each rising crossing of the reference against the nearest rising
    // crossing of the other trace, as an angle of the reference's period;
    // the angles are averaged as unit vectors so that a delay near half a
    // period does not average +180 and -180 to 0.
    const double period = a.PeriodSamples();
    meas::CrossingScanner scanA(reference->samples, reference->count, a.Mid(), a.hysteresis);
    meas::CrossingScanner scanB(other->samples, other->count, b.Mid(), b.hysteresis);
    meas::Crossing ca, cb;
    bool haveB = false, bDone = false;
    double previousB = 0.0, nextB = 0.0;
    bool havePreviousB = false;
    auto advanceB = [&]() {
        while (scanB.Next(cb)) {
            if (cb.rising) {
                nextB = cb.time;
                return true;
            }
        }
        return false;
    };
    haveB = advanceB();
    double sumCos = 0.0, sumSin = 0.0;
    uint32_t pairs = 0;
    while (scanA.Next(ca)) {
        if (!ca.rising) continue;
        while (haveB && !bDone && nextB < ca.time) {
            previousB = nextB;
            havePreviousB = true;
            if (!advanceB()) bDone = true;
        }
        double nearest;
        const bool haveNext = haveB && !bDone;
        if (havePreviousB && haveNext)
            nearest = (ca.time - previousB) <= (nextB - ca.time) ? previousB : nextB;
        else if (havePreviousB) nearest = previousB;
        else if (haveNext) nearest = nextB;
        else continue;
        const double angle = 2.0 * std::numbers::pi * (nearest - ca.time) / period;
        sumCos += std::cos(angle);
        sumSin += std::sin(angle);
        ++pairs;
    }
    if (pairs == 0) {
        *delay = Value(0.0, MEAS_STATUS_TOO_FEW_PERIODS);
        *phase = Value(0.0, MEAS_STATUS_TOO_FEW_PERIODS);
        return MEAS_OK;
    }
    const double crossingDegrees = std::atan2(sumSin, sumCos) * 180.0 / std::numbers::pi;
    const bool clipped = a.stats.topRail || a.stats.bottomRail || b.stats.topRail || b.stats.bottomRail;
    // What the codes let a crossing's time carry: the slope at the mid level
    // is at least 2 x amplitude a period (a triangle's; a sine's is pi x),
    // so an error of e codes in the mid level (a code's rounding of the
    // levels, 0.29 rms) or in a sample (the noise) moves a crossing by up to
    // 180 x e / amplitude degrees. The rounding's share repeats from period
    // to period; the noise's averages over the pairs.
    auto share = [](const meas::Analysis &x, double codes) {
        return x.Amplitude() > 0.0 ? codes / x.Amplitude() : 1.0;
    };
    const double rounding = std::hypot(share(a, kRoundingRms), share(b, kRoundingRms));
    const double noise =
        std::hypot(share(a, a.stats.noise), share(b, b.stats.noise)) / std::sqrt(static_cast<double>(pairs));
    bool unresolved = 180.0 * (rounding + noise) > kPhaseAccuracyDegrees;
    bool noisyTiming = a.NoisyTiming() || b.NoisyTiming();
    double degrees = crossingDegrees;
    // Traces of one frequency: the phase of their fundamentals over the
    // reference's whole periods, which the noise of every sample moves,
    // rather than that of a few samples at each crossing. Its rms is
    // sqrt(2 / N) x hypot(s1 / c1, s2 / c2) radians (s the noise with a
    // code's rounding, c the fundamentals' amplitudes, N the samples).
    const double otherPeriod = b.PeriodSamples();
    // Over the whole periods from the record's start where both periods are
    // pinned by their records, else between the reference's first and last
    // rising crossing.
    const bool folded = a.Folded() && b.Folded();
    const uint32_t common = std::min(reference->count, other->count);
    const uint32_t from = folded ? 0u : static_cast<uint32_t>(std::lround(a.firstRising));
    const uint32_t to =
        folded ? static_cast<uint32_t>(std::floor(std::floor(static_cast<double>(common) / period) * period))
               : std::min({static_cast<uint32_t>(std::lround(a.lastRising)), reference->count, other->count});
    if (a.risingCount >= 3 && otherPeriod > 0.0 && std::fabs(otherPeriod - period) <= kSamePeriodShare * period &&
        to > from + static_cast<uint32_t>(2.0 * period)) {
        const Fundamentals f = Project(*reference, *other, from, to, period);
        const std::complex<double> ca = f.whole[0], cb = f.whole[1];
        auto rms = [&](const meas::Analysis &x, std::complex<double> c, double samples) {
            // A fold's scatter is the noise about the period itself.
            const double n = folded ? std::max(x.stats.noise, x.fold.scatter) : x.stats.noise;
            const double s = std::sqrt(n * n + kRoundingRms * kRoundingRms);
            const double amplitude = 2.0 * std::abs(c) / samples;
            return amplitude > 0.0 ? s / amplitude : 1e9;
        };
        const double whole = std::sqrt(2.0 / f.samples) * std::hypot(rms(a, ca, f.samples), rms(b, cb, f.samples)) *
                             180.0 / std::numbers::pi;
        // Each half's phase rms; the halves may differ by a period in length.
        auto halfRms = [&](const std::complex<double> *c, double samples) {
            return std::sqrt(2.0 / samples) * std::hypot(rms(a, c[0], samples), rms(b, c[1], samples)) * 180.0 /
                   std::numbers::pi;
        };
        const double halves =
            std::hypot(halfRms(f.first, f.firstSamples), halfRms(f.second, f.samples - f.firstSamples));
        const double drift = Wrapped(LagDegrees(f.first[0], f.first[1]) - LagDegrees(f.second[0], f.second[1]));
        if (std::fabs(drift) <= kHalvesAgreement * halves + kPhaseAccuracyDegrees) {
            degrees = LagDegrees(ca, cb);
            unresolved = kUncertaintySpan * whole > (folded ? kFoldedPhaseAccuracyDegrees : kPhaseAccuracyDegrees);
            // A period a few hidden crossings lengthen turns both fundamentals
            // alike; one the traces do not fold at leaves them unresolved (a
            // period the whole record pins is one they fold at).
            noisyTiming = !folded && (a.ModelMisfit() || b.ModelMisfit());
        }
    }
    const int32_t finalStatus = clipped                      ? MEAS_STATUS_CLIPPED
                                : (unresolved || noisyTiming) ? MEAS_STATUS_NOISE
                                                              : MEAS_STATUS_VALID;
    *phase = Value(degrees, finalStatus);
    *delay = Value(degrees / 360.0 * period * reference->sampleInterval, finalStatus);
    return MEAS_OK;
}

}  // extern "C"
