// sdGetDisplayData for every window size: 10000 and 9750 samples of the
// short record, 10000, 19500, 20000 and 25000 of the long one.
#include <string>

#include <SDKVarnokDLL/sdk_api.h>
#include "tools/bench/bench_support.h"
#include "tools/bench/plain_baselines.h"

namespace bench {
namespace {

using Decimate = uint16_t (*)(const ControlData *, uint16_t *, const uint16_t *);

struct WindowCase {
    const char *name;
    uint16_t bufferSize;
    uint16_t timeDiv;
};

// The returned body captures the function and the case by value, because the library runs it after
// this call has returned and its parameters are gone. The record and the control block are built
// before the loop, so the timing covers the decimation call alone.
Body Decimation(Decimate decimate, WindowCase c) {
    return [=](benchmark::State &state) {
        const std::vector<uint16_t> record = ScopeSignal(41, 32768, 1733.0);
        std::vector<uint16_t> points(500);
        const ControlData control{0, 2, c.timeDiv, 50, c.bufferSize, 0};
        for (auto _ : state) {
            decimate(&control, points.data(), record.data());
            benchmark::DoNotOptimize(points.data());
            benchmark::ClobberMemory();
        }
    };
}

}  // namespace

void RegisterDecimationBenchmarks() {
    // Every name starts with GetDisplayData/, the prefix by which the report's decimation target
    // picks its benchmarks. Size code 10 goes with the 10240 names, 0 with the 32768 names.
    static const WindowCase cases[] = {
        {"GetDisplayData/10240/window10000", 10, 5},
        {"GetDisplayData/10240/window9750", 10, 23},
        {"GetDisplayData/32768/window10000", 0, 5},
        {"GetDisplayData/32768/window19500", 0, 24},
        {"GetDisplayData/32768/window20000", 0, 14},
        {"GetDisplayData/32768/window25000", 0, 13},
    };
    for (const WindowCase &c : cases) {
        RegisterPair(c.name, Decimation(sdGetDisplayData, c),
                     Decimation(baseline::GetDisplayData, c));
    }
}

}  // namespace bench
