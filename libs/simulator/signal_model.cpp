/*
 * Computes the voltage of one input as two separate parts: a steady one that depends on time
 * alone, and a random one hashed from a key and a sample index. No state is kept between calls, so
 * samples can be computed in any order and repeated exactly. Ground coupling silences both parts,
 * while AC coupling takes the mean from the steady part only.
 */
#include "simulator/signal_model.h"

#include <cmath>
#include <numbers>

namespace sim {
namespace {

bool IsGround(uint16_t coupling) { return coupling == kCouplingGround; }
bool IsAc(uint16_t coupling) { return coupling == kCouplingAc; }

// Waveform of amplitude 1 at phase p in [0, 1).
double UnitWave(const SimSignal &signal, double p) {
    if (signal.waveform == SIM_WAVE_SINE) return std::sin(2.0 * std::numbers::pi * p);
    return StraightUnitWave(signal, p);
}

// splitmix64's finaliser: a well-mixed 64-bit hash, so each sample's noise is
// a pure function of its key and index and any frame can be re-rendered.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in (0, 1]: never 0, so the logarithm below stays finite.
double Uniform(uint64_t hash) { return (static_cast<double>(hash >> 11) + 1.0) * 0x1.0p-53; }

// Mixes after each part of the key, so that a change in any one of them alters the whole hash.
// Device fills the upper 32 bits and channel the lower, so no two pairs share a word.
uint64_t SampleHash(const NoiseKey &key, uint32_t index, uint64_t stream) {
    uint64_t h = Mix(key.seed ^ stream);
    h = Mix(h ^ (static_cast<uint64_t>(key.device) << 32 | key.channel));
    h = Mix(h ^ key.run);
    return Mix(h ^ index);
}

// Each draw for a sample has its own stream; with equal numbers, Box-Muller's two uniforms would
// be the same value.
constexpr uint64_t kGaussianStreamA = 1;
constexpr uint64_t kGaussianStreamB = 2;
constexpr uint64_t kNoiseWaveStream = 3;

}  // namespace

bool IsValidSignal(const SimSignal &s) {
    // The comparisons below would let an infinite frequency or amplitude through, hence the
    // separate test.
    const bool finite = std::isfinite(s.frequencyHz) && std::isfinite(s.amplitudeVpp) &&
                        std::isfinite(s.offsetV) && std::isfinite(s.phaseDegrees) &&
                        std::isfinite(s.dutyCycle) && std::isfinite(s.noiseVrms);
    return finite && s.waveform >= SIM_WAVE_SINE && s.waveform <= SIM_WAVE_NOISE &&
           s.frequencyHz >= 0.0 && s.amplitudeVpp >= 0.0 && s.noiseVrms >= 0.0 &&
           s.dutyCycle >= 0.0 && s.dutyCycle <= 1.0;
}

bool IsPeriodic(const SimSignal &s, uint16_t coupling) {
    return !IsGround(coupling) && s.waveform != SIM_WAVE_DC && s.waveform != SIM_WAVE_NOISE &&
           s.frequencyHz > 0.0 && s.amplitudeVpp > 0.0;
}

double SteadyVolts(const SimSignal &s, uint16_t coupling, double t) {
    if (IsGround(coupling)) return 0.0;
    const double halfSwing = 0.5 * s.amplitudeVpp;
    const double value = s.offsetV + halfSwing * UnitWave(s, WavePhase(s, t));
    if (!IsAc(coupling)) return value;
    // The mean goes along with the offset: a 2 Vpp pulse at duty 0.25 has mean -0.5 V and so
    // swings between 1.5 V and -0.5 V.
    return value - (s.offsetV + halfSwing * UnitWaveMean(s));
}

bool HasRandomPart(const SimSignal &s, uint16_t coupling) {
    return !IsGround(coupling) && (s.waveform == SIM_WAVE_NOISE || s.noiseVrms > 0.0);
}

double RandomVolts(const SimSignal &s, uint16_t coupling, const NoiseKey &key, uint32_t index) {
    if (IsGround(coupling)) return 0.0;
    double volts = 0.0;
    if (s.waveform == SIM_WAVE_NOISE) {
        const double u = Uniform(SampleHash(key, index, kNoiseWaveStream));
        volts += s.amplitudeVpp * (u - 0.5);
    }
    if (s.noiseVrms > 0.0) {
        // Box-Muller: one normal deviate from two uniforms.
        const double u1 = Uniform(SampleHash(key, index, kGaussianStreamA));
        const double u2 = Uniform(SampleHash(key, index, kGaussianStreamB));
        // u1 lies in (0, 1], so the logarithm is never positive and the root stays real.
        volts += s.noiseVrms * std::sqrt(-2.0 * std::log(u1)) *
                 std::cos(2.0 * std::numbers::pi * u2);
    }
    return volts;
}

}  // namespace sim
