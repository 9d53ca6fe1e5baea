// ReadFrameCalibrated through the instant driver: both record lengths, both
// channels corrected and alternate trigger (one corrected, one clamped); and
// the correction alone of both channels of a 32768-sample record.
#include "acquisition/frame_correction.h"
#include "acquisition/frame_readout.h"
#include "core/module_state.h"
#include "tools/bench/bench_support.h"
#include "tools/bench/instant_driver.h"
#include "tools/bench/plain_baselines.h"

namespace bench {
namespace {

constexpr float kGain1 = 1.05f;
constexpr float kGain2 = 0.97f;

struct ReadoutCase {
    const char *name;
    uint16_t bufferSize;
    uint16_t altTrigger;
};

void PrepareReadout() {
    instant::InstallWithFrame(ScopeSignal(11), ScopeSignal(12, 32768, 389.0, 90.0));
    sdk::State().ch1Gain[0] = kGain1;
    sdk::State().ch2Gain[0] = kGain2;
}

}  // namespace

void RegisterReadoutBenchmarks() {
    // The correction and clamp of 2 x 32768 samples, without the driver's
    // copy; the baseline is the library's own plain form.
    using Correct = void (*)(uint16_t *, size_t, uint16_t, float);
    const auto correction = [](Correct correct) {
        return [correct](benchmark::State &state) {
            const std::vector<uint16_t> ch1 = ScopeSignal(11);
            const std::vector<uint16_t> ch2 = ScopeSignal(12, 32768, 389.0, 90.0);
            // Corrected again in place on every pass: the arithmetic does not
            // depend on the words.
            std::vector<uint16_t> a = ch1, b = ch2;
            for (auto _ : state) {
                correct(a.data(), a.size(), 128, kGain1);
                correct(b.data(), b.size(), 120, kGain2);
                benchmark::ClobberMemory();
            }
        };
    };
    RegisterPair("FrameCorrection/2x32768", correction(sdk::CorrectAndClamp),
                 correction(sdk::CorrectAndClampPlain));
    static const ReadoutCase cases[] = {
        {"ReadFrameCalibrated/32768/both", 0, 0},
        {"ReadFrameCalibrated/32768/alternate", 0, 1},
        {"ReadFrameCalibrated/10240/both", 10, 0},
        {"ReadFrameCalibrated/10240/alternate", 10, 1},
    };
    for (const ReadoutCase &c : cases) {
        RegisterPair(
            c.name,
            [c](benchmark::State &state) {
                PrepareReadout();
                std::vector<uint16_t> ch1(32768), ch2(32768);
                ControlData control{1, 2, 3, 50, c.bufferSize, c.altTrigger};
                LevelData levels{128, 120, 0, 0, 0};
                for (auto _ : state) {
                    sdk::ReadFrameCalibrated(0, ch1.data(), ch2.data(), &control, &levels, 2, 0,
                                             0);
                    benchmark::DoNotOptimize(ch1.data());
                    benchmark::DoNotOptimize(ch2.data());
                    benchmark::ClobberMemory();
                }
            },
            [c](benchmark::State &state) {
                PrepareReadout();
                std::vector<uint16_t> ch1(32768), ch2(32768);
                ControlData control{1, 2, 3, 50, c.bufferSize, c.altTrigger};
                LevelData levels{128, 120, 0, 0, 0};
                for (auto _ : state) {
                    baseline::ReadFrameCalibrated(0, ch1.data(), ch2.data(), &control, &levels,
                                               kGain1, kGain2);
                    benchmark::DoNotOptimize(ch1.data());
                    benchmark::DoNotOptimize(ch2.data());
                    benchmark::ClobberMemory();
                }
            });
    }
}

}  // namespace bench
