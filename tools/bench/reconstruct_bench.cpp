// sdChannelDataBuffer at every fast time base on an in-range signal: hold and
// sin(x)/x where the mode can be chosen (0..3), linear at all ten. sin(x)/x
// with the coefficient table cached; with the factor changing on every call
// (A and B alternate, both used before); at the first use of the time base's
// factor (the table built in the call); and on the rail-clipped signal.
#include <string>

#include <SDKVarnokDLL/sdk_api.h>
#include "processing/sinc_table.h"
#include "tools/bench/bench_support.h"
#include "tools/bench/plain_baselines.h"

namespace bench {
namespace {

// With captureChannels 2, CH1 as the trigger source takes factor A and the
// third source factor B.
constexpr uint16_t kFactorASource = SDK_TRIGGER_SOURCE_CH1;
constexpr uint16_t kFactorBSource = SDK_TRIGGER_SOURCE_EXT;

using Reconstruct = uint16_t (*)(const ControlData *, uint16_t, uint16_t *, const uint16_t *);

uint16_t Sdk(const ControlData *control, uint16_t mode, uint16_t *destination,
             const uint16_t *source) {
    return sdChannelDataBuffer(control, mode, destination, source);
}

enum class Calls {
    kSameFactor,    // the table cached
    kFactorChange,  // A and B alternate on every call
    kFirstUse,      // the tables forgotten before every call (SDK; the baseline rebuilds)
};

Body Reconstruction(Reconstruct reconstruct, uint16_t timeDiv, uint16_t mode, Calls calls,
                    double amplitude) {
    return [=](benchmark::State &state) {
        const std::vector<uint16_t> source = ScopeSignal(21, 10240, 97.0, amplitude);
        std::vector<uint16_t> destination(32768);
        ControlData control{kFactorASource, SDK_CAPTURE_BOTH, timeDiv, 50, 0, 0};
        const bool sdk = reconstruct == Sdk;
        // Both factors in use before the first timed call.
        for (uint16_t trigger : {kFactorBSource, kFactorASource}) {
            control.triggerSource = trigger;
            reconstruct(&control, mode, destination.data(), source.data());
        }
        for (auto _ : state) {
            if (calls == Calls::kFactorChange || (calls == Calls::kFirstUse && !sdk)) {
                control.triggerSource =
                    control.triggerSource == kFactorASource ? kFactorBSource : kFactorASource;
            }
            if (calls == Calls::kFirstUse && sdk) {
                state.PauseTiming();
                sdk::ForgetSincTables();
                state.ResumeTiming();
            }
            reconstruct(&control, mode, destination.data(), source.data());
            benchmark::DoNotOptimize(destination.data());
            benchmark::ClobberMemory();
        }
    };
}

void Register(const std::string &name, uint16_t timeDiv, uint16_t mode,
              Calls calls = Calls::kSameFactor, double amplitude = kInRangeAmplitude) {
    RegisterPair(name, Reconstruction(Sdk, timeDiv, mode, calls, amplitude),
                 Reconstruction(baseline::ChannelDataBuffer, timeDiv, mode, calls, amplitude));
}

}  // namespace

void RegisterReconstructionBenchmarks() {
    for (uint16_t timeDiv = 0; timeDiv <= 3; ++timeDiv) {
        const std::string tb = "/tb" + std::to_string(timeDiv);
        Register("ChannelDataBuffer/sinc" + tb + "/cached", timeDiv, SDK_RECONSTRUCT_SINC);
        Register("ChannelDataBuffer/sinc" + tb + "/factor-change", timeDiv, SDK_RECONSTRUCT_SINC,
                 Calls::kFactorChange);
        Register("ChannelDataBuffer/sinc" + tb + "/first-use", timeDiv, SDK_RECONSTRUCT_SINC, Calls::kFirstUse);
        Register("ChannelDataBuffer/sinc" + tb + "/cached/rail-clipped", timeDiv, SDK_RECONSTRUCT_SINC,
                 Calls::kSameFactor, kRailAmplitude);
        Register("ChannelDataBuffer/hold" + tb, timeDiv, SDK_RECONSTRUCT_HOLD);
    }
    for (uint16_t timeDiv = 0; timeDiv <= 9; ++timeDiv) {
        Register("ChannelDataBuffer/linear/tb" + std::to_string(timeDiv), timeDiv,
                 SDK_RECONSTRUCT_LINEAR);
    }
}

}  // namespace bench
