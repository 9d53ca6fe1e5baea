#include "simulator/frame_render.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simulator/frame_render_avx2.h"
#include "simulator/front_end.h"
#include "simulator/front_end_tables.h"
#include "simulator/signal_model.h"

namespace sim {
namespace {

constexpr double kTopCode = 255.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

uint16_t ConverterCode(double code) {
    if (!(code > 0.0)) return 0;  // also catches NaN
    if (code >= kTopCode) return static_cast<uint16_t>(kTopCode);
    return static_cast<uint16_t>(std::lround(code));
}

double SampleTime(const SampleTimes &times, uint32_t index) {
    return times.origin + times.step * static_cast<double>(static_cast<int64_t>(index) - times.anchor);
}

// One sample as the plain form takes it.
uint16_t PlainCode(const ChannelPicture &picture, double zeroLine, double codesPerVolt,
                   const NoiseKey &key, const SampleTimes &times, uint32_t k) {
    const uint32_t index = std::max(k, times.firstIndex);
    const double t = SampleTime(times, index);
    const double volts = FrontEndVolts(picture.signal, picture.coupling, picture.bandwidthHz, t) +
                         RandomVolts(picture.signal, picture.coupling, key, index);
    return ConverterCode(zeroLine + volts * codesPerVolt / picture.gain);
}

// sin(2 pi p) for p in [0, 1) by its Taylor series on [-pi/2, pi/2], after
// sin(x + 2 pi) = sin(pi - x) = sin x: within 1e-14 of std::sin, the
// remainder of the series below 2e-18. Its reductions are exact subtractions
// (Sterbenz), so only the products round.
double SinTwoPi(double p) {
    double u = p < 0.5 ? p : p - 1.0;  // [-0.5, 0.5)
    if (u > 0.25) {
        u = 0.5 - u;
    } else if (u < -0.25) {
        u = -0.5 - u;
    }
    const double x = kTwoPi * u;
    const double x2 = x * x;
    // 1 / (2k + 1)!, signs alternating, k = 1 .. 10.
    constexpr double c3 = -1.0 / 6.0, c5 = 1.0 / 120.0, c7 = -1.0 / 5040.0, c9 = 1.0 / 362880.0,
                     c11 = -1.0 / 39916800.0, c13 = 1.0 / 6227020800.0,
                     c15 = -1.0 / 1307674368000.0, c17 = 1.0 / 355687428096000.0,
                     c19 = -1.0 / 121645100408832000.0, c21 = 1.0 / 51090942171709440000.0;
    // Estrin's scheme: pairs of terms side by side, a shorter chain than Horner's.
    const double x4 = x2 * x2;
    const double x8 = x4 * x4;
    const double a = (c3 + x2 * c5) + x4 * (c7 + x2 * c9);
    const double b = (c11 + x2 * c13) + x4 * (c15 + x2 * c17);
    const double c = c19 + x2 * c21;
    const double tail = a + x8 * (b + x8 * c);
    return x + x * x2 * tail;
}

// ConverterCode from the code's whole part: lround's half away from zero for
// the codes between the ends (code - whole is exact there).
uint16_t ConverterCodeFromWhole(double code, double whole) {
    if (!(code > 0.0)) return 0;
    if (code >= kTopCode) return static_cast<uint16_t>(kTopCode);
    return static_cast<uint16_t>(code - whole >= 0.5 ? whole + 1.0 : whole);
}

// A code lies within `margin` of a rounding boundary of ConverterCode (a
// half-integer) or is not a number: its fast value may round otherwise than
// the plain one would.
bool NearRoundingEdge(double code, double whole, double margin) {
    return !(std::fabs(code - whole - 0.5) > margin);
}

// The bound on how far a fast code may lie from the plain one, relative to the
// sizes that enter it: the sine's 1e-14, the few roundings after it.
constexpr double kFastCodeTolerance = 1e-11;
constexpr uint32_t kRenderBlock = 256;

}  // namespace

void RenderChannelPlain(const ChannelPicture &picture, uint16_t zeroLevel, const NoiseKey &key,
                        const SampleTimes &times, uint16_t *out, uint32_t n) {
    const double zeroLine = kTopCode - zeroLevel;
    const double codesPerVolt = kCodesPerDiv / picture.voltsPerDiv;
    for (uint32_t k = 0; k < n; ++k) out[k] = PlainCode(picture, zeroLine, codesPerVolt, key, times, k);
}

// The steady part of an input without a bandwidth limit is SteadyVolts: the
// same operations in the same order, the settings looked at once per run. The
// straight waveforms come out bit for bit; the sine's faster value is kept
// only where its code cannot round otherwise than the plain one, which takes
// the rest (a handful in a billion samples).
void RenderChannel(const ChannelPicture &picture, uint16_t zeroLevel, const NoiseKey &key,
                   const SampleTimes &times, uint16_t *out, uint32_t n) {
    const SimSignal &s = picture.signal;
    const double zeroLine = kTopCode - zeroLevel;
    const double codesPerVolt = kCodesPerDiv / picture.voltsPerDiv;
    const bool ground = picture.coupling == kCouplingGround;
    const bool filtered = picture.bandwidthHz > 0.0 && IsPeriodic(s, picture.coupling);
    if (filtered || ground) {
        RenderChannelPlain(picture, zeroLevel, key, times, out, n);
        return;
    }
    const bool random = HasRandomPart(s, picture.coupling);
    const bool sine = s.waveform == SIM_WAVE_SINE;
    const bool ac = picture.coupling == kCouplingAc;
    const double halfSwing = 0.5 * s.amplitudeVpp;
    const double acMean = s.offsetV + halfSwing * UnitWaveMean(s);
    const double scale = std::fabs(codesPerVolt / picture.gain);
    const double steadySize = std::fabs(s.offsetV) + std::fabs(halfSwing) + (ac ? std::fabs(acMean) : 0.0);
    uint32_t done = 0;
#if SDK_HAVE_AVX2_KERNELS
    if (!random && sdk::ActiveKernelSet() != sdk::KernelSet::kPlain) {
        const SteadyRun run{times.origin, times.step, static_cast<double>(times.anchor),
                            static_cast<double>(times.firstIndex), s.waveform, s.frequencyHz,
                            s.phaseDegrees / 360.0, s.dutyCycle, ac, s.offsetV, halfSwing, acMean,
                            zeroLine, codesPerVolt, picture.gain,
                            kFastCodeTolerance * (1.0 + std::fabs(zeroLine) + steadySize * scale)};
        const bool redo = RenderSteadyAvx2(run, out, n);
        done = n - n % 4;
        for (uint32_t k = 0; redo && k < done; ++k) {
            if (out[k] == kRedoCode) out[k] = PlainCode(picture, zeroLine, codesPerVolt, key, times, k);
        }
    }
#endif
    // In blocks, the unit wave first: short chains of independent samples,
    // which the processor overlaps.
    double units[kRenderBlock];
    for (uint32_t first = done; first < n; first += kRenderBlock) {
        const uint32_t count = std::min(n - first, kRenderBlock);
        for (uint32_t i = 0; i < count; ++i) {
            const double p = WavePhase(s, SampleTime(times, std::max(first + i, times.firstIndex)));
            units[i] = sine ? SinTwoPi(p) : StraightUnitWave(s, p);
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t k = first + i;
            double volts = s.offsetV + halfSwing * units[i];
            if (ac) volts = volts - acMean;
            const double randomVolts =
                random ? RandomVolts(s, picture.coupling, key, std::max(k, times.firstIndex)) : 0.0;
            volts = volts + randomVolts;
            const double code = zeroLine + volts * codesPerVolt / picture.gain;
            const double whole = std::floor(code);
            if (sine) {
                const double size = 1.0 + std::fabs(zeroLine) + (steadySize + std::fabs(randomVolts)) * scale;
                if (NearRoundingEdge(code, whole, kFastCodeTolerance * size)) {
                    out[k] = PlainCode(picture, zeroLine, codesPerVolt, key, times, k);
                    continue;
                }
            }
            out[k] = ConverterCodeFromWhole(code, whole);
        }
    }
}

}  // namespace sim
