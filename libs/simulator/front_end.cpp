#include "simulator/front_end.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "simulator/signal_model.h"

namespace sim {
namespace {

// With damping 1/sqrt 2 the poles sit at -s +- j s, s = 2 pi bandwidth / sqrt 2:
// step response 1 - e^(-s d) (cos s d + sin s d), ramp response
// d - 1/s + e^(-s d) cos(s d) / s, group delay at DC 1/s.
double PoleRate(double bandwidthHz) { return 2.0 * std::numbers::pi * bandwidthHz / std::numbers::sqrt2; }

// After this many time constants the step has settled to within 1e-6.
constexpr double kSettlingTimeConstants = 14.0;
// Periods longer than this many settling times need no more than the last few
// breakpoints; periods shorter than a tenth of the settling time are so far
// above the bandwidth that only the mean comes through.
constexpr int kMaxBreakpointPeriods = 64;

double StepDeficit(double s, double d) { return std::exp(-s * d) * (std::cos(s * d) + std::sin(s * d)); }
double RampDeficit(double s, double d) { return std::exp(-s * d) * std::cos(s * d) / s; }

struct Breakpoint {
    double phase;       // in the period, 0..1
    double valueStep;   // of the unit wave
    double slopeStep;   // of the unit wave, per period
};

// The unit waves that are straight between breakpoints, with their slope
// (per period) at phase p.
int Breakpoints(const SimSignal &signal, Breakpoint out[2]) {
    switch (signal.waveform) {
        case SIM_WAVE_SQUARE:
            out[0] = {0.0, 2.0, 0.0};
            out[1] = {0.5, -2.0, 0.0};
            return 2;
        case SIM_WAVE_PULSE:
            if (signal.dutyCycle <= 0.0 || signal.dutyCycle >= 1.0) return 0;
            out[0] = {0.0, 2.0, 0.0};
            out[1] = {signal.dutyCycle, -2.0, 0.0};
            return 2;
        case SIM_WAVE_TRIANGLE:
            out[0] = {0.25, 0.0, -8.0};
            out[1] = {0.75, 0.0, 8.0};
            return 2;
        case SIM_WAVE_SAWTOOTH:
            out[0] = {0.0, -2.0, 0.0};
            return 1;
        default: return 0;
    }
}

double UnitSlope(const SimSignal &signal, double p) {
    switch (signal.waveform) {
        case SIM_WAVE_TRIANGLE: return (p < 0.25 || p >= 0.75) ? 4.0 : -4.0;
        case SIM_WAVE_SAWTOOTH: return 2.0;
        default: return 0.0;
    }
}

double UnitMean(const SimSignal &signal) {
    return signal.waveform == SIM_WAVE_PULSE ? 2.0 * signal.dutyCycle - 1.0 : 0.0;
}

// The unit wave after the front end at time t, the group delay taken out.
double FilteredUnitWave(const SimSignal &signal, double bandwidthHz, double t, double idealUnit) {
    const double s = PoleRate(bandwidthHz);
    const double f = signal.frequencyHz;
    if (signal.waveform == SIM_WAVE_SINE) {
        // H(jw) = wn^2 / (wn^2 - w^2 + j sqrt2 wn w), times e^(j w / s) for the delay.
        const double wn = 2.0 * std::numbers::pi * bandwidthHz;
        const double w = 2.0 * std::numbers::pi * f;
        const std::complex<double> h = wn * wn / std::complex<double>(wn * wn - w * w, std::numbers::sqrt2 * wn * w);
        const double gain = std::abs(h);
        const double shift = std::arg(h) + w / s;
        const double cycles = f * t + signal.phaseDegrees / 360.0;
        const double p = cycles - std::floor(cycles);
        return gain * std::sin(2.0 * std::numbers::pi * p + shift);
    }
    Breakpoint points[2];
    const int count = Breakpoints(signal, points);
    if (count == 0) return idealUnit;
    const double settle = kSettlingTimeConstants / s;
    if (settle * f > kMaxBreakpointPeriods) return UnitMean(signal);
    // The response at te = t + delay to the wave, from its current straight
    // piece and the breakpoints of the last settling time.
    const double delay = 1.0 / s;
    const double te = t + delay;
    const double period = 1.0 / f;
    const double cyclesAt = f * te + signal.phaseDegrees / 360.0;
    const double pAt = cyclesAt - std::floor(cyclesAt);
    const double startOfPeriod = te - pAt * period;
    // The ideal value at te, from its phase.
    double valueAt = idealUnit;
    switch (signal.waveform) {
        case SIM_WAVE_SQUARE: valueAt = pAt < 0.5 ? 1.0 : -1.0; break;
        case SIM_WAVE_PULSE: valueAt = pAt < signal.dutyCycle ? 1.0 : -1.0; break;
        case SIM_WAVE_TRIANGLE:
            valueAt = pAt < 0.25 ? 4.0 * pAt : (pAt < 0.75 ? 2.0 - 4.0 * pAt : 4.0 * pAt - 4.0);
            break;
        case SIM_WAVE_SAWTOOTH: valueAt = 2.0 * pAt - 1.0; break;
        default: break;
    }
    const double slope = UnitSlope(signal, pAt) * f;  // per second
    double y = valueAt - slope * delay;
    const int periodsBack = static_cast<int>(std::ceil(settle * f)) + 1;
    for (int k = 0; k <= periodsBack; ++k) {
        for (int i = 0; i < count; ++i) {
            const double at = startOfPeriod - k * period + points[i].phase * period;
            const double d = te - at;
            if (d < 0.0 || d > settle) continue;
            y -= points[i].valueStep * StepDeficit(s, d);
            // slope step per second; the ramp's deficit is d - delay - r(d).
            y -= points[i].slopeStep * f * (-RampDeficit(s, d));
        }
    }
    return y;
}

}  // namespace

double FrontEndVolts(const SimSignal &signal, uint16_t coupling, double bandwidthHz, double t) {
    const bool periodic = IsPeriodic(signal, coupling);
    if (!(bandwidthHz > 0.0) || !periodic) return SteadyVolts(signal, coupling, t);
    // SteadyVolts is offset + half swing x unit wave (less the mean in AC);
    // the front end passes the offset and the mean unchanged.
    const double halfSwing = 0.5 * signal.amplitudeVpp;
    const double ideal = SteadyVolts(signal, coupling, t);
    const double offsetPart = coupling == kCouplingAc ? -halfSwing * UnitMean(signal) : signal.offsetV;
    const double idealUnit = halfSwing > 0.0 ? (ideal - offsetPart) / halfSwing : 0.0;
    return offsetPart + halfSwing * FilteredUnitWave(signal, bandwidthHz, t, idealUnit);
}

}  // namespace sim
