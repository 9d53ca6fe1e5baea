// Traces made as the converter would deliver them: a waveform in codes,
// optional Gaussian noise, rounded and clamped to 0..255.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <SDKVarnokDLL/sdk_measure.h>

namespace meas_test {

enum class Wave { kSine, kSquare, kTriangle, kPulse, kFlat, kNoise };

struct TraceShape {
    Wave wave = Wave::kSine;
    double periodSamples = 1000.0;
    double amplitudeCodes = 160.0;  // peak to peak
    double centreCode = 127.5;
    double noiseCodes = 0.0;        // rms
    double duty = 0.5;              // pulse
    double phase = 0.0;             // fraction of a period
    uint32_t count = 10240;
    uint32_t seed = 1;
};

inline double UnitWave(Wave wave, double p, double duty) {
    switch (wave) {
        case Wave::kSine: return std::sin(2.0 * std::numbers::pi * p);
        case Wave::kSquare: return p < 0.5 ? 1.0 : -1.0;
        case Wave::kTriangle: return p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
        case Wave::kPulse: return p < duty ? 1.0 : -1.0;
        default: return 0.0;
    }
}

inline std::vector<uint16_t> MakeTrace(const TraceShape &s) {
    std::mt19937 rng(s.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<uint16_t> out(s.count);
    for (uint32_t i = 0; i < s.count; ++i) {
        const double cycles = static_cast<double>(i) / s.periodSamples + s.phase;
        const double p = cycles - std::floor(cycles);
        double code = s.centreCode + 0.5 * s.amplitudeCodes * UnitWave(s.wave, p, s.duty);
        if (s.wave == Wave::kNoise) code += s.amplitudeCodes * uniform(rng);
        if (s.noiseCodes > 0.0) code += s.noiseCodes * gauss(rng);
        out[i] = static_cast<uint16_t>(std::clamp(std::lround(code), 0L, 255L));
    }
    return out;
}

// A trace on the 0 V line of zero level 128 (code 127) at 1 V/div and 1 us a sample.
constexpr uint16_t kZeroLevel = 128;
constexpr double kZeroCode = 127.0;
constexpr double kVoltsPerDiv = 1.0;
constexpr double kVoltsPerCode = kVoltsPerDiv / MEAS_CODES_PER_DIV;
constexpr double kInterval = 1e-6;

inline MeasTrace TraceOf(const std::vector<uint16_t> &samples) {
    MeasTrace t{};
    t.samples = samples.data();
    t.count = static_cast<uint32_t>(samples.size());
    t.zeroLevel = kZeroLevel;
    t.voltsPerDiv = kVoltsPerDiv;
    t.sampleInterval = kInterval;
    return t;
}

}  // namespace meas_test
