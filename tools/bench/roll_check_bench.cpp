// What the scope command's device check costs in roll mode: one roll point
// (sdGetScrollData with a point due) on the simulated device, alone and
// followed by the device search (sdSearchDevice) the command makes after
// every point, and the search alone. A program of its own, not sdk_bench:
// it runs through the shared SDK library and the simulated driver, as the
// command does, not through the instant driver.
#include <benchmark/benchmark.h>

#include <vector>

#include <SDKVarnokDLL/dso_simulator.h>
#include <SDKVarnokDLL/sdk_api.h>

namespace {

constexpr uint16_t kDevice = 0;

struct RollSetup {
    ControlData control{};
    LevelData levels{128, 128, 128, 128, 128};
    RollTiming timing{};
    std::vector<uint16_t> ch1, ch2;
    uint16_t ch1Roll[SDK_ROLL_POINTS] = {};
    uint16_t ch2Roll[SDK_ROLL_POINTS] = {};

    explicit RollSetup(uint16_t bufferSize)
        : ch1(SDK_FRAME_BUFFER_WORDS, 0), ch2(SDK_FRAME_BUFFER_WORDS, 0) {
        simReset();
        control = ControlData{0, SDK_CAPTURE_BOTH, 22, 50, bufferSize, 0};
        sdSearchDevice(kDevice);
        sdSetTriggerAndSampleRate(kDevice, 0, &control, 0);
        timing.divTime = 0.1;
        Point();  // starts the roll clock
    }

    // One point falls due on every call.
    void Point() {
        timing.now += 0.02 * timing.divTime;
        sdGetScrollData(kDevice, &control, &levels, &timing, 0, 0, ch1.data(), ch2.data(),
                        ch1Roll, ch2Roll, 0, 0, 0);
    }
};

void BM_RollPoint(benchmark::State &state) {
    RollSetup roll(static_cast<uint16_t>(state.range(0)));
    for (auto _ : state) {
        roll.Point();
        benchmark::DoNotOptimize(roll.ch1Roll[SDK_ROLL_POINTS - 1]);
    }
}

void BM_RollPointWithDeviceSearch(benchmark::State &state) {
    RollSetup roll(static_cast<uint16_t>(state.range(0)));
    for (auto _ : state) {
        roll.Point();
        benchmark::DoNotOptimize(sdSearchDevice(kDevice));
    }
}

void BM_DeviceSearch(benchmark::State &state) {
    simReset();
    for (auto _ : state) benchmark::DoNotOptimize(sdSearchDevice(kDevice));
}

// bufferSize 10: the 10240-sample record; 3: the 32768-sample one.
BENCHMARK(BM_RollPoint)->Arg(SDK_BUFFER_SIZE_SHORT)->Arg(SDK_BUFFER_SIZE_LONG);
BENCHMARK(BM_RollPointWithDeviceSearch)->Arg(SDK_BUFFER_SIZE_SHORT)->Arg(SDK_BUFFER_SIZE_LONG);
BENCHMARK(BM_DeviceSearch);

}  // namespace

BENCHMARK_MAIN();
