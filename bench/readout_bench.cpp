// ReadFrameCalibrated through the instant driver: both record lengths, both
// channels corrected and alternate trigger (one corrected, one clamped).
#include "acquisition/frame_readout.h"
#include "bench/bench_support.h"
#include "bench/instant_driver.h"
#include "bench/plain_baselines.h"
#include "sdk/module_state.h"

namespace bench {
namespace {

// Different gains on either side of 1, so one channel is stretched and the other shrunk.
constexpr float kGain1 = 1.05f;
constexpr float kGain2 = 0.97f;

struct ReadoutCase {
    const char *name;
    uint16_t bufferSize;
    uint16_t altTrigger;
};

// Sets the frame and gains that both forms work on. The SDK call takes no gain arguments, so its
// gains go into the module state; the plain form gets the same constants as parameters.
void PrepareReadout() {
    instant::InstallWithFrame(ScopeSignal(11), ScopeSignal(12, 32768, 389.0, 90.0));
    sdk::State().ch1Gain[0] = kGain1;
    sdk::State().ch2Gain[0] = kGain2;
}

}  // namespace

void RegisterReadoutBenchmarks() {
    // The second column is the caller's record code, where 10 selects the short record; the third
    // turns alternate trigger on.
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
                // Runs before the timed loop and in every body, so a frame installed by another
                // benchmark cannot leak in.
                PrepareReadout();
                std::vector<uint16_t> ch1(32768), ch2(32768);
                // Trigger source 1 makes CH1 the corrected channel in the alternate cases.
                ControlData control{1, 2, 3, 50, c.bufferSize, c.altTrigger};
                LevelData levels{128, 120, 0, 0, 0};
                for (auto _ : state) {
                    // Each pass reads the raw frame into the buffers again, so the in-place
                    // correction does not build up.
                    sdk::ReadFrameCalibrated(0, ch1.data(), ch2.data(), &control, &levels, 2, 0,
                                             0);
                    // These barriers keep the compiler from dropping stores whose results nobody
                    // reads.
                    benchmark::DoNotOptimize(ch1.data());
                    benchmark::DoNotOptimize(ch2.data());
                    benchmark::ClobberMemory();
                }
            },
            [c](benchmark::State &state) {
                PrepareReadout();
                std::vector<uint16_t> ch1(32768), ch2(32768);
                // Same control and levels as the SDK body; the ratio means something only while
                // the two match.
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
