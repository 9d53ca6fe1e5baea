// Common ground of the benchmarks: seeded converter-like frames, the pairing
// of every SDK benchmark with its plain baseline, and the register calls of
// each benchmark file.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace bench {

// The baseline of benchmark "X" is "plain/X"; the report prints X's median as
// a ratio to it.
inline constexpr const char *kPlainPrefix = "plain/";

using Body = std::function<void(benchmark::State &)>;

// Registers name (the SDK) and plain/name (its baseline), in microseconds.
inline void RegisterPair(const std::string &name, Body sdk, Body plain) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(sdk))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((kPlainPrefix + name).c_str(), std::move(plain))
        ->Unit(benchmark::kMicrosecond);
}

// A noisy sine of converter codes around mid-scale. The default amplitude
// keeps it inside the converter's range (codes 24..231), as a signal set up
// to fill the screen is; kRailAmplitude clips it on both rails a third of the
// time, runs that the sin(x)/x reconstruction fills flat without summing.
inline constexpr double kInRangeAmplitude = 100.0;
inline constexpr double kRailAmplitude = 150.0;
inline std::vector<uint16_t> ScopeSignal(uint32_t seed, size_t length = 32768,
                                         double period = 731.0,
                                         double amplitude = kInRangeAmplitude) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    std::vector<uint16_t> frame(length);
    for (size_t i = 0; i < length; ++i) {
        const int v =
            static_cast<int>(127.5 + amplitude * std::sin(i * 6.283185307179586 / period)) +
            noise(random);
        frame[i] = static_cast<uint16_t>(std::clamp(v, 0, 255));
    }
    return frame;
}

void RegisterReadoutBenchmarks();
void RegisterReconstructionBenchmarks();
void RegisterSoftTriggerBenchmarks();
void RegisterDecimationBenchmarks();
void RegisterDrawingBenchmarks();
void RegisterWholeFrameBenchmarks();

}  // namespace bench
